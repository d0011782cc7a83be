// MainUnit's module-level job values, the extraction pass both jobs use, and the start of a job.
#include "app/MainUnit.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/entry_writers.h"
#include "app/install_jobs.h"
#include "app/target_folders.h"
#include "archive/Stacker.h"
#include "archive/entry_header.h"
#include "host/files.h"
#include "host/installer_ui.h"

namespace app {

std::string InstallTarget;
std::string TemporaryTarget;
std::optional<host::ProcessHandle> SetupProcess;

namespace {

// Waits for the files handed to the writers (a failure among them is shown). False after a failure.
bool SettleWriters(EntryWriters& writers) { return !writers.Finish(); }

// Runs a check of the folders an entry goes into. When it fails, the files handed to the writers
// before are written first, so that their failures come first, as one entry after another gives;
// then its text is shown.
template <typename Check>
bool FoldersPass(Check check, EntryWriters& writers) {
  try {
    check();
    return true;
  } catch (const std::exception& error) {
    if (SettleWriters(writers)) host::Ui().ShowUserMessage(error.what());
    return false;
  }
}

// Where the entry goes; none when ExtractEntry is to refuse it (a path over kMaxPathLength
// characters), which it then reports itself.
std::optional<std::string> DestinationOf(const archive::EntryHeader& header,
                                         const std::string& target_folder) {
  try {
    return archive::EntryDestination(header, target_folder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The current entry, number `match`: a new small file goes to the writers; every other entry
// (a folder, a large file, a name with more than one spelling) is extracted by the reader itself
// once the files before it are written, so that what the user can see keeps the entries' order.
// Nothing goes into a folder before the folder was checked; a folder entry's own folder is
// checked once it is made.
bool ExtractOrHandOver(archive::EntryHeader& header, size_t match,
                       const std::string& target_folder, EntryWriters& writers,
                       TargetFolders& folders) {
  const std::optional<std::string> destination = DestinationOf(header, target_folder);
  if (destination &&
      !FoldersPass([&] { folders.EnterParentOf(*destination); }, writers)) {
    return false;
  }
  if (std::optional<HandOver> file = HandOverOf(header, target_folder)) {
    return writers.Add(match, header, std::move(*file)) || SettleWriters(writers);
  }
  if (!SettleWriters(writers) || !archive::ExtractEntry(header, target_folder)) return false;
  return !destination || !archive::IsFolderEntry(header) ||
         FoldersPass([&] { folders.Enter(*destination); }, writers);
}

}  // namespace

bool ExtractPart(const std::string& prefix, const std::string& target_folder) {
  host::Ui().SetBusyCursor(true);
  // A folder that cannot be made shows up as the failure of the first file written into it.
  host::CreateFolderWithParents(target_folder);
  bool ok = true;
  {
    TargetFolders folders(target_folder);
    EntryWriters writers(kWriterThreads);
    archive::EntryHeader header{};
    if (archive::OpenArchive("", prefix, header)) {
      size_t match = 0;
      do {
        ok = ExtractOrHandOver(header, match++, target_folder, writers, folders);
      } while (ok && archive::FindNextEntry(header));
    }
    if (ok) ok = SettleWriters(writers);
  }
  archive::CloseArchive();
  host::Ui().SetBusyCursor(false);
  return ok;
}

void StartInstallJob(archive::JobKind kind, JobEndedCallback on_ended_without_end,
                     const SetupLaunch& setup_launch) {
  std::unique_ptr<JobThread> job;
  if (kind == archive::JobKind::kApplicationSetup) {
    job = std::make_unique<TInstallQuillonThread>();
  } else {
    job = std::make_unique<TInstallVexilorThread>();
  }
  job->set_setup_launch(setup_launch);
  JobThread::Start(std::move(job), std::move(on_ended_without_end));
}

}  // namespace app
