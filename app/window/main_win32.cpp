// Start-up and end of Setup.exe: with its window, or without one when the command line says /S.
#include "host/win32/win32.h"

#include <commctrl.h>

#include <string>

#include "app/run/command_line.h"
#include "app/run/install_log.h"
#include "app/run/installer_exit.h"
#include "app/run/logging_ui.h"
#include "app/run/stored_settings.h"
#include "app/run/unattended_run.h"
#include "app/window/application_title.h"
#include "app/window/installer_form_win32.h"
#include "app/window/installer_integrity_win32.h"
#include "app/window/package_data.h"
#include "app/window/single_instance_win32.h"
#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "host/installer_ui.h"

namespace {

// Not declared by headers that target Windows 7; present from Windows 8 and with KB2533623.
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;

// The codes a run with its window has always ended with.
constexpr int kWindowClosed = 0;
constexpr int kWindowNotShown = 1;

int CodeOf(app::InstallerExit exit) { return static_cast<int>(exit); }

// DLLs that the program loads later (the shell's, the common controls') come from the system
// folder only, never from the folder a downloaded installer was started from.
void RestrictDllSearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const FARPROC address = GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (!address) return;
  reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(address))(
      kLoadLibrarySearchSystem32);
}

// What follows the program's name on its command line, as WinMain's own argument has it: the
// name ends at its closing quote, or at the first blank when it is not quoted. Read from the
// wide command line, since the ANSI one cannot spell every path a /LOG= may name.
const wchar_t* ArgumentsOf(const wchar_t* line) {
  if (line == nullptr) return L"";
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// The job that OK would start, at once. Nothing is shown, whatever happens.
int RunSilently(const app::InstallerCommandLine& command_line, app::InstallLog& log) {
  // What the window does at its creation and first tick: the key and the block stream length
  // are in force before the manifest is read.
  const app::StoredSettings stored = app::ReadStoredSettings(app::InstallerSettings);
  archive::SetArchiveMemory(app::InstallerPackage.archive, format::kArchiveCapacity);
  archive::SetArchiveKey(stored.key);
  archive::SetArchiveCodePage(stored.code_page);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  return CodeOf(app::RunJobUnattended(stored.job, command_line.setup_parameters, log));
}

int RunWithWindow(HINSTANCE instance, const app::InstallerCommandLine& command_line,
                  app::InstallLog& log) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Never destroyed, nor is the logging UI: a job thread may still use them when the program
  // ends.
  auto* form = new app::TInstallerForm(app::InstallerPackage, app::InstallerSettings,
                                       command_line.setup_parameters);
  if (!form->Create(instance)) return kWindowNotShown;
  // The form has installed its UI; nothing reaches the user before the message loop runs.
  if (!command_line.log_path.empty()) host::InstallUi(new app::LoggingUi(host::Ui(), log));
  form->RunMessageLoop();
  return kWindowClosed;
}

// The damage check, the command line, the one-installer lock, then the window or the job. What
// stops the start is logged, and shown only when the run has a window.
int Run(HINSTANCE instance, const app::InstallerCommandLine& command_line, app::InstallLog& log) {
  const bool silent = command_line.silent;
  // Nor a box of the system's own: no request to insert a medium, no crash report waiting for
  // someone to close it. The setup that the job starts inherits this, and is as unattended.
  if (silent) SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Before anything else, and before the disk is touched.
  if (!app::InstallerIsIntact()) {
    log.Add(app::kDamagedInstallerText);
    if (silent) return CodeOf(app::InstallerExit::kDamaged);
    app::ReportDamagedInstaller();
    return kWindowNotShown;
  }
  if (!command_line.problem.empty()) {
    const std::string text = app::CommandLineHelpText(command_line.problem);
    log.Add(text);
    if (!silent) {
      MessageBoxW(nullptr, host::win32::Widen(text).data(),
                  host::win32::Widen(app::ApplicationTitle(app::ProgramPath())).data(),
                  MB_OK | MB_ICONERROR);
    }
    return CodeOf(app::InstallerExit::kBadCommandLine);
  }
  if (!app::AcquireInstallerLock()) {
    if (silent) return CodeOf(app::InstallerExit::kAnotherInstallerRuns);
    app::BringRunningInstallerToFront();
    return kWindowClosed;
  }
  return silent ? RunSilently(command_line, log) : RunWithWindow(instance, command_line, log);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  const app::InstallerCommandLine command_line =
      app::ParseInstallerCommandLine(host::win32::Narrow(ArgumentsOf(GetCommandLineW())));
  // Never destroyed: a job thread may still write into it when the program ends.
  auto* log = new app::InstallLog(command_line.log_path);
  const int code = Run(instance, command_line, *log);
  log->AddExitCode(code);
  // ExitProcess stops a running job thread first and runs no static destructors under it;
  // returning from WinMain would.
  ExitProcess(static_cast<UINT>(code));
}
