/*
 * Supplies the helpers that end-to-end tests use to drive a Windows installer from outside.
 * InstallerRun starts the program with an edited UTF-16 environment and with its own folder as
 * working directory. It then finds the program's windows by enumerating the visible dialogs of its
 * process. WaitForForm must run first, because Control, MessageBoxesNow and PressKey all work from
 * the form it stores. WaitFor does the waiting: it polls a condition and stops early once the
 * process ends. Alongside are a pipe-based program runner, named events and a report file shared
 * with a child (ChildSignals), screen and icon capture into packed BGR pictures written out as BMP
 * files, and a LogPixels registry override that ScreenDpi restores.
 */
#include "tests/e2e/driver_support.h"
#include "tests/support/start_process_win32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

// After the door header: the lean Windows headers leave the tool-help API out.
#include <tlhelp32.h>

namespace e2e {
namespace {

// Longest time a sent message may wait on its target, so a hung installer makes Click or
// ControlText give up rather than block the driver.
constexpr UINT kSendPatienceMs = 60'000;

// Checks the sizes first, then compares byte by byte without case. Passing unsigned char keeps
// bytes above 127 valid arguments for tolower.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The names live in the session-local namespace. The process id and a counter shared by every
// caller keep them distinct, for example Local\setup-e2e-1234-0-started and then
// Local\setup-e2e-1234-1-gate.
std::string UniqueName(const char* role) {
  static std::atomic<unsigned> counter{0};
  std::ostringstream name;
  name << "Local\\setup-e2e-" << GetCurrentProcessId() << "-" << counter++ << "-" << role;
  return name.str();
}

// The driver's environment with `overrides` added or replacing (names compared without case),
// as a block of UTF-16 text for CreateProcessW (CREATE_UNICODE_ENVIRONMENT): values such as a
// temporary folder may hold any character.
std::vector<wchar_t> EnvironmentBlock(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry && *entry; entry += wcslen(entry) + 1) {
    const std::string text = host::win32::Narrow(entry);
    // Searches for '=' from index 1 because Windows keeps entries whose name itself starts with
    // '='. An entry with no '=' is taken whole as its name.
    const size_t equals = text.find('=', 1);
    const std::string name = text.substr(0, equals);
    // An inherited entry is dropped when any override has the same name in any case, so PATH
    // replaces Path.
    const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                      [&](const auto& item) { return SameText(item.first, name); });
    if (!replaced) entries.push_back(text);
  }
  if (own) FreeEnvironmentStringsW(own);
  // Overrides are appended after the inherited entries, in the map's sorted order.
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  std::vector<wchar_t> block;
  for (const std::string& entry : entries) {
    const host::win32::WideText wide = host::win32::Widen(entry);
    block.insert(block.end(), wide.data(), wide.data() + wide.size());
    block.push_back(L'\0');
  }
  // Each entry ends with a NUL, and the block ends with one more.
  block.push_back(L'\0');
  return block;
}

struct FoundWindows {
  DWORD process_id;
  std::vector<HWND> windows;
};

// Keeps this process's visible windows of the system dialog class #32770, the class under which
// both the form and the message boxes are found. Returning TRUE continues the enumeration.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<FoundWindows*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == found->process_id && IsWindowVisible(window) && WindowClass(window) == "#32770") {
    found->windows.push_back(window);
  }
  return TRUE;
}

