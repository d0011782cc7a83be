// MainUnit's job values, the extraction pass both jobs use, and the start of a job.
#include "app/jobs/MainUnit.h"

#include <memory>
#include <utility>

#include "app/jobs/install_jobs.h"
#include "app/jobs/target_folders.h"
#include "archive/Stacker.h"
#include "archive/extraction_pass.h"
#include "archive/manifest.h"
#include "format/entry_header.h"
#include "host/files.h"
#include "host/installer_ui.h"

namespace app {

namespace {

JobValues* const g_job_values = new JobValues();

// The jobs' checks around each entry: nothing goes into a folder before the folder was checked
// (app/jobs/target_folders.h); a folder entry's own folder is checked once it is made.
class JobChecks {
 public:
  static constexpr bool kChecksFolders = true;
  explicit JobChecks(const std::string& target_folder) : folders_(target_folder) {}
  static bool WantsMore(size_t) { return true; }
  void EnterParentOf(const std::string& destination) { folders_.EnterParentOf(destination); }
  void Enter(const std::string& destination) { folders_.Enter(destination); }
  static std::optional<archive::HandOver> HandOverOf(archive::Reader& reader,
                                                     const format::EntryHeader& header,
                                                     const std::string& target_folder) {
    return archive::HandOverOf(reader, header, target_folder);
  }

 private:
  TargetFolders folders_;
};

}  // namespace

JobValues& TheJobValues() { return *g_job_values; }

bool ExtractPart(const std::string& prefix, const std::string& target_folder) {
  host::Ui().SetBusyCursor(true);
  // A folder that cannot be made shows up as the failure of the first file written into it.
  host::CreateFolderWithParents(target_folder);
  bool ok = true;
  {
    archive::Reader& reader = archive::TheReader();
    JobChecks checks(target_folder);
    format::EntryHeader header{};
    const bool found = reader.Open("", prefix, header);
    ok = !archive::ExtractEntries(reader, header, found, target_folder, checks).failed;
  }
  archive::TheReader().Close();
  host::Ui().SetBusyCursor(false);
  return ok;
}

void StartInstallJob(format::JobKind kind, JobEndedCallback on_ended_without_end,
                     const SetupLaunch& setup_launch) {
  std::unique_ptr<JobThread> job;
  if (kind == format::JobKind::kApplicationSetup) {
    job = std::make_unique<TInstallQuillonThread>(TheJobValues());
  } else {
    job = std::make_unique<TInstallVexilorThread>(TheJobValues(), archive::TheManifest());
  }
  job->set_setup_launch(setup_launch);
  JobThread::Start(std::move(job), std::move(on_ended_without_end));
}

}  // namespace app
