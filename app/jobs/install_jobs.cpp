// The bodies of the two installation jobs.
#include "app/jobs/install_jobs.h"

#include <optional>
#include <utility>

#include "format/constant_text.h"
#include "format/ide_targets.h"
#include "format/library_manifest.h"
#include "format/names.h"
#include "format/package_rules.h"
#include "host/LibraryInstall.h"
#include "host/files.h"
#include "host/helpers.h"
#include "host/installer_ui.h"
#include "host/process.h"
#include "host/thread.h"

namespace app {
namespace {

constexpr char kUnpackedTo[] = "All files are unpacked to:\r";
alignas(1) constexpr auto kSetupWillStart =
    format::JoinedText("\r\r", format::kApplicationFolder, " setup will start now");
constexpr char kUnpackingFailed[] = "Error while unpacking files!";

// False also when the folder cannot be listed: then nothing says it is only waiting to go.
bool FolderIsEmpty(const std::string& folder) {
  bool holds_items = false;
  const bool listed = host::ListFolder(folder, [&](const host::FolderItem& item) {
    if (item.name != "." && item.name != "..") holds_items = true;
  });
  return listed && !holds_items;
}

bool SameFolderName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (format::UpperCaseAscii(a[i]) != format::UpperCaseAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

bool TInstallVexilorThread::PrepareLibraryPackage() {
  const format::LibraryManifestCheck check =
      format::CheckLibraryManifest(manifest_.ManifestIdeSpec, manifest_.ManifestFolderName);
  if (check.verdict == format::LibraryManifestVerdict::kNoTargets) throw InvalidVersionDigit();
  if (check.verdict != format::LibraryManifestVerdict::kTaken) return false;

  for (const format::IdeTarget& target : check.targets) {
    // Freed as soon as its root folder is read.
    const host::TComponentInstall install =
        host::TComponentInstall::Create(target.environment, target.version);
    if (install.Installed()) AddProductFolder(install.RootFolder(), check.folder_name);
  }
  const TargetPlace place = product_folders_.empty() ? TargetPlace::kBelowTemporaryFolder
                                                     : TargetPlace::kBelowEnvironmentRoot;
  if (product_folders_.empty()) {
    AddProductFolder(host::GetTempFolder(), check.folder_name);
  }
  values_.InstallTarget = product_folders_.front();

  for (const std::string& folder : product_folders_) {
    host::DeleteTree(folder);
    if (!TakeTarget(folder, place) || !ExtractPart("C", folder) || !ExtractPart("S", folder)) {
      return false;
    }
  }
  return true;
}

// Two targets may share a product folder (a target listed twice, two versions registered with
// one root folder): it is filled once, as clearing it again would only delete what was just
// installed. Names compare as Windows compares them, the letters a to z without case.
void TInstallVexilorThread::AddProductFolder(const std::string& root,
                                             const std::string& folder_name) {
  std::string folder = format::AddBackslash(root) + folder_name;
  for (const std::string& added : product_folders_) {
    if (SameFolderName(added, folder)) return;
  }
  product_folders_.push_back(std::move(folder));
}

void TInstallVexilorThread::ReportResult() {
  if (JobStatus != 1) {
    host::Ui().ShowUserMessage(kUnpackingFailed);
    return;
  }
  std::string text = kUnpackedTo + values_.InstallTarget;
  for (size_t i = 1; i < product_folders_.size(); ++i) {
    text += '\r';
    text += product_folders_[i];
  }
  host::Ui().ShowUserMessage(text);
}

void TInstallVexilorThread::Execute() {
  JobStatus = 1;
  values_.SetupProcess.reset();
  if (!PrepareLibraryPackage()) {
    JobStatus = 2;
    ReportResult();
    return;
  }
  ReportResult();
  StartSetupIfPresent();
  EndProgram();
}

bool TInstallQuillonThread::PrepareApplicationSetup() {
  // No fallbacks while the platform answers; without an answer the folder would be relative, so
  // then take the same chain of fallbacks as every other temporary folder.
  const std::optional<std::string> platform_temp = host::PlatformTempPath(256);
  const std::string temp = platform_temp ? *platform_temp : host::GetTempFolder();
  values_.InstallTarget = format::AddBackslash(temp) + format::kApplicationFolder;
  values_.TemporaryTarget = values_.InstallTarget;
  host::DeleteTree(values_.InstallTarget);
  return TakeTarget(values_.InstallTarget, TargetPlace::kBelowTemporaryFolder) &&
         ExtractPart("P", values_.InstallTarget);
}

void TInstallQuillonThread::ReportResult() {
  host::Ui().ShowUserMessage(JobStatus == 1
                                 ? kUnpackedTo + values_.InstallTarget + kSetupWillStart.text
                                 : kUnpackingFailed);
}

void TInstallQuillonThread::WaitForSetupThenRemoveFolder() {
  host::Ui().SetStatusText("Waiting for Setup to finish...");
  do {
    host::SleepMilliseconds(100);
  } while (host::IsProcessRunning(values_.SetupProcess));
  host::Ui().SetStatusText("Setup finished, removing temporary files...");
  ReleaseTargets();
  RemoveTemporaryFolder();
}

// The folder an ended setup was started in can stay in use for a while after its process reports
// the end: Wine keeps a started program's first current folder open for 100 ms to more than 2 s on
// a busy machine, and a scanner may still hold a file it was shown. The removal is therefore
// repeated while the folder is still there: for up to 10 s while only the emptied folder stays
// (it is waiting for the ended process to be gone), for up to 2 s while files stay (held by a
// scanner, or read-only, which DeleteTree leaves and waiting does not change).
void TInstallQuillonThread::RemoveTemporaryFolder() {
  constexpr unsigned kPauseMilliseconds = 100;
  constexpr int kAttemptsWhileFilesStay = 20;
  constexpr int kAttemptsWhileOnlyTheFolderStays = 100;
  host::DeleteTree(values_.TemporaryTarget);
  for (int attempt = 1; host::FolderExists(values_.TemporaryTarget); ++attempt) {
    const int attempts = FolderIsEmpty(values_.TemporaryTarget) ? kAttemptsWhileOnlyTheFolderStays
                                                        : kAttemptsWhileFilesStay;
    if (attempt >= attempts) break;
    host::SleepMilliseconds(kPauseMilliseconds);
    host::DeleteTree(values_.TemporaryTarget);
  }
}

void TInstallQuillonThread::Execute() {
  JobStatus = 1;
  values_.SetupProcess.reset();
  if (!PrepareApplicationSetup()) {
    JobStatus = 2;
    ReportResult();
    return;
  }
  ReportResult();
  StartSetupIfPresent();
  if (values_.SetupProcess && !values_.TemporaryTarget.empty()) WaitForSetupThenRemoveFolder();
  EndProgram();
}

}  // namespace app