// Only top-level windows are visited, in the order EnumWindows reports them. FoundWindows travels
// through the LPARAM.
std::vector<HWND> VisibleDialogs(DWORD process_id) {
  FoundWindows found{process_id, {}};
  EnumWindows(&CollectProcessWindow, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

// Collects every descendant window, because EnumChildWindows also visits children of children.
BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

}  // namespace

// Created on first use and shared by every caller for the rest of the run.
DriverPaths& Paths() {
  static DriverPaths paths;
  return paths;
}

// Turns an absolute Unix path into the Z: drive form that Wine uses for the root, so /tmp/a
// becomes Z:\tmp\a. Relative and Windows paths pass through unchanged.
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string result = "Z:" + path;
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

// Each argument is tested against every prefix, and a later match overwrites an earlier one.
// Afterwards every option must be non-empty, so values must start empty for a missing option to be
// caught. The first missing option is reported by its prefix, and the function returns false.
bool ReadPathOptions(int argc, char** argv, const char* suite,
                     const std::vector<PathOption>& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    for (const auto& [prefix, value] : options) {
      if (argument.rfind(prefix, 0) == 0) {
        *value = WindowsPath(argument.substr(std::strlen(prefix)));
      }
    }
  }
  for (const auto& [prefix, value] : options) {
    if (value->empty()) {
      std::fprintf(stderr, "%s: missing %s\n", suite, prefix);
      return false;
    }
  }
  return true;
}

bool HasDisplay(const char* suite) {
  char display[256] = {};
  // A non-zero result means the variable exists, even when its value would not fit the buffer.
  if (GetEnvironmentVariableA("DISPLAY", display, sizeof(display)) != 0) return true;
  std::printf("%s: cannot run: DISPLAY is not set; the suite needs an X display (for example "
              "Xvfb, as scripts/test.sh starts)\n",
              suite);
  return false;
}

// Checks the condition before testing the deadline, so a zero patience still checks once. Between
// checks it waits 20 ms on the wake handle, or sleeps when there is none.
bool WaitFor(const std::function<bool()>& condition, HANDLE wake,
             std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (wake) {
      // Once the awaited process has ended nothing more will change.
      if (WaitForSingleObject(wake, 20) == WAIT_OBJECT_0) return condition();
    } else {
      Sleep(20);
    }
  }
}

std::string Quote(const std::string& argument) { return "\"" + argument + "\""; }

