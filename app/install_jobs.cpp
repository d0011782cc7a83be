// The bodies of the two installation jobs.
#include "app/install_jobs.h"

#include <algorithm>
#include <optional>

#include "archive/ide_targets.h"
#include "archive/manifest.h"
#include "archive/names.h"
#include "archive/package_rules.h"
#include "host/LibraryInstall.h"
#include "host/files.h"
#include "host/helpers.h"
#include "host/installer_ui.h"
#include "host/process.h"
#include "host/thread.h"

namespace app {
namespace {

constexpr char kUnpackedTo[] = "All files are unpacked to:\r";
constexpr char kUnpackingFailed[] = "Error while unpacking files!";

// False also when the folder cannot be listed: then nothing says it is only waiting to go.
bool FolderIsEmpty(const std::string& folder) {
  bool holds_items = false;
  const bool listed = host::ListFolder(folder, [&](const host::FolderItem& item) {
    if (item.name != "." && item.name != "..") holds_items = true;
  });
  return listed && !holds_items;
}

// The root folders of the targets that are installed, in the targets' order. Each lookup is
// freed as soon as its root folder is read.
std::vector<std::string> InstalledRootFolders(const std::vector<archive::IdeTarget>& targets) {
  std::vector<std::string> roots;
  for (const archive::IdeTarget& target : targets) {
    const host::TComponentInstall install =
        host::TComponentInstall::Create(target.environment, target.version);
    if (install.Installed()) roots.push_back(install.RootFolder());
  }
  return roots;
}

// The product folder below each root folder. Two targets may name the same folder (a target
// listed twice, two versions registered with one root folder): it is filled once, since clearing
// it again would only delete what was just installed.
std::vector<std::string> ProductFolders(const std::vector<std::string>& roots,
                                        const std::string& folder_name) {
  std::vector<std::string> folders;
  for (const std::string& root : roots) {
    const std::string folder = host::AddBackslash(root) + folder_name;
    const bool seen = std::any_of(folders.begin(), folders.end(), [&](const std::string& earlier) {
      return archive::UpperCaseAscii(earlier) == archive::UpperCaseAscii(folder);
    });
    if (!seen) folders.push_back(folder);
  }
  return folders;
}

}  // namespace

bool TInstallVexilorThread::PrepareLibraryPackage() {
  const std::optional<std::vector<archive::IdeTarget>> targets =
      archive::LibraryTargetsOf(archive::ManifestIdeSpec);
  if (!targets) throw InvalidVersionDigit();
  const std::vector<std::string> roots = InstalledRootFolders(*targets);
  const TargetPlace place =
      roots.empty() ? TargetPlace::kBelowTemporaryFolder : TargetPlace::kBelowEnvironmentRoot;
  InstallTarget = roots.empty() ? host::GetTempFolder() : roots.front();

  const std::string folder_name =
      archive::ManifestFolderName.empty() ? std::string("Vexilor") : archive::ManifestFolderName;
  // Anything but a plain relative name of the product's own folder could make DeleteTree clear
  // the root folder itself, a folder outside it, or a folder of the IDE's own (its Bin, its Lib).
  if (!archive::IsProductFolderName(folder_name)) return false;
  product_folders_ = ProductFolders(roots.empty() ? std::vector<std::string>{InstallTarget} : roots,
                                    folder_name);
  InstallTarget = product_folders_.front();

  for (const std::string& folder : product_folders_) {
    if (!FillProductFolder(folder, place)) return false;
  }
  return true;
}

bool TInstallVexilorThread::FillProductFolder(const std::string& folder, TargetPlace place) {
  host::DeleteTree(folder);
  if (!TakeTarget(folder, place)) return false;
  bool ok = ExtractPart("C", folder);
  if (ok) ok = ExtractPart("S", folder);
  return ok;
}

void TInstallVexilorThread::ReportResult() {
  if (JobStatus != 1) {
    host::Ui().ShowUserMessage(kUnpackingFailed);
    return;
  }
  std::string text = kUnpackedTo + InstallTarget;
  for (size_t i = 1; i < product_folders_.size(); ++i) text += "\r" + product_folders_[i];
  host::Ui().ShowUserMessage(text);
}

void TInstallVexilorThread::Execute() {
  JobStatus = 1;
  SetupProcess.reset();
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
  InstallTarget = host::AddBackslash(temp) + "Quillon";
  TemporaryTarget = InstallTarget;
  host::DeleteTree(InstallTarget);
  return TakeTarget(InstallTarget, TargetPlace::kBelowTemporaryFolder) &&
         ExtractPart("P", InstallTarget);
}

void TInstallQuillonThread::ReportResult() {
  host::Ui().ShowUserMessage(JobStatus == 1
                                 ? kUnpackedTo + InstallTarget + "\r\rQuillon setup will start now"
                                 : kUnpackingFailed);
}

void TInstallQuillonThread::WaitForSetupThenRemoveFolder() {
  host::Ui().SetStatusText("Waiting for Setup to finish...");
  do {
    host::SleepMilliseconds(100);
  } while (host::IsProcessRunning(SetupProcess));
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
  host::DeleteTree(TemporaryTarget);
  for (int attempt = 1; host::FolderExists(TemporaryTarget); ++attempt) {
    const int attempts = FolderIsEmpty(TemporaryTarget) ? kAttemptsWhileOnlyTheFolderStays
                                                        : kAttemptsWhileFilesStay;
    if (attempt >= attempts) break;
    host::SleepMilliseconds(kPauseMilliseconds);
    host::DeleteTree(TemporaryTarget);
  }
}

void TInstallQuillonThread::Execute() {
  JobStatus = 1;
  SetupProcess.reset();
  if (!PrepareApplicationSetup()) {
    JobStatus = 2;
    ReportResult();
    return;
  }
  ReportResult();
  StartSetupIfPresent();
  if (SetupProcess && !TemporaryTarget.empty()) WaitForSetupThenRemoveFolder();
  EndProgram();
}

}  // namespace app
