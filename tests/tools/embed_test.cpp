// embed and build put the archive, caption, job and key into a copy of the template, and refuse a
// template whose markers are missing or not unique.
#include <algorithm>

#include <gtest/gtest.h>

#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "format/settings_record.h"
#include "host/files.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/pack_fixture.h"

namespace pack_testing {
namespace {

// Builds the tree once, on first call, and hands every caller the same vector; later code relies
// on its order, since index 1 is unit.pas and id.txt comes last.
const std::vector<PackageEntry>& SmallPackage() {
  static const std::vector<PackageEntry> entries = [] {
    std::vector<PackageEntry> tree;
    PackageEntry c;
    c.name = "C";
    c.folder = true;
    tree.push_back(c);
    PackageEntry unit;
    unit.name = "C\\unit.pas";
    unit.data = std::string(50'000, 'u') + "end.";
    unit.modified = DosDateTime(2004, 7, 1, 12, 0, 0);
    tree.push_back(unit);
    // A setup too, so that the package suits either job.
    PackageEntry p;
    p.name = "P";
    p.folder = true;
    tree.push_back(p);
    PackageEntry setup;
    setup.name = "P\\Setup.exe";
    setup.data = ProgramBytes(68);
    setup.modified = DosDateTime(2004, 7, 1, 12, 0, 0);
    tree.push_back(setup);
    PackageEntry manifest;
    manifest.name = "id.txt";
    // This is the manifest the run reads back as "manifest C6 Widgets"; the expected listing
    // counts it as 41 bytes.
    manifest.data = "S IDE:         C6\nD Folder:      Widgets\n";
    manifest.modified = DosDateTime(2004, 7, 1, 12, 0, 2);
    tree.push_back(manifest);
    return tree;
  }();
  return entries;
}

// Gives each test a raw archive made by create, so the embed and build runs below have an input to
// work on.
class EmbedTest : public PackToolTest {
 protected:
  // A raw archive of SmallPackage made with `key`, and its path.
  std::string MakeArchive(const std::string& key) {
    // Rewrites the source folder on each call, so each case gets an archive of the same tree made
    // with its own key.
    WriteTree(temp_.Sub("small"), SmallPackage());
    const std::string archive_path = Path("small-" + key + ".pak");
    // A failing create is only an EXPECT, so the path still comes back and the embed that uses it
    // then fails with create's error already logged.
    const ProgramResult create = Pack({"create", "--key", key, Path("small"), archive_path});
    EXPECT_EQ(create.exit_code, 0) << create.err;
    return archive_path;
  }
};

// Builds an application template with embed, then embeds into it and into the library test image
// with various options, and runs each result.
TEST_F(EmbedTest, KeepsOrSetsJobKeyAndCaption) {
  // A template whose job is the application setup, made by embed itself.
  const ProgramResult application = Pack({"embed", "--job", "application", TestImagePath(),
                                          MakeArchive("0x5EC7A11E"), Path("app-template.exe")});
  ASSERT_EQ(application.exit_code, 0) << application.err;

  struct Case {
    const char* name;
    std::string template_path;
    std::vector<std::string> options;
    std::string key_for_archive;
    std::string expected_output;
  };
  // Each row pairs a template and options with the key the archive is made with and the settings
  // the image prints; job 0 is library and job 1 application, and a decimal key prints in
  // hexadecimal (4294967295 as 0xFFFFFFFF).
  const std::vector<Case> cases = {
      {"library template, defaults", TestImagePath(), {}, "0x5EC7A11E",
       "job 0\nkey 0x5EC7A11E\ncaption Testbed!\ncode page ansi\n"},
      {"job set to application", TestImagePath(), {"--job", "application"}, "0x5EC7A11E",
       "job 1\nkey 0x5EC7A11E\ncaption Testbed!\ncode page ansi\n"},
      {"application template keeps its job", Path("app-template.exe"), {}, "0x5EC7A11E",
       "job 1\nkey 0x5EC7A11E\ncaption Testbed!\ncode page ansi\n"},
      {"job set back to library", Path("app-template.exe"), {"--job", "library"}, "0x5EC7A11E",
       "job 0\nkey 0x5EC7A11E\ncaption Testbed!\ncode page ansi\n"},
      {"hexadecimal key and caption",
       TestImagePath(),
       {"--key", "0x12345678", "--caption", "Widgets for C++Builder 6"},
       "0x12345678",
       "job 0\nkey 0x12345678\ncaption Widgets for C++Builder 6\ncode page ansi\n"},
      {"code page UTF-8, a caption beyond ASCII", TestImagePath(),
       {"--code-page", "utf-8", "--caption", "Caf\xC3\xA9 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1"},
       "0x5EC7A11E",
       "job 0\nkey 0x5EC7A11E\ncaption Caf\xC3\xA9 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\n"
       "code page utf-8\n"},
      {"decimal key, empty caption", TestImagePath(), {"--key=4294967295", "--caption="},
       "4294967295", "job 0\nkey 0xFFFFFFFF\ncaption \ncode page ansi\n"},
  };
  // Numbers the output images so that no case overwrites an earlier case's installer.
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out-" + std::to_string(row++) + ".exe");
    std::vector<std::string> arguments{"embed"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {c.template_path, MakeArchive(c.key_for_archive), out});
    const ProgramResult embed = Pack(arguments);
    ASSERT_EQ(embed.exit_code, 0) << embed.err;

    // The image reads its own settings record and package block, the manifest with the stored
    // key, and extracts the C part as the installer's pass does.
    const std::string target = temp_.Sub("installed-" + std::to_string(row));
    // Asks the image to extract the C part into target, which lets the check below compare
    // unit.pas with its source.
    const ProgramResult run = RunImage(out, {"C", target});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.expected_output +
                           "manifest C6 Widgets\n"
                           "entry C 0\nentry C\\unit.pas 50004\nentry P 0\n"
                           "entry P\\Setup.exe 68\nentry id.txt 41\n"
                           "extract OK\n");
    EXPECT_EQ(testing_support::ReadWholeFile(target + "\\unit.pas"), SmallPackage()[1].data);
  }
}

TEST_F(EmbedTest, WarnsWhenALibraryPackageHasNoManifest) {
  std::vector<PackageEntry> tree = SmallPackage();
  // Drops id.txt, the last entry, so the package has no manifest.
  tree.pop_back();
  WriteTree(temp_.Sub("tree"), tree);
  struct Case {
    const char* name;
    std::string job;
    bool warned;
  };
  // Only the library job is expected to warn; an application package without id.txt builds
  // silently.
  for (const Case& c : {Case{"library", "library", true}, Case{"application", "application", false}}) {
    SCOPED_TRACE(c.name);
    const ProgramResult build =
        Pack({"build", "--job", c.job, TestImagePath(), Path("tree"), Path(c.job + ".exe")});
    EXPECT_EQ(build.exit_code, 0) << build.err;
    EXPECT_EQ(build.err.find("warning: the package has no id.txt") != std::string::npos, c.warned)
        << build.err;
  }
}

// Takes the image by value and appends the given bytes, so the marker in them occurs a second
// time.
std::vector<uint8_t> WithBytes(std::vector<uint8_t> image, const uint8_t* bytes, size_t size) {
  image.insert(image.end(), bytes, bytes + size);
  return image;
}

TEST_F(EmbedTest, RefusesTemplatesWithoutUniqueMarkers) {
  const std::vector<uint8_t> image = ReadBytes(TestImagePath());
  const auto settings = std::search(image.begin(), image.end(), std::begin(format::kSettingsMarker),
                                    std::end(format::kSettingsMarker));
  ASSERT_NE(settings, image.end());
  std::vector<uint8_t> no_settings = image;
  // Flipping one byte of the first found marker leaves the image with no settings record, as the
  // case's expected message shows.
  no_settings[static_cast<size_t>(settings - image.begin()) + 1] ^= 0xFF;
  const auto block = std::search(image.begin(), image.end(), std::begin(format::kPackageMarker),
                                 std::end(format::kPackageMarker));
  ASSERT_NE(block, image.end());
  // Ends the file 1000 bytes after the package marker begins, so the block is present but not
  // whole.
  const std::vector<uint8_t> cut(image.begin(), block + 1000);
  // Starts like a Windows program but holds neither marker.
  const std::string not_an_image = "MZ: no installer here";

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no package block", std::vector<uint8_t>(not_an_image.begin(), not_an_image.end()),
       "has no package block"},
      {"package marker twice",
       WithBytes(image, std::begin(format::kPackageMarker), format::kMarkerFieldSize),
       "package block 2 times"},
      {"no settings record", no_settings, "has no settings record"},
      {"settings marker twice",
       WithBytes(image, std::begin(format::kSettingsMarker), format::kSettingsMarkerSize),
       "settings record 2 times"},
      {"package block cut short", cut, "is not whole"},
  };
  const std::string archive_path = MakeArchive("0x5EC7A11E");
  // Created once and checked empty after every refusal, so a command that fails part way through
  // and leaves a file is caught.
  host::CreateFolderWithParents(temp_.Sub("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(temp_.Sub("template.exe"), c.bytes);
    // Both commands must refuse the same bad template: embed is given the raw archive, build the
    // source folder.
    for (const std::string command : {"embed", "build"}) {
      SCOPED_TRACE(command);
      const std::string input = command == "embed" ? archive_path : Path("small");
      const ProgramResult result =
          Pack({command, Path("template.exe"), input, Path("out\\installer.exe")});
      // Exit code 2 is the refusal; the message check tells the five kinds of bad template apart.
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      EXPECT_TRUE(FolderNames(temp_.Sub("out")).empty());
    }
  }
}

}  // namespace
}  // namespace pack_testing