// Returns the program's exit code, with its standard output and error together in output. It
// returns -1 with output empty when no pipe could be made, or with the start error in output when
// the program could not start.
int RunProgram(const std::string& command_line, std::string& output) {
  output.clear();
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  host::win32::UniqueHandle reader(read_end);
  host::win32::UniqueHandle writer(write_end);
  // Only the write end is inherited, so the child holds no read end that would keep the pipe open.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  host::win32::WideText line = host::win32::Widen(command_line);
  // Its output goes to the pipe: started detached, it gets no console of its own (hidden or
  // not), which under Wine would start a console host process for every run.
  if (!testing_support::CreateProcessOverWineDefect(command_line, [&] {
        return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                              nullptr, nullptr, &startup, &info);
      })) {
    output = "cannot start: " + host::win32::ErrorText(GetLastError());
    return -1;
  }
  host::win32::UniqueHandle process(info.hProcess);
  // Only the process handle is needed.
  CloseHandle(info.hThread);
  // Closing the parent's copy of the write end lets ReadFile fail once the child, and anything
  // that inherited the handle, has exited. That failure ends the read loop.
  writer.reset();
  char buffer[4096];
  DWORD count = 0;
  // All output is read before waiting for exit, so a child that fills the pipe's buffer is never
  // left blocked on a reader that is not reading.
  while (ReadFile(read_end, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    output.append(buffer, count);
  }
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

// Both events are manual-reset and start unset. An ungated instance has no gate event and an empty
// gate name.
ChildSignals::ChildSignals(const std::string& folder, bool gated)
    : report_path_(folder + "\\child-report.txt"),
      started_name_(UniqueName("started")),
      gate_name_(gated ? UniqueName("gate") : std::string()),
      started_(CreateEventA(nullptr, TRUE, FALSE, started_name_.c_str())),
      gate_(gated ? CreateEventA(nullptr, TRUE, FALSE, gate_name_.c_str()) : nullptr) {}

// The names handed to the child in its environment: the report file path, the started event and,
// only when gated, the gate event.
std::map<std::string, std::string> ChildSignals::Environment() const {
  std::map<std::string, std::string> variables = {{"SETUP_E2E_CHILD_REPORT", report_path_},
                                                  {"SETUP_E2E_CHILD_STARTED", started_name_}};
  if (!gate_name_.empty()) variables["SETUP_E2E_CHILD_GATE"] = gate_name_;
  return variables;
}

// Waits at most patience milliseconds for the started event.
bool ChildSignals::WaitStarted(std::chrono::milliseconds patience) const {
  return WaitForSingleObject(started_.get(), static_cast<DWORD>(patience.count())) ==
         WAIT_OBJECT_0;
}

// Does nothing without a gate. Once set, the manual-reset event stays open for every later wait.
void ChildSignals::OpenGate() const {
  if (gate_.valid()) SetEvent(gate_.get());
}

// Reads the whole report as bytes; a missing file gives an empty string.
std::string ChildSignals::Report() const {
  std::ifstream in(std::filesystem::u8path(report_path_), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The working folder is the program path up to its last backslash, and the environment block is
// passed as UTF-16. When the start fails, the handles stay empty, so Running and WaitForForm
// report nothing.
InstallerRun::InstallerRun(const std::string& program,
                           const std::map<std::string, std::string>& environment,
                           const std::string& arguments) {
  std::vector<wchar_t> block = EnvironmentBlock(environment);
  std::string command = Quote(program);
  if (!arguments.empty()) command += " " + arguments;
  host::win32::WideText line = host::win32::Widen(command);
  const std::string folder = program.substr(0, program.find_last_of('\\'));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (testing_support::CreateProcessOverWineDefect(program, [&] {
        return CreateProcessW(host::win32::Widen(program).data(), line.data(), nullptr, nullptr,
                              FALSE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                              host::win32::Widen(folder).data(), &startup, &info);
      })) {
    process_.reset(info.hProcess);
    thread_.reset(info.hThread);
    process_id_ = info.dwProcessId;
    thread_id_ = info.dwThreadId;
  }
}

// A run still going at destruction is killed with exit code 99 and waited for up to kPatience.
InstallerRun::~InstallerRun() {
  if (Running()) {
    TerminateProcess(process_.get(), 99);
    WaitForSingleObject(process_.get(), static_cast<DWORD>(kPatience.count()));
  }
}

// A zero-timeout wait: the process counts as running while its handle is not yet signalled.
bool InstallerRun::Running() const {
  return process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// Waits for the installer to be ready for input, then polls until it shows a visible dialog, and
// the first one found becomes form_. Returns null if the process was not started, has ended, or
// showed no dialog in time.
HWND InstallerRun::WaitForForm() {
  if (!process_.valid()) return nullptr;
  WaitForInputIdle(process_.get(), static_cast<DWORD>(kPatience.count()));
  WaitFor(
      [&] {
        const std::vector<HWND> dialogs = VisibleDialogs(process_id_);
        form_ = dialogs.empty() ? nullptr : dialogs.front();
        return form_ != nullptr;
      },
      process_.get());
  return form_;
}

HWND InstallerRun::Control(int id) const { return form_ ? GetDlgItem(form_, id) : nullptr; }

// Every visible dialog of the process except the form counts as a box. A box's text is that of its
// first Static child with non-empty text, so a box without one keeps empty text.
std::vector<SeenMessageBox> InstallerRun::MessageBoxesNow() const {
  std::vector<SeenMessageBox> boxes;
  for (HWND dialog : VisibleDialogs(process_id_)) {
    if (dialog == form_) continue;
    SeenMessageBox box;
    box.handle = dialog;
    wchar_t title[256] = {};
    // Titles longer than 255 characters are cut.
    GetWindowTextW(dialog, title, 256);
    box.title = host::win32::Narrow(title);
    std::vector<HWND> children;
    EnumChildWindows(dialog, &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
      if (SameText(WindowClass(child), "Static")) {
        const std::string text = ControlText(child);
        if (!text.empty()) {
          box.text = text;
          break;
        }
      }
    }
    boxes.push_back(box);
  }
  return boxes;
}

// Only the first box found is considered, and only once its text is filled.
std::optional<SeenMessageBox> InstallerRun::WaitForMessageBox() {
  std::optional<SeenMessageBox> seen;
  WaitFor(
      [&] {
        const std::vector<SeenMessageBox> boxes = MessageBoxesNow();
        // A box is complete once its text control has its text.
        if (!boxes.empty() && !boxes.front().text.empty()) seen = boxes.front();
        return seen.has_value();
      },
      process_.get());
  return seen;
}

// BM_CLICK is sent rather than posted, so the call returns when the button's handler returns, or
// after kSendPatienceMs. It returns false for a null button or a timeout.
bool InstallerRun::Click(HWND button) const {
  DWORD_PTR result = 0;
  return button && SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, kSendPatienceMs,
                                       &result) != 0;
}

// Posts to the focused control, or to the form when nothing has focus. lParam carries a repeat
// count of 1 and the scan code in bits 16 to 23; key-up also sets bits 30 and 31, the
// previous-state and transition flags.
void InstallerRun::PressKey(WORD virtual_key) const {
  HWND target = FocusedWindow();
  if (!target) target = form_;
  const UINT scan = MapVirtualKeyA(virtual_key, 0);
  PostMessageA(target, WM_KEYDOWN, virtual_key, static_cast<LPARAM>(1 | (scan << 16)));
  PostMessageA(target, WM_KEYUP, virtual_key, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

// Sends key_downs key-down events and no key-up, like a held key repeating, to whichever window
// has the system's focus. ReleaseKey ends the hold.
void InstallerRun::HoldKeyDown(WORD virtual_key, int key_downs) const {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  for (int i = 0; i < key_downs; ++i) SendInput(1, &input, sizeof input);
}

void InstallerRun::ReleaseKey(WORD virtual_key) const {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// Bit 0x8000 of GetKeyState is set while the key is down. When the threads cannot be attached, the
// answer is true.
bool InstallerRun::KeyDownForWindow(WORD virtual_key) const {
  // Sharing the thread's input state for a moment reads its key state.
  const DWORD own = GetCurrentThreadId();
  if (!AttachThreadInput(own, thread_id_, TRUE)) return true;
  const bool down = (GetKeyState(virtual_key) & 0x8000) != 0;
  AttachThreadInput(own, thread_id_, FALSE);
  return down;
}

// Null when the thread has no focus or its information cannot be read.
HWND InstallerRun::FocusedWindow() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(thread_id_, &info) ? info.hwndFocus : nullptr;
}

// Empty when the process never started or did not end within patience; otherwise holds its exit
// code.
std::optional<DWORD> InstallerRun::WaitForExit(std::chrono::milliseconds patience) const {
  if (!process_.valid() ||
      WaitForSingleObject(process_.get(), static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

// Lists the executable names of the processes now running whose parent id is parent_id, skipping
// the parent itself. The list is empty when no snapshot can be taken.
std::vector<std::string> RunningChildProcesses(DWORD parent_id) {
  std::vector<std::string> children;
  host::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return children;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parent_id && entry.th32ProcessID != parent_id) {
      children.push_back(entry.szExeFile);
    }
  }
  return children;
}

// Asks for at most 1,024 wide characters, terminator included. The reply counts the characters
// copied without the terminator, capped here at 1,023. Returns an empty string on failure or
// timeout.
std::string ControlText(HWND control) {
  wchar_t text[1024] = {};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_NORMAL, kSendPatienceMs, &result)) {
    return {};
  }
  return host::win32::Narrow(text, static_cast<int>(std::min<DWORD_PTR>(result, 1023)));
}

std::string WindowClass(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

COLORREF Picture::At(int x, int y) const {
  // Rows are packed with no padding, three bytes per pixel in blue, green, red order. In a 10-wide
  // picture, pixel (2, 1) starts at byte 36.
  const size_t offset = (static_cast<size_t>(y) * width + x) * 3;
  return RGB(bgr[offset + 2], bgr[offset + 1], bgr[offset]);
}

// Counts each colour once over every pixel; an empty picture gives 0.
size_t Picture::DistinctColours() const {
  std::set<COLORREF> colours;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) colours.insert(At(x, y));
  }
  return colours.size();
}

namespace {

// A `width` by `height` picture of what `draw` paints into a memory device context.
Picture Painted(int width, int height, const std::function<void(HDC)>& draw) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // If the section cannot be made, the picture keeps its size but has no pixels.
  if (bitmap) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    draw(memory);
    // Lets GDI finish drawing before the bits are read.
    GdiFlush();
    // DIB rows are padded to four bytes: width 10 gives 30 bytes, rounded up to 32. The copy below
    // drops the padding into packed rows.
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
    picture.bgr.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
      std::memcpy(&picture.bgr[static_cast<size_t>(y) * picture.width * 3],
                  static_cast<const uint8_t*>(bits) + y * stride,
                  static_cast<size_t>(picture.width) * 3);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

}  // namespace

Picture CaptureClientArea(HWND window) {
  RECT area{};
  if (!GetClientRect(window, &area)) return Picture{};
  // Converts the client rectangle's two corners to screen coordinates, because the copy is taken
  // from the screen.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
  return Painted(area.right - area.left, area.bottom - area.top, [&area](HDC memory) {
    HDC screen = GetDC(nullptr);
    // Copies what the screen shows at that place, so windows lying over it appear too; CAPTUREBLT
    // includes layered windows.
    BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left,
           area.top, SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);
  });
}

Picture IconPicture(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return Picture{};
  BITMAP bitmap{};
  // GetIconInfo hands back bitmaps that the caller must delete, so they are read for their size
  // and then deleted.
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  // An icon with no colour bitmap stacks its AND and XOR masks in one bitmap of double height. A
  // 32 by 64 mask gives a 32 by 32 picture.
  const int height = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
  return Painted(bitmap.bmWidth, height, [&](HDC memory) {
    DrawIconEx(memory, 0, 0, icon, bitmap.bmWidth, height, 0, nullptr, DI_NORMAL);
  });
}

bool WriteBitmapFile(const Picture& picture, const std::string& path) {
  // Rows in the file are padded to four bytes, by the same rule as in Painted.
  const uint32_t stride = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
  const uint32_t pixel_bytes = stride * static_cast<uint32_t>(picture.height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + pixel_bytes;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = picture.width;
  info.biHeight = picture.height;  // bottom-up rows
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = pixel_bytes;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info), sizeof(info));
  std::vector<char> row(stride, 0);
  // Writes the last row first because a positive height means bottom-up rows; the padding bytes
  // stay zero.
  for (int y = picture.height - 1; y >= 0; --y) {
    std::memcpy(row.data(), &picture.bgr[static_cast<size_t>(y) * picture.width * 3],
                static_cast<size_t>(picture.width) * 3);
    out.write(row.data(), stride);
  }
  // False when the file could not be opened or a write failed.
  return static_cast<bool>(out);
}

namespace {
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kLogPixels[] = "LogPixels";
}  // namespace

// Creates the desktop key if needed, keeps the old LogPixels only when it is a DWORD, then sets
// dpi. If the key cannot be opened, nothing changes.
ScreenDpi::ScreenDpi(DWORD dpi) {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS) {
    return;
  }
  host::win32::UniqueKey key(raw);
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (RegQueryValueExA(key.get(), kLogPixels, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &size) == ERROR_SUCCESS &&
      type == REG_DWORD) {
    previous_ = value;
  }
  RegSetValueExA(key.get(), kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                 sizeof(dpi));
}

ScreenDpi::~ScreenDpi() { Restore(); }

// Runs only once, from the destructor or earlier. It puts back the old value, or deletes LogPixels
// when there was no old value to keep.
void ScreenDpi::Restore() {
  if (restored_) return;
  restored_ = true;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) {
    return;
  }
  host::win32::UniqueKey key(raw);
  if (previous_) {
    const DWORD value = *previous_;
    RegSetValueExA(key.get(), kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
  } else {
    RegDeleteValueA(key.get(), kLogPixels);
  }
}

}  // namespace e2e
