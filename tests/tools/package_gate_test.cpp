// create, build and embed write only what verify would pass, and say every problem of a package
// in one run; a wrong key is caught; --target and --folder write the manifest that the
// installer's own reader reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "format/package_rules.h"
#include "host/files.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/pack_fixture.h"
#include "tools/setup-pack/image/package_image.h"

namespace pack_testing {
namespace {

// Every entry built by File carries this one value in its modified field; Folder leaves modified
// at its default.
const uint32_t kDate = DosDateTime(2011, 3, 4, 5, 6, 8);

// A folder entry sets only the name and the folder flag, with no data and no stamp.
PackageEntry Folder(const std::string& name) {
  PackageEntry entry;
  entry.name = name;
  entry.folder = true;
  return entry;
}

// A file entry whose contents are `data`, stamped with kDate.
PackageEntry File(const std::string& name, const std::string& data) {
  PackageEntry entry;
  entry.name = name;
  entry.data = data;
  entry.modified = kDate;
  return entry;
}


// A library tree: part C with one unit, and an id.txt at the top holding `manifest`. The library
// cases therefore differ only in the manifest text they pass.
std::vector<PackageEntry> Library(const std::string& manifest) {
  return {Folder("C"), File("C\\unit.dcu", "unit"), File("id.txt", manifest)};
}

// An application tree: part P with a Setup.exe made by ProgramBytes(200) and a readme, and no
// id.txt.
std::vector<PackageEntry> Application() {
  return {Folder("P"), File("P\\Setup.exe", ProgramBytes(200)), File("P\\readme.txt", "read me")};
}

// What the installer's manifest read gives for the archive of a built installer or raw archive.
format::ManifestValues ManifestAsTheInstallerReadsIt(const std::string& native_path,
                                                      uint32_t key) {
  // The image may be a built installer or a raw archive; archive() gives the archive bytes that
  // are read below.
  const setup_pack::PackageImage image = setup_pack::PackageImage::Load(native_path);
  // Both fields of the process-wide manifest are cleared first, so a value left from an earlier
  // read in this process cannot pass for this archive's.
  archive::TheManifest().ManifestIdeSpec.clear();
  archive::TheManifest().ManifestFolderName.clear();
  // The reader is pointed at the image's bytes, with the given key and the installer's block
  // stream length, before the manifest is read the installer's way.
  archive::SetArchiveMemory(image.archive(), static_cast<int32_t>(image.archive_size()));
  archive::SetArchiveKey(key);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  archive::ReadManifest();
  // The reader is detached from the image's memory before `image` is destroyed at return.
  archive::SetArchiveMemory(nullptr, 0);
  return {archive::TheManifest().ManifestIdeSpec, archive::TheManifest().ManifestFolderName};
}

// This fixture adds only ExpectAll; Pack, Path, WriteTree, TestImagePath and temp_ come from
// PackToolTest.
class PackageGateTest : public PackToolTest {
 protected:
  // Every fragment is in `text`.
  static void ExpectAll(const std::string& text, const std::vector<std::string>& fragments) {
    // Each missing fragment fails on its own and prints the whole text, so one run reports every
    // absent message.
    for (const std::string& fragment : fragments) {
      EXPECT_NE(text.find(fragment), std::string::npos) << "missing: " << fragment << "\n" << text;
    }
  }
};

// For each case, build with the case's job must exit 2, write no installer, name every expected
// problem and say that nothing was written. create has no job, so it must refuse only where
// create_refuses says, and it writes the .pak only when it accepts.
TEST_F(PackageGateTest, BuildAndCreateRefuseWhatVerifyRefusesAndSayEveryProblem) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> tree;
    std::string job;
    std::vector<std::string> problems;  // fragments, each on its own line of the message
    bool create_refuses;                // create, which knows no job, refuses it too
    bool posix_only = false;
  };
  std::vector<PackageEntry> application_with_id = Application();
  application_with_id.push_back(File("id.txt", ManifestText("D7", "Widgets")));
  // An application folder whose only fault is its missing P\Setup.exe.
  std::vector<PackageEntry> setup_missing = {Folder("P"), File("P\\readme.txt", "read me")};
  // The job-mismatch rows set create_refuses to false, because create checks no job. The
  // several-problems row expects its S, D and Setup.exe fragments all in one message.
  const std::vector<Case> cases = {
      {"D names the IDE's Bin", Library(ManifestText("D7", "Bin")), "library",
       {"the manifest's D value \"Bin\" begins with the IDE's own folder Bin"}, true},
      {"D names the IDE's lib, in lower case", Library(ManifestText("D7", "lib")), "library",
       {"the manifest's D value \"lib\" begins with the IDE's own folder Lib"}, true},
      {"D lies below the IDE's SOURCE", Library(ManifestText("C6", "SOURCE\\Acme")), "library",
       {"begins with the IDE's own folder Source"}, true},
      {"S value one column too far left", Library("S IDE:        D7\r\n"), "library",
       {"the manifest's S value \"7\" is not a list of targets (D or C and a digit, or BDS and a "
        "version from 3 to 37, separated by commas)"},
       true},
      {"S value after a tab", Library("S\tD7\r\n"), "library",
       {"the manifest has no S value"}, true},
      {"S line after a byte order mark", Library("\xEF\xBB\xBFS IDE:         D7\r\n"), "library",
       {"the manifest has no S value"}, true},
      {"an application job for a library folder", Library(ManifestText("D7", "Widgets")),
       "application",
       {"has no P\\Setup.exe (its parts C and S are a library's: --job library)"}, false},
      {"a library job for an application folder", Application(), "library",
       {"the library job installs the parts C and S, and the package has neither (its part P is "
        "an application's: --job application)"},
       false},
      {"an application folder without its Setup.exe", setup_missing, "application",
       {"the application job unpacks the part P and runs its Setup.exe, and the package has no "
        "P\\Setup.exe"},
       false},
      {"an empty folder", {}, "library", {"the package holds no entries"}, true},
      {"several problems at once", Library(ManifestText("DX", "Bin")), "application",
       {"the manifest's S value \"DX\"", "the manifest's D value \"Bin\"", "has no P\\Setup.exe"},
       true},
      {"several names Windows cannot take, each by name",
       {Folder("C"), File("C\\a<b.txt", "x"), File("C\\CON.txt", "x"), File("C\\late.", "x"),
        File("C\\fine.txt", "x")},
       "library",
       {"a<b.txt\": the name holds the character '<'", "CON.txt\": the name holds the component "
        "\"CON.txt\" (a device name on Windows)", "late.\": the name holds the component"},
       true, true},
  };
  // row names each case's tree and output, so no two cases share a folder. The skip comes before
  // row++, so only the cases that run are numbered.
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows cases with names such as "a<b.txt" and "CON.txt" are skipped on Windows, because
    // WriteTree would have to create those files there.
    if (c.posix_only && testing_support::IsWindows()) continue;
    const std::string tree = "tree-" + std::to_string(row++);
    host::CreateFolderWithParents(temp_.Sub(tree));
    WriteTree(temp_.Sub(tree), c.tree);
    // The output path does not exist beforehand, so the FileExists check below shows that build
    // wrote nothing.
    const std::string out = tree + ".exe";

