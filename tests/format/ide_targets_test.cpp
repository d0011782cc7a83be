// The S value read as the installer's library job reads it and as setup-pack judges it, and the
// registry key each target is looked up under.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/ide_targets.h"
#include "format/package_rules.h"

namespace format {
namespace {

// A target as "environment/version", so that a row can write a whole list on one line.
std::vector<std::string> Spelled(const std::vector<IdeTarget>& targets) {
  std::vector<std::string> spelled;
  if (targets.empty()) return {"none"};
  for (const IdeTarget& target : targets) {
    spelled.push_back(std::string(target.environment) + "/" + std::to_string(target.version));
  }
  return spelled;
}

TEST(IdeTargetsTest, KeysFollowTheCompanyThatRegisteredEachVersion) {
  struct Case {
    const char* environment;
    int32_t version;
    const char* key;
    bool per_user;
  };
  const Case cases[] = {
      {"Delphi", 7, "SOFTWARE\\Borland\\Delphi\\7.0", false},
      {"C++Builder", 6, "SOFTWARE\\Borland\\C++Builder\\6.0", false},
      {"delphi", 5, "SOFTWARE\\Borland\\delphi\\5.0", false},
      {"", 0, "SOFTWARE\\Borland\\\\0.0", false},
      {"BDS", 3, "SOFTWARE\\Borland\\BDS\\3.0", true},
      {"BDS", 5, "SOFTWARE\\Borland\\BDS\\5.0", true},
      {"BDS", 6, "SOFTWARE\\CodeGear\\BDS\\6.0", true},
      {"BDS", 7, "SOFTWARE\\CodeGear\\BDS\\7.0", true},
      {"BDS", 8, "SOFTWARE\\Embarcadero\\BDS\\8.0", true},
      {"BDS", 23, "SOFTWARE\\Embarcadero\\BDS\\23.0", true},
      {"BDS", 37, "SOFTWARE\\Embarcadero\\BDS\\37.0", true},
      {"bds", 22, "SOFTWARE\\Embarcadero\\bds\\22.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " " + std::to_string(c.version));
    EXPECT_EQ(IdeKeyPath(c.environment, c.version), c.key);
    EXPECT_EQ(MayBeInstalledPerUser(c.environment), c.per_user);
  }
}

TEST(IdeTargetsTest, ListsAndOldValuesReadAsTheLibraryJobReadsThem) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<std::string> targets;  // LibraryTargetsOf, spelled
    bool is_list;                       // ParseIdeTargetList takes it
  };
  const std::vector<Case> cases = {
      // Every value setup-pack accepted before lists existed reads as it always has.
      {"Delphi 7", "D7", {"Delphi/7"}, true},
      {"C++Builder 6", "C6", {"C++Builder/6"}, true},
      {"Delphi 0", "D0", {"Delphi/0"}, true},
      {"BDS 3, the first", "BDS3", {"BDS/3"}, true},
      {"BDS 37, the last", "BDS37", {"BDS/37"}, true},
      {"a list in order", "D7,BDS22,BDS23", {"Delphi/7", "BDS/22", "BDS/23"}, true},
      {"blanks around the items", "C6 ,\tBDS6 , D5", {"C++Builder/6", "BDS/6", "Delphi/5"},
       true},
      {"a target twice stays twice", "BDS23,BDS23", {"BDS/23", "BDS/23"}, true},
      // Values that are no list: read by their first two characters, as always.
      {"empty: no environment, version 0", "", {"/0"}, false},
      {"lower-case d names no environment", "d7", {"/7"}, false},
      {"more after the digit", "D7 Enterprise", {"Delphi/7"}, false},
      {"two digits are D1 and more", "D10", {"Delphi/1"}, false},
      {"a list with an empty item is read as D7", "D7,,BDS23", {"Delphi/7"}, false},
      {"a list ending in a comma", "C5,", {"C++Builder/5"}, false},
      {"another letter with a digit", "X5", {"/5"}, false},
      // And those whose second character is no digit end the job.
      {"no digit", "DX", {"none"}, false},
      {"blank before the digit", "D 7", {"none"}, false},
      {"BDS below the range", "BDS2", {"none"}, false},
      {"BDS above the range", "BDS38", {"none"}, false},
      {"BDS with a leading zero", "BDS07", {"none"}, false},
      {"BDS without a version", "BDS", {"none"}, false},
      {"BDS in lower case", "bds23", {"none"}, false},
      {"a list with one bad item", "BDS23,BDS99", {"none"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Spelled(LibraryTargetsOf(c.value)), c.targets);
    EXPECT_EQ(!ParseIdeTargetList(c.value).empty(), c.is_list);
  }
}

TEST(IdeTargetsTest, SetupPackPassesOnlyListsOfDistinctTargets) {
  struct Case {
    const char* value;
    std::optional<std::string> problem;  // a fragment of it
  };
  const Case cases[] = {
      {"D7", std::nullopt},
      {"C1", std::nullopt},
      {"BDS23", std::nullopt},
      {"D7,BDS6,BDS23", std::nullopt},
      {"D7, BDS23", std::nullopt},
      {"", "the manifest has no S value"},
      {"D7,BDS22,D7", "the manifest's S value \"D7,BDS22,D7\" names D7 twice"},
      {"D7 Enterprise", "the manifest's S value \"D7 Enterprise\" is not a list of targets"},
      {"D7,", "is not a list of targets"},
      {"BDS2", "is not a list of targets"},
      {"BDS38", "is not a list of targets"},
      {"d7", "is not a list of targets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::string> problem = IdeSpecProblem(c.value);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << problem.value_or("");
    if (problem) {
      EXPECT_NE(problem->find(*c.problem), std::string::npos) << *problem;
    }
  }
  // The installer reads 100 characters of a value: a longer list would lose its end there, and
  // could even read as a shorter list ("...,BDS3" of "...,BDS30").
  std::string long_list = "D1";
  for (int32_t version = kFirstBdsVersion; long_list.size() <= kMaxManifestValueLength;
       ++version) {
    long_list += ",BDS" + std::to_string(version);
  }
  ASSERT_FALSE(ParseIdeTargetList(long_list).empty());
  const std::optional<std::string> problem = IdeSpecProblem(long_list);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("the installer reads 100 and would miss the rest"), std::string::npos)
      << *problem;
}

TEST(IdeTargetsTest, SaysWhereEachTargetIsLookedUpAndNamesItAsTheValueDoes) {
  EXPECT_EQ(TargetName(IdeTarget{kDelphiEnvironment, 7}), "D7");
  EXPECT_EQ(TargetName(IdeTarget{kCppBuilderEnvironment, 6}), "C6");
  EXPECT_EQ(TargetName(IdeTarget{kBdsEnvironment, 23}), "BDS23");
  EXPECT_EQ(DescribeRootFolderLookup(IdeTarget{kDelphiEnvironment, 7}),
            "RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Delphi\\7.0 (32-bit view)");
  EXPECT_EQ(DescribeRootFolderLookup(IdeTarget{kBdsEnvironment, 6}),
            "RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\CodeGear\\BDS\\6.0 (32-bit view), else of "
            "HKEY_CURRENT_USER\\SOFTWARE\\CodeGear\\BDS\\6.0");
}

}  // namespace
}  // namespace format
