// How a run with /S tells a deployment tool what happened: its exit code. A run with its window
// keeps the codes it always had (0 once the window has closed, whether after an installation or
// Cancel; 1 when the installer is damaged or no window can be made) and ends with
// kBadCommandLine for a command line it did not understand.
#pragma once

namespace app {

enum class InstallerExit : int {
  // The job ended the program: its files are in place (the application job: its setup ran and
  // ended; a package without a setup: nothing to run).
  kInstalled = 0,
  // The job ended without ending the program: an entry could not be written, the manifest or the
  // target folder was refused.
  kJobFailed = 1,
  // The damage check refused the installer.
  kDamaged = 2,
  // Another installer holds the session's lock.
  kAnotherInstallerRuns = 3,
  // An argument was not understood.
  kBadCommandLine = 4,
};

}  // namespace app
