#include "host/process.h"

#include "host/win32/win32.h"

#include <vector>

// After the door header: the lean Windows headers leave the shell API out.
#include <shellapi.h>

namespace host {
namespace {

constexpr DWORD kRunningWaitMilliseconds = 10;

}  // namespace

std::optional<ProcessHandle> LaunchProgram(const std::string& path, const std::string& parameters,
                                           StartFailureNotice notice) {
  const win32::WideText file = win32::Widen(path);
  const win32::WideText wide_parameters = win32::Widen(parameters);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  // Without SEE_MASK_FLAG_NO_UI the shell shows its own message when the program cannot start.
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  if (notice == StartFailureNotice::kNone) request.fMask |= SEE_MASK_FLAG_NO_UI;
  // No owner window: the dialog is never handed to the shell as one.
  request.hwnd = nullptr;
  request.lpVerb = nullptr;
  request.lpFile = file.data();
  request.lpParameters = parameters.empty() ? nullptr : wide_parameters.data();
  request.lpDirectory = nullptr;
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&request) || request.hProcess == nullptr) return std::nullopt;
  return ProcessHandle{request.hProcess};
}

bool IsProcessRunning(const std::optional<ProcessHandle>& process) {
  if (!process || process->native == nullptr) return false;
  return WaitForSingleObject(process->native, kRunningWaitMilliseconds) == WAIT_TIMEOUT;
}

}  // namespace host