    const ProgramResult build =
        Pack({"build", "--job", c.job, TestImagePath(), Path(tree), Path(out)});
    EXPECT_EQ(build.exit_code, 2) << build.out << build.err;
    EXPECT_FALSE(host::FileExists(temp_.Sub(out))) << "an installer was written";
    ExpectAll(build.err, c.problems);
    // Besides naming the problems, the message must also state that no output was made.
    EXPECT_NE(build.err.find("nothing was written"), std::string::npos) << build.err;

    // create gets no --job, so only job-independent problems can make it refuse.
    const ProgramResult create = Pack({"create", Path(tree), Path(tree + ".pak")});
    EXPECT_EQ(create.exit_code, c.create_refuses ? 2 : 0) << create.err;
    // The .pak exists exactly when create accepted.
    EXPECT_EQ(host::FileExists(temp_.Sub(tree + ".pak")), !c.create_refuses);
  }
}

// Archives made with --key 7 must be reported as having a probably wrong key by verify and embed
// run without that key. The library case is caught through id.txt and the application case through
// Setup.exe. With --key 7 both commands pass, and the installer that embed writes then verifies
// with no --key.
TEST_F(PackageGateTest, AWrongKeyIsCaughtByEmbedAndVerify) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> tree;
    std::string job;
    // The exact text expected after "problem: " in verify's output and also inside embed's error
    // output.
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"library package: its manifest", Library(ManifestText("D7", "Widgets")), "library",
       "id.txt does not read as text under the key 0x5EC7A11E: the key is probably wrong (give "
       "the key the archive was made with: --key)"},
      {"application package: its setup program", Application(), "application",
       "entry index 1 (P\\Setup.exe) does not read as a Windows program under the key "
       "0x5EC7A11E: the key is probably wrong (give the key the archive was made with: --key)"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "keyed-" + std::to_string(row++);
    WriteTree(temp_.Sub(name), c.tree);
    // The case is stopped here if create fails, since everything after it reads this .pak.
    ASSERT_EQ(Pack({"create", "--key", "7", Path(name), Path(name + ".pak")}).exit_code, 0);

    const ProgramResult verify = Pack({"verify", Path(name + ".pak")});
    // verify reports the problem with exit code 1 on stdout, while embed refuses with exit code 2
    // on stderr.
    EXPECT_EQ(verify.exit_code, 1) << verify.out;
    EXPECT_NE(verify.out.find("problem: " + c.problem), std::string::npos) << verify.out;

    const ProgramResult embed =
        Pack({"embed", "--job", c.job, TestImagePath(), Path(name + ".pak"), Path(name + ".exe")});
    EXPECT_EQ(embed.exit_code, 2) << embed.out;
    EXPECT_NE(embed.err.find(c.problem), std::string::npos) << embed.err;
    EXPECT_FALSE(host::FileExists(temp_.Sub(name + ".exe")));

    // With the key it was made with, the same archive passes.
    EXPECT_EQ(Pack({"verify", "--key", "7", Path(name + ".pak")}).exit_code, 0);
    const ProgramResult keyed = Pack({"embed", "--key", "7", "--job", c.job, TestImagePath(),
                                      Path(name + ".pak"), Path(name + ".exe")});
    EXPECT_EQ(keyed.exit_code, 0) << keyed.err;
    // The installer written with the right key verifies without any --key.
    EXPECT_EQ(Pack({"verify", Path(name + ".exe")}).exit_code, 0);
  }
}

