// Names and captions beyond ASCII through setup-pack: which code page create and build store,
// what embed's --code-page makes of an archive, and names that come back exactly from list and
// extract, from a raw archive and from an installer.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "format/settings_record.h"
#include "host/files.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/pack_fixture.h"

namespace pack_testing {
namespace {

// Japanese, Greek and Cyrillic folder and file names, in UTF-8.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";          // 日本語
const std::string kJapaneseFile = "\xE8\xB3\x87\xE6\x96\x99.txt";               // 資料.txt
const std::string kGreek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
const std::string kGreekFile = "\xCE\xB1\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF.txt";  // αρχείο
const std::string kCyrillic = "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86"
                              "\xD0\xB0";                                         // Кириллица
const std::string kCyrillicFile = "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt";        // файл.txt
// "Ελληνικά" as a caption: 8 letters, 16 bytes in UTF-8.
const std::string kGreekCaption = kGreek;
// "Café Lib" and "Résumé.pas", which Windows-1252 spells.
const std::string kCafe = "Caf\xC3\xA9 Lib";
const std::string kResume = "R\xC3\xA9sum\xC3\xA9.pas";

std::vector<PackageEntry> WorldTree() {
  const uint32_t date = DosDateTime(2024, 5, 6, 7, 8, 10);
  return {
      {"P", true, "", false, 0},
      {"P\\" + kCyrillic, true, "", false, 0},
      {"P\\" + kCyrillic + "\\" + kCyrillicFile, false, "cyrillic", false, date},
      {"P\\" + kGreek, true, "", false, 0},
      {"P\\" + kGreek + "\\" + kGreekFile, false, "greek", false, date},
      {"P\\" + kJapanese, true, "", false, 0},
      {"P\\" + kJapanese + "\\" + kJapaneseFile, false, "japanese", false, date},
      {"P\\Setup.exe", false, ProgramBytes(300), false, date},
  };
}

std::vector<PackageEntry> WesternTree() {
  const uint32_t date = DosDateTime(2024, 5, 6, 7, 8, 10);
  return {
      {"P", true, "", false, 0},
      {"P\\" + kCafe, true, "", false, 0},
      {"P\\" + kCafe + "\\" + kResume, false, "resume", false, date},
      {"P\\Setup.exe", false, ProgramBytes(300), false, date},
  };
}

// The names as the archive stores them, in its order.
std::vector<std::string> StoredNames(const std::string& archive_path) {
  format::EntryHeader header{};
  std::vector<std::string> names;
  for (bool found = archive::OpenArchive(archive_path, "", header); found;
       found = archive::FindNextEntry(header)) {
    names.push_back(format::EntryName(header));
  }
  archive::CloseArchive();
  return names;
}

// The names a listing shows, sorted (create stores them in an order of its own).
std::vector<std::string> ListedNames(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(listing)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) names.push_back(line.substr(0, tab));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ExpectedNames(const std::vector<PackageEntry>& tree) {
  std::vector<std::string> names;
  for (const PackageEntry& entry : tree) names.push_back(entry.name + (entry.folder ? "\\" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

class CodePageTest : public PackToolTest {
 protected:
  // The files of `tree` below `folder`, each with its contents.
  void ExpectFiles(const std::string& folder, const std::vector<PackageEntry>& tree) {
    for (const PackageEntry& entry : tree) {
      SCOPED_TRACE(entry.name);
      const std::string path = temp_.Sub(folder + "\\" + entry.name);
      if (entry.folder) {
        EXPECT_TRUE(host::FolderExists(path));
      } else {
        EXPECT_EQ(testing_support::ReadWholeFile(path), entry.data);
      }
    }
  }

  std::string Verify(const std::string& file) {
    const ProgramResult verify = Pack({"verify", Path(file)});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
    return verify.out;
  }
};

TEST_F(CodePageTest, CreateStoresWindows1252WhenItSpellsEveryNameElseUtf8) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> tree;
    const char* said;       // how create names the code page it stored
    std::string stored;     // the name of one of the tree's files as stored
  };
  const Case cases[] = {
      {"Windows-1252 names", WesternTree(), "names in code page 1252 (Windows-1252)",
       "P\\Caf\xE9 Lib\\R\xE9sum\xE9.pas"},
      {"Japanese, Greek and Cyrillic names", WorldTree(), "names in code page utf-8 (UTF-8)",
       "P\\" + kCyrillic + "\\" + kCyrillicFile},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = "tree" + std::to_string(row);
    const std::string pak = "names" + std::to_string(row++) + ".pak";
    WriteTree(temp_.Sub(tree), c.tree);
    const ProgramResult create = Pack({"create", Path(tree), Path(pak)});
    ASSERT_EQ(create.exit_code, 0) << create.err;
    EXPECT_NE(create.out.find(c.said), std::string::npos) << create.out;
    const std::vector<std::string> stored = StoredNames(temp_.Sub(pak));
    EXPECT_NE(std::find(stored.begin(), stored.end(), c.stored), stored.end())
        << testing::PrintToString(stored);
  }
}

TEST_F(CodePageTest, JapaneseGreekAndCyrillicNamesComeBackExactly) {
  const std::vector<PackageEntry> tree = WorldTree();
  WriteTree(temp_.Sub("tree"), tree);

  // A raw archive: list and extract take its code page from --code-page.
  const ProgramResult create = Pack({"create", Path("tree"), Path("world.pak")});
  ASSERT_EQ(create.exit_code, 0) << create.err;
  EXPECT_NE(create.out.find("embed it with --code-page utf-8"), std::string::npos) << create.out;
  const ProgramResult list = Pack({"list", "--code-page", "utf-8", Path("world.pak")});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(ListedNames(list.out), ExpectedNames(tree));
  const ProgramResult extract =
      Pack({"extract", "--code-page", "utf-8", Path("world.pak"), Path("from-archive")});
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  ExpectFiles("from-archive", tree);

  // An installer built from the tree stores the code page itself, as it does for its caption.
  const ProgramResult build = Pack({"build", "--job", "application", "--caption", kGreekCaption,
                                    TestImagePath(), Path("tree"), Path("world.exe")});
  ASSERT_EQ(build.exit_code, 0) << build.err;
  const std::string facts = Verify("world.exe");
  EXPECT_NE(facts.find("code page: utf-8 (UTF-8)"), std::string::npos) << facts;
  EXPECT_NE(facts.find("caption: \"" + kGreekCaption + "\""), std::string::npos) << facts;
  const ProgramResult listed = Pack({"list", Path("world.exe")});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(ListedNames(listed.out), ExpectedNames(tree));
  const ProgramResult extracted = Pack({"extract", Path("world.exe"), Path("from-installer")});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  ExpectFiles("from-installer", tree);
}

TEST_F(CodePageTest, ACaptionBeyondWindows1252MakesBuildStoreUtf8) {
  WriteTree(temp_.Sub("tree"),
            {{"P", true, "", false, 0},
             {"P\\Setup.exe", false, ProgramBytes(300), false, DosDateTime(2024, 5, 6, 7, 8, 10)}});
  struct Case {
    const char* name;
    std::string caption;
    format::CodePage stored;
  };
  const Case cases[] = {
      {"an ASCII caption", "Quillon", format::CodePage::kWindows1252},
      {"a Windows-1252 caption", kCafe, format::CodePage::kWindows1252},
      {"a Greek caption", kGreekCaption, format::CodePage::kUtf8},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "caption" + std::to_string(row++) + ".exe";
    const ProgramResult build = Pack({"build", "--job", "application", "--caption", c.caption,
                                      TestImagePath(), Path("tree"), Path(out)});
    ASSERT_EQ(build.exit_code, 0) << build.err;
    const std::vector<uint8_t> image = ReadBytes(temp_.Sub(out));
    const auto record = std::search(image.begin(), image.end(),
                                    std::begin(format::kSettingsMarker),
                                    std::end(format::kSettingsMarker));
    ASSERT_NE(record, image.end());
    EXPECT_EQ(format::StoredCodePage(&*record), static_cast<uint32_t>(c.stored));
    EXPECT_NE(Verify(out).find("caption: \"" + c.caption + "\""), std::string::npos);
  }
}

TEST_F(CodePageTest, EmbedStoresTheCodePageItIsGiven) {
  const std::vector<PackageEntry> tree = WorldTree();
  WriteTree(temp_.Sub("tree"), tree);
  ASSERT_EQ(Pack({"create", Path("tree"), Path("world.pak")}).exit_code, 0);
  struct Case {
    const char* name;
    std::vector<std::string> option;
    const char* fact;      // verify's line
    bool names_exact;      // list shows the names as they were
    bool warned;           // embed says the names read as UTF-8
  };
  const Case cases[] = {
      {"utf-8, as create said", {"--code-page", "utf-8"}, "code page: utf-8 (UTF-8)", true, false},
      {"no option: the system's ANSI code page", {}, "code page: ansi", false, true},
      {"1252", {"--code-page", "1252"}, "code page: 1252 (Windows-1252)", false, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "embedded" + std::to_string(row++) + ".exe";
    std::vector<std::string> arguments = {"embed", "--job", "application"};
    arguments.insert(arguments.end(), c.option.begin(), c.option.end());
    arguments.insert(arguments.end(), {TestImagePath(), Path("world.pak"), Path(out)});
    const ProgramResult embed = Pack(arguments);
    ASSERT_EQ(embed.exit_code, 0) << embed.err;
    EXPECT_EQ(embed.err.find("read as UTF-8 text") != std::string::npos, c.warned) << embed.err;
    EXPECT_NE(Verify(out).find(c.fact), std::string::npos);
    const ProgramResult list = Pack({"list", Path(out)});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(ListedNames(list.out) == ExpectedNames(tree), c.names_exact) << list.out;
  }
}

}  // namespace
}  // namespace pack_testing
