// The library-package job, run end to end on its own thread against packages built in memory.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/jobs/MainUnit.h"
#include "app/jobs/install_jobs.h"
#include "format/names.h"
#include "format/package_rules.h"
#include "host/files.h"
#include "host/helpers.h"
#include "host/process.h"
#include "tests/app/jobs/job_fixture.h"
#include "tests/app/jobs/setup_child_protocol.h"

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::WriteTextFile;

namespace app_test {
namespace {

using testing_support::ScopedRegistryKey;

// kIdeVersion as text, which makes the IDE specs read "D9" and "C9" on 64-bit builds and "D8" and
// "C8" on 32-bit ones.
const std::string kVersion = std::to_string(kIdeVersion);

std::string RootKey(const std::string& environment) {
  // For example, with kVersion "9" the key ends in "\<environment>\9.0".
  return "SOFTWARE\\Borland\\" + environment + "\\" + kVersion + ".0";
}

// 70,000 bytes of pattern data, compared whole after extraction, so the test sees a file much
// larger than the small ones arrive intact.
const std::string kUnitData = PatternText(70'000, 7);

// Both parts, with a P entry that the library job must leave alone.
std::vector<Entry> LibraryEntries() {
  // The C and S parts both land in the one product folder, and the P entry must not appear there.
  // unit.dcu is read-only with the January 1999 date, so the tests can check that attributes and
  // times carry over.
  return {FolderEntry("C"),
          FileEntry("C\\readme.txt", "read me\r\n"),
          FolderEntry("C\\lib"),
          FileEntry("C\\lib\\unit.dcu", kUnitData, true, kJanuary1999),
          FileEntry("P\\other.txt", "not for the library"),
          FolderEntry("S\\source"),
          FileEntry("S\\source\\unit.pas", "unit Unit1;\r\n")};
}

const std::vector<std::string> kLibraryTree = {"lib/", "lib/unit.dcu", "readme.txt", "source/",
                                               "source/unit.pas"};

std::vector<UiCall> LibrarySuccessCalls(const std::string& target) {
  // One busy-cursor pair for each part (C, then S), then the report naming the target, then End;
  // no callback.
  return {Busy(true), Busy(false), Busy(true), Busy(false), Message(kUnpackedTo + target), End()};
}

class LibraryJobTest : public JobTest {
 protected:
  // Runs the library job on the loaded package and waits for its thread to end.
  void RunJob() {
    // The job starts with the default SetupLaunch, that is, no parameters for a setup.
    StartJob(format::JobKind::kLibraryPackage);
    ASSERT_TRUE(WaitForJobThread());
  }
};

// The target is root\product when an environment matching the spec's letter and version is
// registered, and otherwise the temporary folder followed by the product name.
TEST_F(LibraryJobTest, ProductFolderLandsBelowTheEnvironmentOrTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::string ide_spec;
    std::string folder_name;
    const char* installed;  // the environment registered with a root folder
    bool below_root;        // else below the temporary folder
    std::string product;
  };
  // An empty IDE spec with an empty folder name falls back to "Vexilor" below the temporary
  // folder. A "C" spec with only the other environment registered also falls back, as does a
  // lower-case letter.
  const Case cases[] = {
      {"empty IDE spec", "", "", "Delphi", false, "Vexilor"},
      {"Delphi installed", "D" + kVersion, "Product", "Delphi", true, "Product"},
      {"C++Builder installed", "C" + kVersion, "Builder Product", "C++Builder", true,
       "Builder Product"},
      {"C++Builder asked, only Delphi installed", "C" + kVersion, "Orphan", "Delphi", false,
       "Orphan"},
      {"lower-case d is no environment", "d" + kVersion, "Lower", "Delphi", false, "Lower"},
      {"nested folder name", "D" + kVersion, "Vendor\\Product", "Delphi", true, "Vendor\\Product"},
  };
  // Each row gets a root folder of its own, so files from earlier rows cannot satisfy a later
  // row's checks.
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = temp_.Sub("ide-" + std::to_string(row++));
    ASSERT_TRUE(host::CreateFolderWithParents(root));
    // RootDir of the registered environment points at this row's root.
    ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey(c.installed));
    registered.SetString("", "RootDir", root);
    LoadPackage(ManifestText(c.ide_spec, c.folder_name), LibraryEntries());

