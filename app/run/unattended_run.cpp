#include "app/run/unattended_run.h"

#include "app/jobs/MainUnit.h"
#include "app/run/logging_ui.h"
#include "archive/manifest.h"

namespace app {
namespace {

// What the job's thread calls when it ends without ending the program. A named type rather than
// a lambda: its name is stored in the program for the callback's type information.
struct JobFailed {
  UnattendedUi* ui;
  void operator()() const { ui->JobEndedWithoutEnd(); }
};

}  // namespace

void UnattendedUi::EndProgram() { SetOutcome(InstallerExit::kInstalled); }

void UnattendedUi::JobEndedWithoutEnd() { SetOutcome(InstallerExit::kJobFailed); }

void UnattendedUi::SetOutcome(InstallerExit outcome) {
  host::ScopedLock lock(mutex_);
  if (!outcome_) outcome_ = outcome;
  ended_.WakeAll();
}

InstallerExit UnattendedUi::WaitForJobEnd() {
  host::ScopedLock lock(mutex_);
  ended_.WaitUntil(lock, [this] { return outcome_.has_value(); });
  return *outcome_;
}

InstallerExit RunJobUnattended(format::JobKind kind, const std::string& setup_parameters,
                               InstallLog& log) {
  UnattendedUi unattended;
  LoggingUi logging(unattended, log);
  host::InstallerUi* const previous = host::InstallUi(&logging);
  archive::ReadManifest();
  StartInstallJob(kind, JobFailed{&unattended},
                  SetupLaunch{setup_parameters, host::StartFailureNotice::kNone});
  const InstallerExit outcome = unattended.WaitForJobEnd();
  // The job makes no call on the user interface after either end.
  host::InstallUi(previous);
  return outcome;
}

}  // namespace app
