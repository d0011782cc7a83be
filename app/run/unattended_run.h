// A run without anyone at the screen (/S): the job that OK would start runs at once, nothing is
// shown, and how the job ended is the run's exit code. Portable, so that the jobs' own tests run
// it too; the Windows start-up prepares the archive reader and calls RunJobUnattended.
#pragma once

#include <optional>
#include <string>

#include "app/run/install_log.h"
#include "app/run/installer_exit.h"
#include "format/settings_record.h"
#include "host/installer_ui.h"
#include "host/thread.h"

namespace app {

// The InstallerUi of such a run. It shows nothing: ShowUserMessage returns at once, as if the
// user had read the box and pressed OK. EndProgram is how the job says it is done and its files
// are in place.
class UnattendedUi final : public host::InstallerUi {
 public:
  void ShowUserMessage(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void SetBusyCursor(bool) override {}
  void EndProgram() override;

  // The job's thread ended without ending the program: the job failed.
  void JobEndedWithoutEnd();
  // Waits until the job ended one way or the other, and says which.
  InstallerExit WaitForJobEnd();

 private:
  // A waiter may free the object as soon as the outcome is set: setting it is the last thing a
  // job's thread does with the object.
  void SetOutcome(InstallerExit outcome);

  host::Mutex mutex_;
  host::ConditionVariable ended_;
  std::optional<InstallerExit> outcome_;
};

// Reads the manifest and runs the job of `kind` as OK would start it, with every message and
// status text written into `log` and nothing shown; the setup it starts gets `setup_parameters`,
// and when it cannot be started the platform shows nothing either. Returns once the job has
// ended: kInstalled or kJobFailed. The archive reader must be pointed at the package, with the
// archive key and the block stream length in force.
InstallerExit RunJobUnattended(format::JobKind kind, const std::string& setup_parameters,
                               InstallLog& log);

}  // namespace app