    RunJob();

    // GetTempFolder is joined to the product name without a separator, so its result is taken to
    // end with one.
    const std::string target =
        c.below_root ? root + "\\" + c.product : host::GetTempFolder() + c.product;
    if (!c.below_root) {
      // Confirms that the fallback used the fixture's temporary folder and not the machine's.
      EXPECT_TRUE(SameFolder(host::GetTempFolder(), platform_temp()));
    }
    EXPECT_EQ(JobCalls(), LibrarySuccessCalls(target));
    EXPECT_EQ(app::TheJobValues().InstallTarget, target);
    EXPECT_EQ(TreeOf(target), kLibraryTree);
    EXPECT_EQ(ReadWholeFile(target + "\\lib\\unit.dcu"), kUnitData);
    EXPECT_EQ(ReadWholeFile(target + "\\source\\unit.pas"), "unit Unit1;\r\n");
    EXPECT_TRUE(IsReadOnly(target + "\\lib\\unit.dcu"));
    EXPECT_FALSE(IsReadOnly(target + "\\readme.txt"));
    EXPECT_EQ(testing_support::LastWriteLocalDosTime(target + "\\lib\\unit.dcu"), kJanuary1999);
    EXPECT_EQ(testing_support::LastWriteLocalDosTime(target + "\\readme.txt"), kMay2003);
    // No Setup.exe is extracted, so no setup process is recorded.
    EXPECT_FALSE(app::TheJobValues().SetupProcess.has_value());
    EXPECT_EQ(CallbacksCalled(), 0);
  }
}

// The entry "c\lower.txt" with a lower-case part letter still counts as the C part. With no S
// entries, both passes still run, which is why the expected calls hold two busy-cursor pairs.
TEST_F(LibraryJobTest, PackageWithoutSourcePartSucceedsWithTheFirstPart) {
  ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  registered.SetString("", "RootDir", temp_.path());
  LoadPackage(ManifestText("D" + kVersion, "Product"),
              {FileEntry("C\\readme.txt", "read me"), FileEntry("c\\lower.txt", "lower")});

  RunJob();

  // The registered root is temp_ itself, so the product folder is temp_\Product.
  const std::string target = temp_.Sub("Product");
  EXPECT_EQ(JobCalls(), LibrarySuccessCalls(target));
  EXPECT_EQ(TreeOf(target), (std::vector<std::string>{"lower.txt", "readme.txt"}));
  EXPECT_EQ(CallbacksCalled(), 0);
}

TEST_F(LibraryJobTest, ProductFolderIsClearedBeforeItIsFilled) {
  ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  registered.SetString("", "RootDir", temp_.Sub("ide"));
  const std::string target = temp_.Sub("ide\\Product");
  ASSERT_TRUE(host::CreateFolderWithParents(target + "\\old folder"));
  WriteTextFile(temp_.Sub("ide\\beside.txt"), "outside the product folder");
  WriteTextFile(target + "\\old.txt", "old");
  WriteTextFile(target + "\\old folder\\old.txt", "old");
  WriteTextFile(target + "\\.config", "names beginning with a dot stay");
  WriteTextFile(target + "\\readme.txt", "an old read-only copy");
  // Removing every permission makes the old readme.txt read-only; the job must still replace it.
  fs::permissions(host::NativePath(target + "\\readme.txt"), fs::perms::all,
                  fs::perm_options::remove);
  LoadPackage(ManifestText("D" + kVersion, "Product"), LibraryEntries());

  RunJob();

  EXPECT_EQ(JobCalls(), LibrarySuccessCalls(target));
  std::vector<std::string> expected = kLibraryTree;
  expected.insert(expected.begin(), ".config");
  EXPECT_EQ(TreeOf(target), expected);
  EXPECT_EQ(ReadWholeFile(target + "\\readme.txt"), "read me\r\n");
  // The new copy takes the entry's read-only bit, not the old file's.
  EXPECT_FALSE(IsReadOnly(target + "\\readme.txt"));
  // Clearing is limited to the product folder, so a file beside it in the root survives.
  EXPECT_EQ(ReadWholeFile(temp_.Sub("ide\\beside.txt")), "outside the product folder");
}

