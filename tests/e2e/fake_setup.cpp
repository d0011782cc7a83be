// The "Setup.exe" that the end-to-end packages carry. Started by an installer job, it writes where
// it runs (current folder, own path) and what it was given (its command line after its own name)
// to the file named by SETUP_E2E_CHILD_REPORT, sets the event
// named by SETUP_E2E_CHILD_STARTED, and, when SETUP_E2E_CHILD_GATE names an event, stays until
// the driver sets it, so the driver can watch the installer wait for a running setup. The report
// is UTF-8, read through the wide calls, so that folders in any language come out exactly.
#include <string>

#include "host/win32/win32.h"

namespace {

constexpr DWORD kGatePatienceMs = 300'000;

std::string Utf8(const wchar_t* text, int length = -1) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
  if (length < 0) utf8.pop_back();  // the NUL
  return utf8;
}

std::wstring Wide(const std::string& utf8) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), units);
  wide.pop_back();
  return wide;
}

std::string Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? Utf8(value, static_cast<int>(length)) : std::string();
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The command line after the program's name, which the starter wrote first: quoted, or up to
// the first blank.
std::string Parameters() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    for (++line; *line != L'\0' && *line != L'"'; ++line) {
    }
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && !IsBlank(*line)) ++line;
  }
  while (IsBlank(*line)) ++line;
  return Utf8(line);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t folder[32768] = {};
  GetCurrentDirectoryW(32768, folder);
  wchar_t program[32768] = {};
  GetModuleFileNameW(nullptr, program, 32768);
  const std::string report = Variable(L"SETUP_E2E_CHILD_REPORT");
  if (!report.empty()) {
    const std::string text = Utf8(folder) + "\n" + Utf8(program) + "\n" + Parameters() + "\n";
    host::win32::UniqueHandle out(CreateFileW(Wide(report).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (out.valid()) {
      WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
  }
  const std::string started = Variable(L"SETUP_E2E_CHILD_STARTED");
  if (!started.empty()) {
    host::win32::UniqueHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, started.c_str()));
    if (event.valid()) SetEvent(event.get());
  }
  const std::string gate = Variable(L"SETUP_E2E_CHILD_GATE");
  if (!gate.empty()) {
    host::win32::UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, gate.c_str()));
    // Bounded, so that a driver that failed midway leaves no process behind for long.
    if (event.valid()) WaitForSingleObject(event.get(), kGatePatienceMs);
  }
  return 0;
}
