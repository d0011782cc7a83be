// extract writes entries as the installer's passes do, converts names to the platform's spelling,
// and refuses, before writing anything, names that would leave the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "host/files.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/pack_fixture.h"

namespace pack_testing {
namespace {

using ExtractTest = PackToolTest;

// Extracts one archive twice, once with a prefix that keeps only C's entries and once without one,
// each into its own destination, then compares the tree found on disk with the expected list, item
// by item.
TEST_F(ExtractTest, WritesAPartOrEverythingWithDatesAndAttributes) {
  // Every file gets this one DOS date, so each extracted file's local write time can be compared
  // against it.
  const uint32_t date = DosDateTime(2003, 9, 14, 8, 30, 44);
  archive::MemoryArchive archive;
  archive.writer().AddFolder(EntrySpecOf("C"));
  archive.writer().AddFolder(EntrySpecOf("C\\lib"));
  // Attribute bit 0x01 must come back as the read-only bit, and 40,000 bytes is more than one 32
  // KiB chunk.
  archive.writer().AddFile(EntrySpecOf("C\\lib\\x.dcu", 0x01, date), std::string(40'000, 'x'));
  archive.writer().AddFile(EntrySpecOf("C\\readme.txt", 0, date), "in the same part");
  // "CX" begins with "C" as text, but the prefix case expects nothing from CX: the prefix matches
  // a whole first name component, not a leading substring.
  archive.writer().AddFile(EntrySpecOf("CX\\y.txt", 0, date), "another part");
  // A top-level file outside every part, so only the run without a prefix writes it.
  archive.writer().AddFile(EntrySpecOf("id.txt", 0, date), "S              D7\n");
  WriteBytes(temp_.Sub("package.pak"), archive.bytes());

  // What lands below the destination, read back from the disk: a folder, or a file with its size
  // and read-only bit; every file carries the stored date.
  struct Written {
    std::string path;
    bool folder;
    size_t size;
    bool read_only;
  };
  struct Case {
    const char* name;
    std::vector<std::string> prefix_option;
    std::string big_file;  // where C\\lib\\x.dcu lands below the destination
    std::vector<Written> written;
  };
  // With the prefix, the part folder itself is stripped: C is not written and "C\lib\x.dcu" lands
  // as "lib\x.dcu". The sizes 16, 12 and 18 are the lengths of the stored strings.
  const std::vector<Case> cases = {
      {"prefix c, matched without case",
       {"--prefix", "c"},
       "lib\\x.dcu",
       {{"lib", true, 0, false}, {"lib\\x.dcu", false, 40'000, true},
        {"readme.txt", false, 16, false}}},
      {"every entry",
       {},
       "C\\lib\\x.dcu",
       {{"C", true, 0, false}, {"C\\lib", true, 0, false}, {"C\\lib\\x.dcu", false, 40'000, true},
        {"C\\readme.txt", false, 16, false}, {"CX", true, 0, false},
        {"CX\\y.txt", false, 12, false}, {"id.txt", false, 18, false}}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh destination, so the second walk does not see files from the first
    // run.
    const std::string dest = "dest-" + std::to_string(row++);
    std::vector<std::string> arguments{"extract"};
    arguments.insert(arguments.end(), c.prefix_option.begin(), c.prefix_option.end());
    arguments.insert(arguments.end(), {Path("package.pak"), Path(dest)});
    const ProgramResult extract = Pack(arguments);
    ASSERT_EQ(extract.exit_code, 0) << extract.err;

    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(Path(dest))) {
      // The relative path comes back with generic '/' separators; turning them into backslashes
      // makes it comparable with the installer-spelled names of the cases on every platform.
      std::string relative = item.path().lexically_relative(Path(dest)).generic_string();
      std::replace(relative.begin(), relative.end(), '/', '\\');
      found.push_back(relative);
    }
    // Both lists are sorted because recursive_directory_iterator visits entries in no defined
    // order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const Written& item : c.written) expected.push_back(item.path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const Written& item : c.written) {
      SCOPED_TRACE(item.path);
      // temp_.Sub takes installer spelling, so dest and item.path are joined with a backslash.
      const std::string path = temp_.Sub(dest + "\\" + item.path);
      // Folders get only an existence check: no size, read-only bit or date is compared for them.
      if (item.folder) {
        EXPECT_TRUE(host::FolderExists(path));
        continue;
      }
      EXPECT_EQ(testing_support::ReadWholeFile(path).size(), item.size);
      EXPECT_EQ(testing_support::IsReadOnly(path), item.read_only);
      EXPECT_EQ(testing_support::LastWriteLocalDosTime(path), std::optional<uint32_t>(date));
    }
    // Beyond the size, the whole content of the large file must come back as 'x'; its path depends
    // on whether the prefix stripped the part.
    EXPECT_TRUE(testing_support::ReadWholeFile(temp_.Sub(dest + "\\" + c.big_file)) ==
                std::string(40'000, 'x'));
  }
}

// Creates a package from a disk tree with UTF-8 names, checks that the stored names are
// single-byte Windows-1252, then extracts and lists with code page 1252 and expects the UTF-8
// spelling back.
TEST_F(ExtractTest, StoresNamesInWindows1252AndGivesThemBackAsTheyWere) {
  // "Ärger\café.txt": as the file system spells it, and as the archive stores it in Windows-1252.
  const std::string cafe = "caf\xC3\xA9.txt";
  const std::string folder = "\xC3\x84rger";
  host::CreateFolderWithParents(temp_.Sub("tree\\C\\" + folder));
  testing_support::WriteTextFile(temp_.Sub("tree\\C\\" + folder + "\\" + cafe), "au lait");

  const ProgramResult create = Pack({"create", Path("tree"), Path("names.pak")});
  ASSERT_EQ(create.exit_code, 0) << create.err;
  format::EntryHeader header{};
  std::vector<std::string> stored;
  // OpenArchive loads the first header and FindNextEntry each later one, and each returns false
  // when there is none; CloseArchive is called once the walk ends.
  for (bool found = archive::OpenArchive(temp_.Sub("names.pak"), "", header); found;
       found = archive::FindNextEntry(header)) {
    stored.push_back(format::EntryName(header));
  }
  archive::CloseArchive();
  // In Windows-1252, Ä is the single byte 0xC4 and é is 0xE9, where UTF-8 used two bytes each.
  EXPECT_EQ(stored, (std::vector<std::string>{"C", "C\\\xC4rger", "C\\\xC4rger\\caf\xE9.txt"}));

  const ProgramResult extract =
      Pack({"extract", "--code-page", "1252", Path("names.pak"), Path("out")});
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  EXPECT_EQ(testing_support::ReadWholeFile(temp_.Sub("out\\C\\" + folder + "\\" + cafe)),
            "au lait");
  const ProgramResult list = Pack({"list", "--code-page", "1252", Path("names.pak")});
  // A list line is the name, a tab, the size and a tab, so this match checks both the converted
  // name and the 7 bytes of "au lait".
  EXPECT_NE(list.out.find("C\\" + folder + "\\" + cafe + "\t7\t"), std::string::npos) << list.out;
}

// Each case builds an archive of folder C, a harmless file and one bad entry at index 2. It
// extracts into a folder two levels below box, then requires exit code 2, a message naming index
// 2, and box still empty.
TEST_F(ExtractTest, RefusesNamesThatLeaveTheDestinationOrThatWindowsCannotCreate) {
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::string> prefix_option;
    std::string shown = {};  // the name as the message shows it, when not `entry` itself
  };
  // Some cases pass --prefix C to show that the check still holds once the part is stripped; the
  // others extract every entry.
  const std::vector<Case> cases = {
      {"parent component", "..\\evil.txt", {}},
      {"parent below the part", "C\\..\\..\\evil.txt", {"--prefix", "C"}},
      {"parent below the part, every entry", "C\\..\\..\\evil.txt", {}},
      {"absolute path", "\\evil.txt", {}},
      {"drive letter", "C:\\evil.txt", {}},
      {"drive letter inside the part", "C\\D:evil.txt", {"--prefix", "C"}},
      {"empty component", "C\\\\evil.txt", {"--prefix", "C"}},
      {"slash separators", "C\\sub/../../../evil.txt", {"--prefix", "C"}},
      {"dots and blanks", "C\\. .\\evil.txt", {"--prefix", "C"}},
      // Windows would write to the device, not into the destination.
      {"device name", "C\\nul.txt", {"--prefix", "C"}},
      {"device name as a folder", "C\\COM1\\evil.txt", {}},
      // Names that Windows cannot create are not written anywhere either.
      {"a character Windows refuses", "C\\what?.txt", {"--prefix", "C"}},
      {"a control character", "C\\tab\there.txt", {}, "C\\tab^Ihere.txt"},
      {"the unit separator", std::string("C\\a\x1F") + "b.txt", {}, "C\\a^_b.txt"},
  };
  // box exists beforehand but dest\inner does not, so an empty box after each run shows that
  // neither the destination folders nor fine.txt, which comes before the bad entry, were written.
  host::CreateFolderWithParents(temp_.Sub("box"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archive::MemoryArchive archive;
    archive.writer().AddFolder(EntrySpecOf("C"));
    archive.writer().AddFile(EntrySpecOf("C\\fine.txt"), "harmless");
    archive.writer().AddFile(EntrySpecOf(c.entry), "escaped");
    WriteBytes(temp_.Sub("crafted.pak"), archive.bytes());

    std::vector<std::string> arguments{"extract"};
    arguments.insert(arguments.end(), c.prefix_option.begin(), c.prefix_option.end());
    arguments.insert(arguments.end(), {Path("crafted.pak"), Path("box\\dest\\inner")});
    const ProgramResult extract = Pack(arguments);
    EXPECT_EQ(extract.exit_code, 2);
    EXPECT_NE(extract.err.find("entry index 2 (" + (c.shown.empty() ? c.entry : c.shown) + ")"),
              std::string::npos)
        << extract.err;
    EXPECT_TRUE(FolderNames(temp_.Sub("box")).empty());
  }
}

// An entry whose destination is the package itself, by its own name or through a link already in
// DEST, is refused before anything is written: writing it would truncate the file being read.
TEST_F(ExtractTest, NeverWritesOverThePackageBeingRead) {
  struct Case {
    const char* name;
    std::string entry;
    std::string link;  // made in DEST first, leading to the package; empty for none
  };
  const Case cases[] = {
      {"the package's own name in DEST", "P\\package.pak", ""},
      {"a link in DEST to the package", "P\\linked.pak", "linked.pak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own box, so the link case does not find the package written by the
    // own-name case.
    const std::string box = temp_.Sub(std::string("box-") + (c.link.empty() ? "own" : "link"));
    ASSERT_TRUE(host::CreateFolderWithParents(box));
    archive::MemoryArchive archive;
    archive.writer().AddFolder(EntrySpecOf("P"));
    archive.writer().AddFile(EntrySpecOf("P\\first.txt"), "first");
    // The target entry follows P\first.txt, and first.txt must be missing afterwards: the refusal
    // comes before the first entry is written.
    archive.writer().AddFile(EntrySpecOf(c.entry), "would replace the package");
    // The package lies inside the destination, so with --prefix P the entry P\package.pak maps
    // onto this very path.
    const std::string package = box + "\\package.pak";
    WriteBytes(package, archive.bytes());
    if (!c.link.empty()) {
      std::string why_not;
      // When no link can be made, the reason is printed and the loop moves on to the next case
      // instead of ending the test.
      if (!MakeLink(package, box + "\\" + c.link, why_not)) {
        std::printf("skipped: this platform cannot make a link here: %s\n", why_not.c_str());
        continue;
      }
    }

    const ProgramResult extract =
        Pack({"extract", "--prefix", "P", host::NativePath(package), host::NativePath(box)});
    EXPECT_EQ(extract.exit_code, 2);
    EXPECT_NE(extract.err.find("is the package being read"), std::string::npos) << extract.err;
    // A byte-for-byte comparison shows the package was neither truncated nor rewritten.
    EXPECT_EQ(ReadBytes(package), archive.bytes());
    EXPECT_FALSE(host::FileExists(box + "\\first.txt")) << "something was written";
  }
}

// What the headers tell is checked before the first write: entries that Windows would write onto
// one another, or a file whose folder no entry makes, leave nothing on disk.
TEST_F(ExtractTest, RefusesEntriesThatCollideBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    // The index, counting from 0, that the message must name: the later of two colliding names, or
    // the file whose folder is missing.
    size_t refused_index;
  };
  const std::vector<Case> cases = {
      {"two files whose names differ only in case",
       {{"C", true}, {"C\\readme.txt", false}, {"C\\README.TXT", false}},
       2},
      {"a folder where a file was written",
       {{"C", true}, {"C\\lib", false}, {"C\\LIB", true}},
       2},
      {"a file whose folder no entry makes", {{"C", true}, {"C\\lib\\x.dcu", false}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archive::MemoryArchive archive;
    // Folders get attribute 0x10, the directory bit; files get none.
    for (const auto& [name, folder] : c.entries) {
      if (folder) {
        archive.writer().AddFolder(EntrySpecOf(name, 0x10));
      } else {
        archive.writer().AddFile(EntrySpecOf(name), "data of " + name);
      }
    }
    WriteBytes(temp_.Sub("colliding.pak"), archive.bytes());
    const ProgramResult extract = Pack({"extract", Path("colliding.pak"), Path("out")});
    EXPECT_EQ(extract.exit_code, 2);
    EXPECT_NE(extract.err.find("entry index " + std::to_string(c.refused_index)),
              std::string::npos)
        << extract.err;
    // Even out is never created: the whole check runs on the headers before the destination itself
    // is made.
    EXPECT_FALSE(host::FolderExists(temp_.Sub("out"))) << "something was written";
  }
}

// Links already in DEST where entries go are replaced by real folders and files, as tar does:
// nothing outside DEST is created, written, or made read-only through them.
TEST_F(ExtractTest, ReplacesLinksInTheDestinationInsteadOfFollowingThem) {
  const std::string outside = temp_.Sub("outside");
  const std::string dest = temp_.Sub("dest");
  ASSERT_TRUE(host::CreateFolderWithParents(outside + "\\folder"));
  // A real folder of DEST holds a link too: extract looks for links in the folders that exist.
  ASSERT_TRUE(host::CreateFolderWithParents(dest + "\\doc"));
  testing_support::WriteTextFile(outside + "\\target.txt", "outside, unchanged");
  struct Link {
    std::string name;    // in DEST
    std::string target;  // below outside
  };
  // Four links: lib to an outside folder, readme.txt to an existing outside file, new.txt to an
  // outside file that does not exist yet, and doc\guide.txt inside a real DEST folder.
  for (const Link& link : {Link{"lib", "folder"}, Link{"readme.txt", "target.txt"},
                           Link{"new.txt", "created.txt"}, Link{"doc\\guide.txt", "guide.txt"}}) {
    std::string why_not;
    if (!MakeLink(outside + "\\" + link.target, dest + "\\" + link.name, why_not)) {
      // GTEST_SKIP ends the whole test at the first link that cannot be made.
      GTEST_SKIP() << "this platform cannot make a link here: " << why_not;
    }
  }
  archive::MemoryArchive archive;
  archive.writer().AddFolder(EntrySpecOf("C", 0x10));
  archive.writer().AddFolder(EntrySpecOf("C\\lib", 0x10));
  archive.writer().AddFile(EntrySpecOf("C\\lib\\unit.dcu"), "unit");
  // The read-only bit here is checked below against the outside target, which must not receive it
  // through the readme.txt link.
  archive.writer().AddFile(EntrySpecOf("C\\readme.txt", 0x01), "read me");
  archive.writer().AddFile(EntrySpecOf("C\\new.txt"), "new");
  archive.writer().AddFolder(EntrySpecOf("C\\doc", 0x10));
  archive.writer().AddFile(EntrySpecOf("C\\doc\\guide.txt"), "guide");
  WriteBytes(temp_.Sub("package.pak"), archive.bytes());

  const ProgramResult extract = Pack({"extract", "--prefix", "C", Path("package.pak"), Path("dest")});
  EXPECT_EQ(extract.exit_code, 0) << extract.err;
  // outside must still hold only its two original items: created.txt and guide.txt must not appear
  // through the new.txt or doc\guide.txt links.
  EXPECT_EQ(FolderNames(outside), (std::vector<std::string>{"folder", "target.txt"}));
  // The outside folder stays empty, so unit.dcu went into a real DEST\lib and not through the lib
  // link.
  EXPECT_TRUE(FolderNames(outside + "\\folder").empty());
  EXPECT_EQ(testing_support::ReadWholeFile(outside + "\\target.txt"), "outside, unchanged");
  EXPECT_FALSE(testing_support::IsReadOnly(outside + "\\target.txt"));
  for (const char* written : {"lib", "lib\\unit.dcu", "readme.txt", "new.txt", "doc\\guide.txt"}) {
    SCOPED_TRACE(written);
    // is_symlink does not follow links, so any link left in place fails here.
    EXPECT_FALSE(std::filesystem::is_symlink(host::NativePath(dest + "\\" + written)));
  }
  EXPECT_EQ(testing_support::ReadWholeFile(dest + "\\lib\\unit.dcu"), "unit");
  EXPECT_EQ(testing_support::ReadWholeFile(dest + "\\readme.txt"), "read me");
  EXPECT_EQ(testing_support::ReadWholeFile(dest + "\\doc\\guide.txt"), "guide");
}

}  // namespace
}  // namespace pack_testing