TEST_F(LibraryJobTest, FailedEntryReportsTheFailureAndLeavesTheWindowOpen) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<UiCall::Kind> call_kinds;  // the error's own message is the first message
    std::vector<std::string> tree;
  };
  using K = UiCall::Kind;
  // A failure in the C part stops the job before the S part: busy on, error message, busy off,
  // failure message. A failure in the S part follows a complete C pass, so the job makes one extra
  // busy-cursor pair first.
  const Case cases[] = {
      {"first part: file whose folder is missing",
       {FileEntry("C\\readme.txt", "read me"), FileEntry("C\\missing\\unit.dcu", "x"),
        FileEntry("C\\after.txt", "never written"), FileEntry("S\\unit.pas", "never written")},
       {K::kBusyCursor, K::kMessage, K::kBusyCursor, K::kMessage},
       {"readme.txt"}},
      {"second part: file where a folder is",
       {FileEntry("C\\readme.txt", "read me"), FolderEntry("S\\unit.pas"),
        FileEntry("S\\unit.pas", "cannot replace a folder")},
       {K::kBusyCursor, K::kBusyCursor, K::kBusyCursor, K::kMessage, K::kBusyCursor, K::kMessage},
       {"readme.txt", "unit.pas/"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = temp_.Sub("ide-" + std::to_string(row++));
    ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
    registered.SetString("", "RootDir", root);
    LoadPackage(ManifestText("D" + kVersion, "Product"), c.entries);
    // The callback count accumulates across rows, so each row checks only its own increase.
    const int callbacks_before = CallbacksCalled();

    RunJob();

    const std::vector<UiCall> calls = JobCalls();
    std::vector<K> kinds;
    for (const UiCall& call : calls) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, c.call_kinds);
    const std::vector<std::string> messages = JobMessages();
    ASSERT_EQ(messages.size(), 2u);
    // The error's own text is only required to be non-empty; the second message is fixed.
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(messages[1], kUnpackingFailed);
    EXPECT_EQ(TreeOf(root + "\\Product"), c.tree);
    EXPECT_EQ(CallbacksCalled(), callbacks_before + 1);
    // A failed job ends through the callback, not through End.
    EXPECT_TRUE(CallbackWasLastActOnJobThread());
  }
}

// Version parts that are not all digits ("X", "+", " 7") make the job end through the callback
// with no UI call at all, and the existing Product folder below the temporary folder keeps
// old.txt.
TEST_F(LibraryJobTest, NonDigitVersionEndsTheThreadBeforeAnythingIsDeleted) {
  const std::string kept = format::AddBackslash(platform_temp()) + "Product\\old.txt";
  ASSERT_TRUE(host::CreateFolderWithParents(format::AddBackslash(platform_temp()) + "Product"));
  WriteTextFile(kept, "old");
  for (const char* ide_spec : {"DX", "C+", "D 7"}) {
    SCOPED_TRACE(ide_spec);
    LoadPackage(ManifestText(ide_spec, "Product"), LibraryEntries());
    const int callbacks_before = CallbacksCalled();

    RunJob();

    EXPECT_EQ(JobCalls(), std::vector<UiCall>{});
    EXPECT_EQ(ReadWholeFile(kept), "old");
    EXPECT_EQ(TreeOf(format::AddBackslash(platform_temp()) + "Product"),
              std::vector<std::string>{"old.txt"});
    EXPECT_EQ(CallbacksCalled(), callbacks_before + 1);
    EXPECT_TRUE(CallbackWasLastActOnJobThread());
  }
}

