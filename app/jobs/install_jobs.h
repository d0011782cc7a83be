// The two installation jobs of MainUnit, each a JobThread (app/jobs/job_thread.h): the library
// package and the application setup.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/jobs/MainUnit.h"
#include "app/jobs/job_thread.h"
#include "archive/manifest.h"

namespace app {

// Raised by PrepareLibraryPackage, before anything is deleted, when ManifestIdeSpec is no list of
// targets and its second character is not a decimal digit (format::CheckLibraryManifest finds no
// targets). Execute does not catch it: the thread ends silently.
class InvalidVersionDigit : public std::exception {
 public:
  const char* what() const noexcept override {
    return "The environment version is not a decimal digit.";
  }
};

// The library-package job, of the manifest it is handed.
class TInstallVexilorThread final : public JobThread {
 public:
  TInstallVexilorThread(JobValues& values, const archive::Manifest& manifest)
      : JobThread(values), manifest_(manifest) {}
  void Execute() override;
  // Shows the result for JobStatus and returns when the box was dismissed.
  void ReportResult();
  // For every target of ManifestIdeSpec that is installed, in its order (or, when none is, once
  // for the temporary folder), clears the product folder below the environment's root folder and
  // extracts the parts "C" and "S" into it. InstallTarget is the first of these folders. The
  // manifest's values are judged first, by format::CheckLibraryManifest: throws
  // InvalidVersionDigit when they name no targets, see above; false when the product folder's
  // name is not a plain relative one of the product's own, before any lookup; false too when an
  // extraction failed, after which the folders that follow are left alone.
  bool PrepareLibraryPackage();

  // 1 = files extracted, 2 = extraction failed.
  int32_t JobStatus = 1;

 private:
  // Adds the product folder `folder_name` below `root` to the folders to fill.
  void AddProductFolder(const std::string& root, const std::string& folder_name);

  const archive::Manifest& manifest_;

  // The product folders filled, InstallTarget first; a folder that two targets share, once.
  std::vector<std::string> product_folders_;
};

// The application-setup job.
class TInstallQuillonThread final : public JobThread {
 public:
  explicit TInstallQuillonThread(JobValues& values) : JobThread(values) {}
  void Execute() override;
  void ReportResult();
  // Clears "Quillon" below the user's temporary folder and extracts the part "P" into it.
  bool PrepareApplicationSetup();

  int32_t JobStatus = 1;

 private:
  void WaitForSetupThenRemoveFolder();
  void RemoveTemporaryFolder();
};

}  // namespace app
