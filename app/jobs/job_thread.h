// The thread object both installation jobs share. A job is created running: StartInstallJob
// (MainUnit.h) hands a new job to JobThread::Start, whose thread runs Execute at once, catches
// whatever Execute lets through without showing it, frees the job and then, when the job did not
// end the program, calls the starter's callback as its last act.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/jobs/MainUnit.h"
#include "host/files.h"

namespace app {

// The thread object shared by both jobs.
class JobThread {
 public:
  // `values`: the job values the job writes (MainUnit.h).
  explicit JobThread(JobValues& values);
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;
  virtual ~JobThread();

  // Starts `job` on a detached thread of its own. The thread owns the job from then on: it frees
  // it when Execute returns or throws. If no thread can be started, the job is freed and
  // `on_ended_without_end` runs on the calling thread before Start returns.
  static void Start(std::unique_ptr<JobThread> job, JobEndedCallback on_ended_without_end);

  // The thread body.
  virtual void Execute() = 0;

  // How StartSetupIfPresent starts the setup; set before Start.
  void set_setup_launch(const SetupLaunch& setup_launch) { setup_launch_ = setup_launch; }

 protected:
  JobValues& values_;

  // Step shared by both jobs: starts "Setup.exe" from InstallTarget when a file of that name is
  // there, as the setup launch says, with the current folder set to InstallTarget meanwhile. A
  // failure to change the current folder passes to the caller.
  void StartSetupIfPresent();
  // Ends the program through the user interface and remembers that it did so.
  void EndProgram();

  // Where the job's target folder lies: below the user's temporary folder, which the user's own
  // programs may change, or below an IDE's root folder, which is the administrator's.
  enum class TargetPlace { kBelowTemporaryFolder, kBelowEnvironmentRoot };
  // Makes `folder`, a target folder of the job (with its parents), and holds it as a real folder
  // until ReleaseTargets or the job's end, so that it cannot be renamed or swapped for a link
  // while the job fills it and until the setup started from it has run. Below the temporary
  // folder an elevated job first takes the folder out of the reach of the user's unelevated
  // programs. False, after the reason was shown (Ui().ShowUserMessage), when the folder is a
  // link or cannot be protected. A folder that cannot be made is not held: the extraction then
  // fails on its first file, as it always has.
  bool TakeTarget(const std::string& folder, TargetPlace place);
  // Lets the target folders go, so that the job itself can remove them.
  void ReleaseTargets();

 private:
  static void Run(JobThread* job, JobEndedCallback on_ended_without_end);

  bool ended_program_ = false;
  SetupLaunch setup_launch_;
  std::vector<host::HeldFolder> held_targets_;
};

}  // namespace app