TEST_F(PackageGateTest, TargetAndFolderWriteTheManifestTheInstallerReads) {
  // Parts C and S with no id.txt, so build must write the manifest from --target and --folder
  // alone.
  const std::vector<PackageEntry> parts = {Folder("C"), File("C\\grid.dcu", "grid"), Folder("S"),
                                           File("S\\grid.pas", "unit Grid;")};
  WriteTree(temp_.Sub("bare"), parts);

  const ProgramResult build = Pack({"build", "--job", "library", "--target", "D7", "--folder",
                                    "Quantix Grid", TestImagePath(), Path("bare"),
                                    Path("bare.exe")});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  // A successful build must also print no warning.
  EXPECT_EQ(build.err.find("warning"), std::string::npos) << build.err;
  // The manifest is read back with the default key, since this build was given no --key.
  const format::ManifestValues built =
      ManifestAsTheInstallerReadsIt(Path("bare.exe"), archive::kDefaultArchiveKey);
  EXPECT_EQ(built.ide_spec, std::optional<std::string>("D7"));
  EXPECT_EQ(built.folder_name, std::optional<std::string>("Quantix Grid"));
  const ProgramResult list = Pack({"list", Path("bare.exe")});
  // The match requires id.txt at the start of a line followed by a tab, so it matches the entry
  // and not a mention inside other text.
  EXPECT_NE(list.out.find("\nid.txt\t"), std::string::npos) << list.out;

  ASSERT_EQ(Pack({"create", "--key", "0x1234", "--target", "C6", Path("bare"), Path("bare.pak")})
                .exit_code,
            0);
  // The archive is read with the same key that create was given.
  const format::ManifestValues created = ManifestAsTheInstallerReadsIt(Path("bare.pak"), 0x1234);
  EXPECT_EQ(created.ide_spec, std::optional<std::string>("C6"));
  // With no --folder, the folder name reads back as a present but empty string, not as an absent
  // value.
  EXPECT_EQ(created.folder_name, std::optional<std::string>(""));
  // The same folder gives the same bytes.
  ASSERT_EQ(Pack({"create", "--key", "0x1234", "--target", "C6", Path("bare"), Path("again.pak")})
                .exit_code,
            0);
  // Two create runs on the same folder with the same options must produce identical bytes.
  EXPECT_TRUE(ReadBytes(temp_.Sub("bare.pak")) == ReadBytes(temp_.Sub("again.pak")));

  // A folder with its own id.txt: the options must say what it says.
  std::vector<PackageEntry> own = parts;
  // This id.txt says S = D7 and D = Quantix Grid; each option given must agree with it.
  own.push_back(File("id.txt", ManifestText("D7", "Quantix Grid")));
  WriteTree(temp_.Sub("own"), own);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int exit_code;
    std::string message;
  };
  // "agreeing" repeats the id.txt's values and passes. Each of the other rows changes one option,
  // or gives a value the manifest rules refuse, and build exits 2.
  const std::vector<Case> cases = {
      {"agreeing", {"--target", "D7", "--folder", "Quantix Grid"}, 0, ""},
      {"another target", {"--target", "D6"}, 2,
       "the folder's id.txt says S = \"D7\", but --target says \"D6\""},
      {"another folder", {"--folder", "Grid"}, 2,
       "the folder's id.txt says D = \"Quantix Grid\", but --folder says \"Grid\""},
      {"a target no IDE has", {"--target", "D77"}, 2,
       "--target: the manifest's S value \"D77\" is not a list of targets"},
      {"the IDE's own folder", {"--folder", "Bin"}, 2,
       "--folder: the manifest's D value \"Bin\" begins with the IDE's own folder Bin"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are the command and job, then the case's options, then the image, the folder
    // and the output.
    std::vector<std::string> arguments = {"build", "--job", "library"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const std::string out = "own-" + std::to_string(row++) + ".exe";
    arguments.insert(arguments.end(), {TestImagePath(), Path("own"), Path(out)});
    const ProgramResult result = Pack(arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    // For the agreeing row the message is empty, and find("") returns 0, so this check always
    // holds for that row.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The installer is written exactly when build exits 0.
    EXPECT_EQ(host::FileExists(temp_.Sub(out)), c.exit_code == 0);
  }
}

TEST_F(PackageGateTest, ATargetListIsWrittenAndListAndVerifyShowWhereEachTargetIsLookedUp) {
  WriteTree(temp_.Sub("bare"), {Folder("C"), File("C\\grid.dcu", "grid")});
  // Three targets are given in one --target value, separated by commas.
  const ProgramResult build =
      Pack({"build", "--job", "library", "--target", "D7,BDS6,BDS23", "--folder", "Quantix Grid",
            TestImagePath(), Path("bare"), Path("targets.exe")});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  // The whole list is stored as it was given, in the same order.
  EXPECT_EQ(ManifestAsTheInstallerReadsIt(Path("targets.exe"), archive::kDefaultArchiveKey).ide_spec,
            std::optional<std::string>("D7,BDS6,BDS23"));
  // The lines that list and verify must print, one per target, in this order.
  const std::vector<std::string> target_lines = {
      "target D7: RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Delphi\\7.0 (32-bit view)",
      "target BDS6: RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\CodeGear\\BDS\\6.0 (32-bit view), "
      "else of HKEY_CURRENT_USER\\SOFTWARE\\CodeGear\\BDS\\6.0",
      "target BDS23: RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\23.0 (32-bit view), "
      "else of HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\BDS\\23.0"};

  // list: after the version information, before the entries.
  const ProgramResult list = Pack({"list", Path("targets.exe")});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const std::vector<std::string> listed = Lines(list.out);
  // The first entry line is the folder C: it begins with "C\" followed by a tab.
  const auto first_entry = std::find_if(listed.begin(), listed.end(), [](const std::string& line) {
    return line.compare(0, 3, "C\\\t") == 0;
  });
  ASSERT_NE(first_entry, listed.end()) << list.out;
  // At least three lines must come before it, so that first_entry - 3 stays in range.
  ASSERT_GE(first_entry - listed.begin(), 3) << list.out;
  EXPECT_EQ(std::vector<std::string>(first_entry - 3, first_entry), target_lines) << list.out;
  // verify: among the facts.
  const ProgramResult verify = Pack({"verify", Path("targets.exe")});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  const std::vector<std::string> facts = Lines(verify.out);
  // std::search requires all three lines as one contiguous run, in order.
  EXPECT_NE(std::search(facts.begin(), facts.end(), target_lines.begin(), target_lines.end()),
            facts.end())
      << verify.out;

  // A value that is no list of targets is refused, and nothing names a target for it.
  const ProgramResult refused =
      Pack({"build", "--job", "library", "--target", "D7,BDS2", TestImagePath(), Path("bare"),
            Path("refused.exe")});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("--target: the manifest's S value \"D7,BDS2\" is not a list of "
                             "targets"),
            std::string::npos)
      << refused.err;
  // This archive is written straight through the archive writer, which bypasses the tool's checks,
  // so it carries the S value that build refuses.
  archive::MemoryArchive crafted;
  crafted.writer().AddFile(EntrySpecOf("id.txt"), ManifestText("D7,BDS2", "Grid"));
  crafted.writer().AddFolder(EntrySpecOf("C"));
  WriteBytes(temp_.Sub("crafted.pak"), crafted.bytes());
  // Neither command may print any "target " line for that value.
  for (const char* command : {"list", "verify"}) {
    SCOPED_TRACE(command);
    const ProgramResult shown = Pack({command, Path("crafted.pak")});
    EXPECT_EQ(shown.out.find("target "), std::string::npos) << shown.out;
  }
}

}  // namespace
}  // namespace pack_testing
