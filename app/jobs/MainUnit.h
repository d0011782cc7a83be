// The installer application's jobs: what one press of OK sets off. Portable: a job reaches the
// user only through host::Ui() and the platform only through host/, so the same code runs in the
// Windows program and, natively, under tests with a recording UI.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/settings_record.h"
#include "host/process.h"

namespace app {

// The job values, written only by the running job (one job runs at a time).
struct JobValues {
  // The running job's target folder, shown in its report.
  std::string InstallTarget;
  // The application-setup job's folder, removed after its setup ends; empty until that job
  // prepares.
  std::string TemporaryTarget;
  // The setup started by the running job; none at the start of every job.
  std::optional<host::ProcessHandle> SetupProcess;
};

// The installer's one set of job values, which StartInstallJob hands to every job it starts.
// Never destroyed: Cancel ends the process without waiting for a job thread that may still use
// them.
JobValues& TheJobValues();

// One extraction pass: every entry of `prefix` from the package block into `target_folder`
// (created first, with its parents). Busy cursor around it. True when every entry found was
// extracted; a pass that finds nothing is true.
bool ExtractPart(const std::string& prefix, const std::string& target_folder);

// How a job starts the "Setup.exe" it finds: the parameters it hands over, and whether the
// platform may show its own message when the start fails. By default, as a press of OK starts
// it: without parameters, the platform's message shown.
struct SetupLaunch {
  std::string parameters;
  host::StartFailureNotice notice = host::StartFailureNotice::kShown;
};

// Called on the job's thread, as its last act, when the thread ends without having called
// EndProgram (after a failure report, or after an error that ended the thread), so the window can
// allow OK again.
using JobEndedCallback = std::function<void()>;

// Creates the job of `kind`, handed the installer's manifest (archive/manifest.h) and job values,
// as a self-freeing thread that starts running at once. Never throws:
// when no thread can be started, `on_ended_without_end` runs on the calling thread before this
// returns.
void StartInstallJob(format::JobKind kind, JobEndedCallback on_ended_without_end,
                     const SetupLaunch& setup_launch = {});

}  // namespace app