TEST_F(LibraryJobTest, FolderNameLeavingTheRootOrNamingTheIdesOwnFailsBeforeAnythingIsDeleted) {
  const std::string root = temp_.Sub("ide");
  ASSERT_TRUE(host::CreateFolderWithParents(root + "\\x"));
  WriteTextFile(root + "\\root.txt", "root");
  WriteTextFile(root + "\\x\\inner.txt", "inner");
  WriteTextFile(temp_.Sub("outside.txt"), "outside");
  ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  registered.SetString("", "RootDir", root);
  // The names cover parent steps, absolute and drive paths, empty or blank components, a trailing
  // separator, a dots-only name, and names of the IDE's own folders in any case. Each is rejected
  // before anything is deleted, inside the root or outside it.
  for (const char* name : {".", "..", "x\\..", "x\\..\\..", "x/../..", "\\x", "/x", "c:\\x",
                           "x:", "x\\\\y", "x\\", "x\\ . \\y", "...", "Bin", "lib",
                           "SOURCE\\x"}) {
    SCOPED_TRACE(name);
    LoadPackage(ManifestText("D" + kVersion, name), LibraryEntries());
    const int callbacks_before = CallbacksCalled();

    RunJob();

    // The failure message alone, with no busy cursor, shows that the name was rejected before any
    // clearing or extraction.
    EXPECT_EQ(JobCalls(), std::vector<UiCall>{Message(kUnpackingFailed)});
    EXPECT_EQ(TreeOf(root), (std::vector<std::string>{"root.txt", "x/", "x/inner.txt"}));
    EXPECT_EQ(ReadWholeFile(temp_.Sub("outside.txt")), "outside");
    EXPECT_EQ(CallbacksCalled(), callbacks_before + 1);
    EXPECT_TRUE(CallbackWasLastActOnJobThread());
  }
}

// The library job starts Setup.exe in the target and ends the program without waiting for it,
// leaving the setup running.
TEST_F(LibraryJobTest, StartsTheExtractedSetupInTheTargetWithoutWaiting) {
  ScopedRegistryKey registered(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  registered.SetString("", "RootDir", temp_.Sub("ide"));
  const std::string target = temp_.Sub("ide\\Product");
  LoadPackage(ManifestText("D" + kVersion, "Product"), LibraryEntries());
  const std::string folder_before = host::GetCurrentFolder();
  // Holding messages stops the job at its report, which gives the test time to place Setup.exe
  // before the message is dismissed.
  ui_.HoldMessages(true);

  StartJob(format::JobKind::kLibraryPackage);
  ASSERT_TRUE(ui_.WaitForCalls(UiCall::Kind::kMessage, 1));
  // The job looks for its setup only after the report was dismissed.
  PlaceChildSetup(target);
  ui_.HoldMessages(false);
  ui_.DismissMessage();
  // This returns once End is recorded, while the child program is still waiting for its release
  // file.
  ASSERT_TRUE(WaitForJobThread());

  // The job has ended the program while its setup still runs: the child ends only after it is
  // released below.
  EXPECT_EQ(JobCalls(), LibrarySuccessCalls(target));
  EXPECT_EQ(CallbacksCalled(), 0);
  ASSERT_TRUE(app::TheJobValues().SetupProcess.has_value());
  ASSERT_TRUE(WaitForFile(target + "\\" + kStartedFile));
  EXPECT_TRUE(host::IsProcessRunning(app::TheJobValues().SetupProcess));
  // The started file holds the child's working folder, so matching the target shows the setup was
  // started there. The test's own current folder is unchanged.
  EXPECT_TRUE(SameFolder(ReadWholeFile(target + "\\" + kStartedFile), target));
  EXPECT_EQ(host::GetCurrentFolder(), folder_before);

  WriteTextFile(target + "\\" + kReleaseFile, "");
  // Spins without sleeping until the child exits or 60 seconds pass.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (host::IsProcessRunning(app::TheJobValues().SetupProcess) && std::chrono::steady_clock::now() < give_up) {
  }
  EXPECT_FALSE(host::IsProcessRunning(app::TheJobValues().SetupProcess));
  // The folder is removed with retries because the ended child's folder can stay in use for a
  // moment.
  EXPECT_TRUE(RemoveFolderOnceReleased(target));
}

std::string BdsKey(int version) {
  // For example, version 35 gives a key ending in "\BDS\35.0".
  return "SOFTWARE\\Embarcadero\\BDS\\" + std::to_string(version) + ".0";
}

const std::string kBds = std::to_string(kBdsVersion);
// One above kBds, for example "35" and "36" on 64-bit builds, so one version can be registered
// while the other is not.
const std::string kOtherBds = std::to_string(kOtherBdsVersion);

