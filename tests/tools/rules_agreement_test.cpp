// The installer and `verify` judge a package by the same rules: one table of packages, each read
// by the installer's own code (its manifest read on the memory source, the library job's check of
// the targets and the folder name, the reader's walks of the parts the jobs extract) and checked by
// `verify` run in-process on the same bytes. Whatever the installer refuses or skips, verify must
// report; what verify passes, the installer must take.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/Stacker.h"
#include "archive/manifest.h"
#include "format/library_manifest.h"
#include "format/package_rules.h"
#include "host/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/setup-pack/commands/command_line.h"
#include "tools/setup-pack/commands/commands.h"

namespace setup_pack {
namespace {

using Entry = testing_support::PackageEntry;

// A manifest without a D line when `folder` is empty.
std::string Manifest(const std::string& ide_spec, const std::string& folder) {
  std::string text = testing_support::ManifestLine('S', ide_spec);
  if (!folder.empty()) text += testing_support::ManifestLine('D', folder);
  return text;
}

// What the installer makes of the package: the manifest values its window reads, whether the
// library job goes on with them, and the entries that no walk of the installer reaches (the
// manifest read's, and those of the parts the two jobs extract).
struct InstallerView {
  std::string ide_spec;
  std::string folder_name;
  bool library_job_goes_on = false;
  std::vector<std::string> skipped_entries;
};

// The library job's check, the one PrepareLibraryPackage makes before anything else: the S value
// names targets (else InvalidVersionDigit ends the job), and the product folder the job derives
// from the D value is one of the product's own.
bool LibraryJobGoesOn(const std::string& ide_spec, const std::string& folder_name) {
  return format::CheckLibraryManifest(ide_spec, folder_name).verdict ==
         format::LibraryManifestVerdict::kTaken;
}

// The names the reader's walk on `prefix` finds in the memory source, as a job's pass walks it.
std::vector<std::string> WalkedNames(const std::string& prefix) {
  std::vector<std::string> names;
  format::EntryHeader header{};
  for (bool found = archive::OpenArchive("", prefix, header); found;
       found = archive::FindNextEntry(header)) {
    names.push_back(format::EntryName(header));
  }
  archive::CloseArchive();
  return names;
}

InstallerView AsTheInstallerSeesIt(const std::vector<uint8_t>& bytes,
                                   const std::vector<Entry>& entries) {
  InstallerView view;
  archive::TheManifest().ManifestIdeSpec.clear();
  archive::TheManifest().ManifestFolderName.clear();
  archive::SetArchiveMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
  archive::SetArchiveKey(archive::kDefaultArchiveKey);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  archive::ReadManifest();
  std::vector<std::string> walked;
  for (const char* prefix : {format::kManifestName, "C", "S", "P"}) {
    const std::vector<std::string> names = WalkedNames(prefix);
    walked.insert(walked.end(), names.begin(), names.end());
  }
  archive::SetArchiveMemory(nullptr, 0);
  view.ide_spec = archive::TheManifest().ManifestIdeSpec;
  view.folder_name = archive::TheManifest().ManifestFolderName;
  view.library_job_goes_on = LibraryJobGoesOn(view.ide_spec, view.folder_name);
  for (const Entry& entry : entries) {
    if (std::find(walked.begin(), walked.end(), entry.name) == walked.end()) {
      view.skipped_entries.push_back(entry.name);
    }
  }
  return view;
}

std::string VerifyOutput(const testing_support::TempFolder& temp,
                         const std::vector<uint8_t>& bytes) {
  const std::string path = temp.Sub("package.pak");
  testing_support::WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
  const CommandLine line = ParseCommandLine({"verify", host::NativePath(path)});
  std::ostringstream captured;
  std::streambuf* const saved = std::cout.rdbuf(captured.rdbuf());
  RunVerify(line);
  std::cout.rdbuf(saved);
  return captured.str();
}

TEST(RulesAgreementTest, VerifyReportsWhatTheInstallerRefusesOrSkips) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool verify_passes;
  };
  const Entry lib{"C", true, ""};
  const Entry file{"C\\a.dcu", false, "x"};
  const auto with_manifest = [&](const std::string& ide, const std::string& folder) {
    return std::vector<Entry>{{"id.txt", false, Manifest(ide, folder)}, lib, file};
  };
  const std::vector<Case> cases = {
      {"a plain package", with_manifest("D7", "Widgets"), true},
      {"a nested folder with backslashes", with_manifest("D7", "Vendor\\Widgets"), true},
      {"a nested folder with a slash", with_manifest("D7", "Vendor/Widgets"), true},
      {"no D value", with_manifest("C6", ""), true},
      {"a climbing folder", with_manifest("D7", "..\\x"), false},
      {"a dot folder", with_manifest("D7", "."), false},
      {"a rooted folder", with_manifest("D7", "\\x"), false},
      {"a slash-rooted folder", with_manifest("D7", "/x"), false},
      {"a drive", with_manifest("D7", "c:\\x"), false},
      {"a stream", with_manifest("D7", "x:y"), false},
      {"an empty component", with_manifest("D7", "x\\\\y"), false},
      {"a trailing separator", with_manifest("D7", "x\\"), false},
      {"a version that is no digit", with_manifest("DX", "Widgets"), false},
      {"a BDS version", with_manifest("BDS23", "Widgets"), true},
      {"a list of targets", with_manifest("D7,BDS6,BDS23", "Widgets"), true},
      {"a list with blanks around its items", with_manifest("C6 , BDS37", "Widgets"), true},
      {"a BDS version out of range", with_manifest("BDS38", "Widgets"), false},
      {"a list with an empty item", with_manifest("D7,,BDS23", "Widgets"), false},
      {"a list naming a target twice", with_manifest("BDS23,D7,BDS23", "Widgets"), false},
      {"more after the digit", with_manifest("D7 Pro", "Widgets"), false},
      {"a device name the job would clear", with_manifest("D7", "NUL"), false},
      {"the IDE's own Bin folder", with_manifest("D7", "Bin"), false},
      {"the IDE's own lib folder, in lower case", with_manifest("D7", "lib"), false},
      {"below the IDE's own Source folder", with_manifest("D7", "SOURCE\\Widgets"), false},
      {"a product folder named like one only in part", with_manifest("D7", "Binaries"), true},
      {"a manifest below a folder id.txt",
       {{"id.txt", true, ""}, {"id.txt\\x", false, Manifest("D7", "Widgets")}, lib, file},
       false},
      {"a manifest in upper case", {{"ID.TXT", false, Manifest("D7", "W")}, lib, file}, true},
      {"a part in lower case", {{"id.txt", false, Manifest("D7", "W")}, {"c", true, ""},
                                {"c\\a.dcu", false, "x"}}, true},
      {"a name that only starts like a part",
       {{"id.txt", false, Manifest("D7", "W")}, lib, file, {"CX", true, ""}}, false},
      {"an entry outside every part",
       {{"id.txt", false, Manifest("D7", "W")}, lib, file, {"readme.txt", false, "r"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempFolder temp;
    const std::vector<uint8_t> bytes = testing_support::BuildPackage(c.entries);
    const InstallerView installer = AsTheInstallerSeesIt(bytes, c.entries);
    const std::string report = VerifyOutput(temp, bytes);
    const bool verify_passes = report.find("problem: ") == std::string::npos;
    EXPECT_EQ(verify_passes, c.verify_passes) << report;
    // The agreement itself, whatever the table says: nothing the installer refuses or skips
    // passes verify.
    if (!installer.library_job_goes_on || !installer.skipped_entries.empty()) {
      EXPECT_FALSE(verify_passes) << report;
    }
    // The tool's own reading of the manifest text (create reads a folder's id.txt with it)
    // gives the installer's values.
    for (const Entry& entry : c.entries) {
      if (!format::IsManifestEntry(entry.name)) continue;
      const format::ManifestValues values =
          entry.folder ? format::ManifestValues{} : format::ParseManifestText(entry.data);
      EXPECT_EQ(values.ide_spec.value_or(""), installer.ide_spec);
      EXPECT_EQ(values.folder_name.value_or(""), installer.folder_name);
      break;
    }
  }
}

}  // namespace
}  // namespace setup_pack
