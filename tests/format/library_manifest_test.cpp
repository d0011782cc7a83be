// The library job's check of the manifest's two values: the targets first, then the product
// folder, with the default folder for an empty D value.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/ide_targets.h"
#include "format/library_manifest.h"

namespace format {
namespace {

// Turns each IdeTarget into its TargetName string, so a whole result compares with a row's
// expected names in one EXPECT_EQ, the empty list included.
std::vector<std::string> TargetNames(const std::vector<IdeTarget>& targets) {
  std::vector<std::string> names;
  for (const IdeTarget& target : targets) names.push_back(TargetName(target));
  return names;
}

// Each row gives the S value, the D value and the whole expected check. "BDS2" with a climbing
// folder yields kNoTargets rather than kFolderRefused, so the targets are judged first. The folder
// name comes back as given in every verdict, except an empty D value, which becomes the default.
TEST(LibraryManifestTest, TargetsFirstThenTheProductFolder) {
  struct Case {
    const char* name;
    std::string ide_spec;
    std::string folder_value;
    LibraryManifestVerdict verdict;
    std::vector<std::string> targets;
    std::string folder_name;
  };
  using Verdict = LibraryManifestVerdict;
  const std::vector<Case> cases = {
      {"a target and a folder", "D7", "Widgets", Verdict::kTaken, {"D7"}, "Widgets"},
      {"a list of targets", "C6,BDS23", "Vendor\\Widgets", Verdict::kTaken, {"C6", "BDS23"},
       "Vendor\\Widgets"},
      {"no D value: the default folder", "D7", "", Verdict::kTaken, {"D7"}, "Vexilor"},
      {"an old value, read by its first two characters", "D7 Pro", "W", Verdict::kTaken, {"D7"},
       "W"},
      {"an empty S value: no environment, version 0", "", "W", Verdict::kTaken, {"0"}, "W"},
      {"no digit: no targets", "DX", "Widgets", Verdict::kNoTargets, {}, "Widgets"},
      {"no targets is decided before the folder", "BDS2", "..\\x", Verdict::kNoTargets, {},
       "..\\x"},
      {"a climbing folder", "D7", "..\\x", Verdict::kFolderRefused, {"D7"}, "..\\x"},
      {"a drive", "D7", "c:\\x", Verdict::kFolderRefused, {"D7"}, "c:\\x"},
      {"below the IDE's own Lib folder", "BDS23", "lib\\Widgets", Verdict::kFolderRefused,
       {"BDS23"}, "lib\\Widgets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Verdict, target names and folder name are compared separately, so a failing row shows which
    // of the three went wrong under its trace name.
    const LibraryManifestCheck check = CheckLibraryManifest(c.ide_spec, c.folder_value);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(TargetNames(check.targets), c.targets);
    EXPECT_EQ(check.folder_name, c.folder_name);
  }
}

}  // namespace
}  // namespace format