// Where an IDE of a row is registered: the root folder `ide` (a folder of the row's own) under
// `key` in `root`.
struct Registration {
  // Which registry hive holds the key: local machine or current user.
  host::RegistryRoot root;
  std::string key;
  // A subfolder of the row folder, written as RootDir.
  std::string ide;
};

// The job's calls for filling `folders` in turn and reporting them.
std::vector<UiCall> ListSuccessCalls(const std::vector<std::string>& folders) {
  // Each folder adds two busy-cursor pairs, one per part. A single report then lists every folder
  // after kUnpackedTo, separated by "\r", and End follows. For example, folders a and b give eight
  // busy calls, then "All files are unpacked to:\ra\rb". Because kUnpackedTo already ends with
  // "\r", the first folder needs no separator.
  std::vector<UiCall> calls;
  std::string report = kUnpackedTo;
  for (size_t i = 0; i < folders.size(); ++i) {
    calls.insert(calls.end(), {Busy(true), Busy(false), Busy(true), Busy(false)});
    report += (i == 0 ? "" : "\r") + folders[i];
  }
  calls.insert(calls.end(), {Message(report), End()});
  return calls;
}

TEST_F(LibraryJobTest, EveryListedTargetThatIsInstalledIsFilledInTheListsOrderAndReported) {
  // product_of maps this marker to the temporary folder's Product folder.
  constexpr char kTemporary[] = "";  // the temporary folder, in place of an IDE's root
  const auto machine = host::RegistryRoot::kLocalMachine;
  const auto user = host::RegistryRoot::kCurrentUser;
  struct Case {
    const char* name;
    std::string ide_spec;
    std::vector<Registration> registered;
    std::vector<std::string> filled;     // the IDEs whose product folder is filled, in order
    std::vector<std::string> untouched;  // IDEs whose product folder stays as it was
  };
  // The spec is a comma-separated list, and spaces around a comma are allowed. A registration
  // under the current user counts, and a root shared by two targets or a target listed twice is
  // filled and reported only once. With nothing installed, the job fills the temporary folder's
  // Product folder once.
  const Case cases[] = {
      {"Delphi and a BDS version",
       "D" + kVersion + ",BDS" + kBds,
       {{machine, RootKey("Delphi"), "delphi"}, {machine, BdsKey(kBdsVersion), "bds"}},
       {"delphi", "bds"},
       {}},
      {"a target that is not installed is passed over",
       "D" + kVersion + ",BDS" + kOtherBds + ",BDS" + kBds,
       {{machine, RootKey("Delphi"), "delphi"}, {machine, BdsKey(kBdsVersion), "bds"}},
       {"delphi", "bds"},
       {"other"}},
      {"the list's order decides which folder is first",
       "BDS" + kBds + " , D" + kVersion,
       {{machine, RootKey("Delphi"), "delphi"}, {machine, BdsKey(kBdsVersion), "bds"}},
       {"bds", "delphi"},
       {}},
      {"a BDS version installed for one user",
       "BDS" + kOtherBds + ",BDS" + kBds,
       {{user, BdsKey(kBdsVersion), "bds"}},
       {"bds"},
       {"other"}},
      {"an installed IDE that is not listed is left alone",
       "D" + kVersion,
       {{machine, RootKey("Delphi"), "delphi"}, {machine, BdsKey(kBdsVersion), "bds"}},
       {"delphi"},
       {"bds"}},
      {"two targets with one root folder: filled and reported once",
       "D" + kVersion + ",BDS" + kBds,
       {{machine, RootKey("Delphi"), "shared"}, {machine, BdsKey(kBdsVersion), "shared"}},
       {"shared"},
       {}},
      {"a target listed twice: filled and reported once",
       "BDS" + kBds + ",BDS" + kBds,
       {{machine, BdsKey(kBdsVersion), "bds"}},
       {"bds"},
       {}},
      {"none installed: once below the temporary folder",
       "BDS" + kOtherBds + ",BDS" + kBds,
       {},
       {kTemporary},
       {"bds", "other"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row_folder = temp_.Sub("row-" + std::to_string(row++));
    const auto product_of = [&](const std::string& ide) {
      return ide == kTemporary ? host::GetTempFolder() + "Product"
                               : row_folder + "\\" + ide + "\\Product";
    };
    // Every candidate product folder starts with stale.txt: filled folders must lose it when they
    // are cleared, and untouched ones must keep it.
    for (const char* ide : {"delphi", "bds", "other", "shared"}) {
      ASSERT_TRUE(host::CreateFolderWithParents(product_of(ide)));
      WriteTextFile(product_of(ide) + "\\stale.txt", "from an older version");
    }
    // The keys live in this vector until the end of the iteration, so all registrations of the row
    // exist while the job runs.
    std::vector<std::unique_ptr<ScopedRegistryKey>> keys;
    for (const Registration& registration : c.registered) {
      keys.push_back(std::make_unique<ScopedRegistryKey>(registration.root, registration.key));
      keys.back()->SetString("", "RootDir", row_folder + "\\" + registration.ide);
    }
    LoadPackage(ManifestText(c.ide_spec, "Product"), LibraryEntries());

    RunJob();

    std::vector<std::string> filled;
    for (const std::string& ide : c.filled) filled.push_back(product_of(ide));
    EXPECT_EQ(JobCalls(), ListSuccessCalls(filled));
    // The first folder filled, in list order, becomes InstallTarget.
    EXPECT_EQ(app::TheJobValues().InstallTarget, filled.front());
    for (const std::string& folder : filled) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(TreeOf(folder), kLibraryTree);
      EXPECT_EQ(ReadWholeFile(folder + "\\lib\\unit.dcu"), kUnitData);
      EXPECT_EQ(ReadWholeFile(folder + "\\readme.txt"), "read me\r\n");
      EXPECT_EQ(ReadWholeFile(folder + "\\source\\unit.pas"), "unit Unit1;\r\n");
      EXPECT_TRUE(IsReadOnly(folder + "\\lib\\unit.dcu"));
      EXPECT_EQ(testing_support::LastWriteLocalDosTime(folder + "\\lib\\unit.dcu"), kJanuary1999);
    }
    for (const std::string& ide : c.untouched) {
      SCOPED_TRACE(ide);
      EXPECT_EQ(TreeOf(product_of(ide)), std::vector<std::string>{"stale.txt"});
    }
    EXPECT_FALSE(app::TheJobValues().SetupProcess.has_value());
    EXPECT_EQ(CallbacksCalled(), 0);
    // The temporary fallback folder is shared by every row, unlike the row folders, so it is
    // removed after each row.
    ASSERT_TRUE(RemoveFolderOnceReleased(product_of(kTemporary)));
  }
}

// BDS, the second target, fails, so the first target is complete and the third keeps its old
// contents.
TEST_F(LibraryJobTest, AFolderThatFailsEndsTheJobThereAndLeavesTheFoldersAfterIt) {
  const std::string delphi = temp_.Sub("delphi");
  const std::string bds = temp_.Sub("bds");
  const std::string other = temp_.Sub("other");
  ScopedRegistryKey delphi_key(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  delphi_key.SetString("", "RootDir", delphi);
  ScopedRegistryKey bds_key(host::RegistryRoot::kLocalMachine, BdsKey(kBdsVersion));
  bds_key.SetString("", "RootDir", bds);
  ScopedRegistryKey other_key(host::RegistryRoot::kLocalMachine, BdsKey(kOtherBdsVersion));
  other_key.SetString("", "RootDir", other);
  // Where the package has its file readme.txt, a folder that clearing leaves: it holds a name
  // beginning with a dot.
  ASSERT_TRUE(host::CreateFolderWithParents(bds + "\\Product\\readme.txt"));
  WriteTextFile(bds + "\\Product\\readme.txt\\.keep", "kept");
  ASSERT_TRUE(host::CreateFolderWithParents(other + "\\Product"));
  WriteTextFile(other + "\\Product\\stale.txt", "from an older version");
  LoadPackage(ManifestText("D" + kVersion + ",BDS" + kBds + ",BDS" + kOtherBds, "Product"),
              LibraryEntries());

  RunJob();

  const std::vector<std::string> messages = JobMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(messages[1], kUnpackingFailed);
  EXPECT_EQ(TreeOf(delphi + "\\Product"), kLibraryTree);
  // readme.txt is the first file entry, so the failure happens before anything else is written in
  // that folder.
  EXPECT_EQ(TreeOf(bds + "\\Product"),
            (std::vector<std::string>{"readme.txt/", "readme.txt/.keep"}));
  EXPECT_EQ(TreeOf(other + "\\Product"), std::vector<std::string>{"stale.txt"});
  EXPECT_EQ(CallbacksCalled(), 1);
  EXPECT_TRUE(CallbackWasLastActOnJobThread());
}

// Both folders get Setup.exe, but only the first folder in list order, here the BDS one, starts a
// setup.
TEST_F(LibraryJobTest, StartsTheSetupOnceFromTheFirstFolder) {
  ScopedRegistryKey delphi_key(host::RegistryRoot::kLocalMachine, RootKey("Delphi"));
  delphi_key.SetString("", "RootDir", temp_.Sub("delphi"));
  // BDS is registered under the current user, while the other environment is under the local
  // machine.
  ScopedRegistryKey bds_key(host::RegistryRoot::kCurrentUser, BdsKey(kBdsVersion));
  bds_key.SetString("", "RootDir", temp_.Sub("bds"));
  const std::string first = temp_.Sub("bds\\Product");
  const std::string second = temp_.Sub("delphi\\Product");
  LoadPackage(ManifestText("BDS" + kBds + ",D" + kVersion, "Product"), LibraryEntries());
  ui_.HoldMessages(true);

  StartJob(format::JobKind::kLibraryPackage);
  ASSERT_TRUE(ui_.WaitForCalls(UiCall::Kind::kMessage, 1));
  PlaceChildSetup(first);
  PlaceChildSetup(second);
  ui_.HoldMessages(false);
  ui_.DismissMessage();
  ASSERT_TRUE(WaitForJobThread());

  EXPECT_EQ(JobCalls(), ListSuccessCalls({first, second}));
  ASSERT_TRUE(app::TheJobValues().SetupProcess.has_value());
  ASSERT_TRUE(WaitForFile(first + "\\" + kStartedFile));
  EXPECT_TRUE(SameFolder(ReadWholeFile(first + "\\" + kStartedFile), first));
  WriteTextFile(first + "\\" + kReleaseFile, "");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (host::IsProcessRunning(app::TheJobValues().SetupProcess) && std::chrono::steady_clock::now() < give_up) {
  }
  EXPECT_FALSE(host::IsProcessRunning(app::TheJobValues().SetupProcess));
  // The one setup started has run its course; none was started in the second folder.
  EXPECT_FALSE(host::FileExists(second + "\\" + kStartedFile));
  EXPECT_TRUE(RemoveFolderOnceReleased(first));
}

// Both checks reject empty, blank, dots-only, parent-stepping, absolute, drive-qualified and
// colon-bearing names, and names with empty or blank components or a trailing separator. Both
// separators are accepted between components.
TEST(FolderNameTest, OnlyPlainRelativeNamesOfTheProductsOwnPass) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"Vexilor", true},   {"Vendor\\Product", true}, {"Vendor/Product", true},
      {"a.b", true},       {"..a", true},             {"My Library 2", true},
      {"", false},         {".", false},              {"..", false},
      {"...", false},      {" ", false},              {" . ", false},
      {"x\\..", false},    {"x\\..\\..", false},      {"x/../..", false},
      {"\\x", false},      {"/x", false},             {"\\\\server\\share", false},
      {"c:\\x", false},    {"c:x", false},            {"x:", false},
      {"x\\y:z", false},   {"x\\\\y", false},         {"x//y", false},
      {"x\\", false},      {"x\\ . \\y", false},      {"x\\\t\\y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::IsPlainRelativeFolderName(c.name), c.plain);
    // For every name in the table, the two checks agree.
    EXPECT_EQ(format::IsProductFolderName(c.name), c.plain);
  }
  // Plain, but the IDE's own: the job would clear the IDE's files.
  for (const char* name : {"Bin", "bin", "LIB", "Lib\\Acme", "Source/Vcl", "Rave5", "ObjRepos"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(format::IsPlainRelativeFolderName(name));
    // These names pass the plain-name check but fail the product check.
    EXPECT_FALSE(format::IsProductFolderName(name));
  }
}

}  // namespace
}  // namespace app_test
