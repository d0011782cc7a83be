#include "app/window/single_instance_win32.h"

namespace app {
namespace {

// "Local\": the namespace of the user's session, so that installers of other users signed in on
// the same machine do not count.
constexpr wchar_t kLockName[] = L"Local\\Setup.Installer.7C4E1B92-3A5D-4F08-9E61-2D8B0A4C5F13";
// A window property, readable by other processes of the session, that names the form.
constexpr wchar_t kFormProperty[] = L"Setup.Installer.Form.7C4E1B92";
constexpr int kFormPatienceMs = 5'000;
constexpr int kFormPollMs = 50;

BOOL CALLBACK FindMarkedForm(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() || !GetPropW(window, kFormProperty)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND RunningInstallerForm() {
  HWND form = nullptr;
  EnumWindows(&FindMarkedForm, reinterpret_cast<LPARAM>(&form));
  return form;
}

}  // namespace

bool AcquireInstallerLock() { return AcquireLockNamed(kLockName); }

bool AcquireLockNamed(const wchar_t* name) {
  // Never closed: the lock is held until the process ends.
  HANDLE lock = CreateMutexW(nullptr, FALSE, name);
  if (lock == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

void MarkInstallerForm(HWND form) { SetPropW(form, kFormProperty, reinterpret_cast<HANDLE>(1)); }

void BringRunningInstallerToFront() {
  // Started twice in quick succession, the first may not have made its window yet.
  for (int waited = 0; waited <= kFormPatienceMs; waited += kFormPollMs) {
    if (HWND form = RunningInstallerForm()) {
      // Where Windows allows it: the foreground lock, or an elevated installer's window seen
      // from an unelevated program, may keep the window where it is.
      SetForegroundWindow(GetLastActivePopup(form));
      return;
    }
    Sleep(kFormPollMs);
  }
}

}  // namespace app
