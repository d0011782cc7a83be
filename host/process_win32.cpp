#include "host/process.h"

#include "host/win32.h"

#include <vector>

// After the door header: the lean Windows headers leave the shell API out.
#include <shellapi.h>

namespace host {
namespace {

constexpr DWORD kRunningWaitMilliseconds = 10;

}  // namespace

std::optional<ProcessHandle> LaunchProgram(const std::string& path, const std::string& parameters,
                                           StartFailureNotice notice) {
  SHELLEXECUTEINFOA request{};
  request.cbSize = sizeof request;
  // Without SEE_MASK_FLAG_NO_UI the shell shows its own message when the program cannot start.
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  if (notice == StartFailureNotice::kNone) request.fMask |= SEE_MASK_FLAG_NO_UI;
  // No owner window: the dialog is never handed to the shell as one.
  request.hwnd = nullptr;
  request.lpVerb = nullptr;
  request.lpFile = path.c_str();
  request.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  request.lpDirectory = nullptr;
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&request) || request.hProcess == nullptr) return std::nullopt;
  return ProcessHandle{request.hProcess};
}

bool IsProcessRunning(const std::optional<ProcessHandle>& process) {
  if (!process || process->native == nullptr) return false;
  return WaitForSingleObject(process->native, kRunningWaitMilliseconds) == WAIT_TIMEOUT;
}

std::string OwnProgramPath() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace host
