// Starting a program and watching it.
#pragma once

#include <optional>
#include <string>

#include "host/native.h"

namespace host {

// A started process. The handle stays valid for the rest of the run (the program never needs to
// release it: a job ends the program soon after).
struct ProcessHandle {
  NativeProcess native;
};

// Whether the platform may tell the user itself that a program could not be started (Windows:
// the shell's message box; POSIX never shows anything).
enum class StartFailureNotice { kShown, kNone };

// Starts a program through the shell (Windows: ShellExecuteExW, default verb, SW_SHOWNORMAL,
// SEE_MASK_NOCLOSEPROCESS, no working folder of its own; POSIX: posix_spawn with the path and, when
// not empty, the parameters as one argument). The program starts in the caller's current folder.
// None when the start fails; the platform shows its own message then, unless `notice` is kNone.
std::optional<ProcessHandle> LaunchProgram(const std::string& path, const std::string& parameters,
                                           StartFailureNotice notice = StartFailureNotice::kShown);

// The running program's own file, in the file layer's spelling; empty when the platform cannot
// say (Windows: GetModuleFileName; POSIX: /proc/self/exe).
std::string OwnProgramPath();

// Waits at most 10 ms for the process to end: true when it still runs afterwards, false when it
// has ended, for none, or when the wait fails.
bool IsProcessRunning(const std::optional<ProcessHandle>& process);

}  // namespace host
