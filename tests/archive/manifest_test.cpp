// The manifest reader: line splitting, the column rules, and readings through the package block
// as the installer makes them (an archive written by the project's writer, read from memory).
#include "archive/manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "format/entry_header.h"
#include "format/package_rules.h"
#include "tests/support/package_builder.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_folder.h"

namespace archive {
namespace {

using testing_support::RecordingUi;
using testing_support::UiCall;

// The same key and block stream length go to the package builder and, in SetUp, to the reader. The
// reader can read the test archives only when both sides use the same values.
constexpr uint32_t kKey = 0x2468ACE1u;
constexpr int32_t kBlockStreamLength = 50;
// The archive area is zero bytes beyond the archive.
constexpr size_t kZeroTail = 4 * format::kEntryHeaderSize;

// A manifest line: the key letter and free text filling columns 1 to 15, then the value.
std::string Line(const std::string& key_and_free_text, const std::string& value) {
  // Pads or cuts the key text to 15 characters, so the value always starts at column 16. For
  // example, Line("S IDE", "D7") is "S IDE", then ten blanks, then "D7".
  std::string line = key_and_free_text;
  line.resize(15, ' ');
  return line + value;
}

using Entry = testing_support::PackageEntry;

// The archive of `entries` under the tests' key and block stream length.
std::vector<uint8_t> BuildArchive(const std::vector<Entry>& entries) {
  testing_support::PackageOptions options;
  options.key = kKey;
  options.block_stream_length = kBlockStreamLength;
  return testing_support::BuildPackage(entries, options);
}

// CR LF is one ending, and a lone CR or LF is one ending each. LF CR is therefore two endings,
// with an empty line between them. A final ending adds no empty line, but "\n" alone gives one
// empty line. The first NUL ends the text and keeps the partial line before it, as with "tw". In
// "one\r\0\ntwo", the CR ends "one" and the NUL ends everything.
TEST(SplitManifestLinesTest, SplitsAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"last line without an ending", "one\r\ntwo", {"one", "two"}},
      {"LF CR is two endings", "one\n\rtwo", {"one", "", "two"}},
      {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
      {"empty lines kept", "\r\n\none\r\r\n", {"", "", "one", ""}},
      {"empty text", "", {}},
      {"a lone ending", "\n", {""}},
      {"first NUL ends the text", std::string("one\r\ntw\0o\r\nthree", 16), {"one", "tw"}},
      {"NUL between CR and LF", std::string("one\r\0\ntwo", 9), {"one"}},
      {"NUL first", std::string("\0one", 4), {}},
      {"other control characters stay", "a\tb\x1a\r\n", {"a\tb\x1a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::SplitManifestLines(c.text), c.lines);
  }
}

// The reader works on shared state: TheManifest()'s two values, the archive key, the block stream
// length, the archive memory and the code page. SetUp sets all of these for each test.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheManifest().ManifestIdeSpec.clear();
    TheManifest().ManifestFolderName.clear();
    SetArchiveKey(kKey);
    SetBlockStreamLength(kBlockStreamLength);
    // The values' bytes mean Windows-1252 text here, whatever the system's code page.
    SetArchiveCodePage(format::CodePage::kWindows1252);
  }
  void TearDown() override {
    // The reader is detached from package_ here, because that memory is freed with the fixture.
    // The system code page is put back so that later tests see the default.
    SetArchiveMemory(nullptr, 0);
    SetArchiveCodePage(format::CodePage::kSystemAnsi);
    TheManifest().ManifestIdeSpec.clear();
    TheManifest().ManifestFolderName.clear();
  }

  // Makes `archive`, followed by `zero_tail` zero bytes, the package block's archive area.
  void UsePackage(std::vector<uint8_t> archive, size_t zero_tail = kZeroTail) {
    // The reader reads this memory in place, so package_ must stay unchanged until the next
    // UsePackage. The zero tail is added after the archive's own bytes.
    package_ = std::move(archive);
    package_.resize(package_.size() + zero_tail, 0);
    SetArchiveMemory(package_.data(), static_cast<int32_t>(package_.size()));
  }
  // Builds a package whose only entry is a top-level id.txt holding `text`.
  void UseManifest(const std::string& text) { UsePackage(BuildArchive({{"id.txt", false, text}})); }

  void ExpectValues(const std::string& ide_spec, const std::string& folder_name) {
    EXPECT_EQ(TheManifest().ManifestIdeSpec, ide_spec);
    EXPECT_EQ(TheManifest().ManifestFolderName, folder_name);
  }

  // Records the busy-cursor calls the reader makes, which BusyCursorAroundEveryReading checks.
  RecordingUi ui_;
  std::vector<uint8_t> package_;
};

// A text of exactly `size` bytes: `head`, then comment lines, the last one ending at `size`.
std::string PaddedTo(const std::string& head, size_t size) {
  std::string text = head;
  while (size - text.size() > 80) text += Line("# comment", "ignored") + "\r\n";
  // The loop adds 24-byte comment lines while more than 80 bytes are left. The last line is "#",
  // then blanks, then CR LF, and it fills the rest exactly, so the text reaches `size` bytes with
  // no partial line.
  text += "#" + std::string(size - text.size() - 3, ' ') + "\r\n";
  return text;
}

// Only an upper-case S or D in column 1 counts as a key, and the value starts at column 16. A key
// line shorter than 16 characters sets its value to empty. The value is first cut to 100
// characters; then leading and trailing blanks and control characters are trimmed. For example, a
// blank plus 99 x's plus "END" is cut to the blank and the 99 x's, then trimmed to the 99 x's.
// Only the first 10,000 bytes of the entry are read: a D line placed at byte 9,980 has its value
// begin at byte 9,995, so only "Vexil" fits.
TEST_F(ManifestTest, ReadsValuesByColumn) {
  const std::string s7 = Line("S IDE", "D7");
  const std::string d_vex = Line("D folder", "Vexilor");
  const std::string x99 = std::string(99, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string ide_spec;
    std::string folder_name;
  };
  const std::vector<Case> cases = {
      {"CR LF endings", s7 + "\r\n" + d_vex + "\r\n", "D7", "Vexilor"},
      {"CR endings", s7 + "\r" + d_vex + "\r", "D7", "Vexilor"},
      {"LF endings", s7 + "\n" + d_vex + "\n", "D7", "Vexilor"},
      {"last line without an ending", s7 + "\r\n" + d_vex, "D7", "Vexilor"},
      {"key letter and blanks only", "S" + std::string(30, ' ') + "\r\n" + d_vex, "", "Vexilor"},
      {"lines shorter than 16 characters", "S23456789012345\r\nD short", "", ""},
      {"a 16-character line", Line("S", "C") + "\r\n" + Line("D", "V"), "C", "V"},
      {"columns 2 to 15 are not read", "SD7 D7 D7 D7 D7C5", "C5", "old folder"},
      {"blanks and control characters around the value", Line("D", "\t \x01Vexilor Pro\x1f  \t"),
       "old spec", "Vexilor Pro"},
      {"characters above 127 are not blanks", Line("D", "\xA0\xE9t\xE9\xA0"), "old spec",
       "\xC2\xA0\xC3\xA9t\xC3\xA9\xC2\xA0"},
      {"value cut after its 100th character", Line("D", x99 + "yz-tail"), "old spec", x99 + "y"},
      {"cut before blanks are removed: leading blank", Line("D", " " + x99 + "END"), "old spec",
       x99},
      {"cut before blanks are removed: trailing blanks",
       Line("D", std::string(95, 'x') + "     TAIL"), "old spec", std::string(95, 'x')},
      {"lower-case keys ignored", Line("s", "D9") + "\r\n" + Line("d", "lower"), "old spec",
       "old folder"},
      {"other keys and empty lines ignored",
       "\r\n\r\n" + Line("X", "x") + "\r\n" + Line(" S", "D2") + "\r\n" + Line("#D", "y"),
       "old spec", "old folder"},
      {"last line wins",
       Line("S", "D5") + "\r\n" + Line("D", "a") + "\r\n" + s7 + "\r\n" + Line("D", "b"), "D7",
       "b"},
      {"a NUL ends the text", s7 + "\r\n" + std::string(1, '\0') + d_vex, "D7", "old folder"},
      {"a NUL inside a value", Line("D", "Vexi") + std::string(1, '\0') + "lor", "old spec",
       "Vexi"},
      {"a D line beyond the first 10,000 bytes", PaddedTo(s7 + "\r\n", 10'000) + d_vex, "D7",
       "old folder"},
      {"a value cut by the 10,000-byte limit", PaddedTo(s7 + "\r\n", 9'980) + Line("D", "Vexilor"),
       "D7", "Vexil"},
      {"an empty entry", "", "old spec", "old folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are seeded before each row, so a row that sets nothing shows that the values
    // were kept.
    TheManifest().ManifestIdeSpec = "old spec";
    TheManifest().ManifestFolderName = "old folder";
    UseManifest(c.text);
    ReadManifest();
    ExpectValues(c.ide_spec, c.folder_name);
  }
}

// The first entry whose first path part is id.txt, in any letter case, is taken, even when it is a
// file inside a folder of that name. Entries below a part folder do not match, and neither do
// longer names.
TEST_F(ManifestTest, FindsTheFirstEntryNamedIdTxt) {
  const std::string manifest = Line("S", "C5") + "\r\n" + Line("D", "Found");
  const std::string other = Line("S", "D1") + "\r\n" + Line("D", "Wrong");
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* ide_spec;
    const char* folder_name;
  };
  const std::vector<Case> cases = {
      {"after other parts",
       {{"C\\lib\\x.dcu", false, other},
        {"S\\Setup.exe", false, other},
        {"id.txt", false, manifest}},
       "C5",
       "Found"},
      {"name in upper case", {{"ID.TXT", false, manifest}}, "C5", "Found"},
      {"the first of two", {{"Id.Txt", false, manifest}, {"id.txt", false, other}}, "C5", "Found"},
      {"an entry below a folder of that name", {{"id.txt\\inner", false, manifest}}, "C5", "Found"},
      {"not below a part folder", {{"C\\id.txt", false, other}}, "old spec", "old folder"},
      {"not a longer name",
       {{"id.txt.bak", false, other}, {"id.txtx", false, other}},
       "old spec",
       "old folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheManifest().ManifestIdeSpec = "old spec";
    TheManifest().ManifestFolderName = "old folder";
    UsePackage(BuildArchive(c.entries));
    ReadManifest();
    ExpectValues(c.ide_spec, c.folder_name);
  }
}

// Builds a header with only a name and a size, so a test can place sizes such as -1 or 0x7FFFFFFF
// in front of id.txt.
format::EntryHeader RawHeader(const std::string& name, int32_t size) {
  format::EntryHeader header{};
  format::SetEntryName(header, name);
  header.size = size;
  return header;
}

std::vector<uint8_t> ArchiveWithRawHeaderFirst(const format::EntryHeader& first,
                                               const std::string& text) {
  MemoryArchive archive(kKey, kBlockStreamLength);
  archive.writer().AddRawHeader(first);
  EntrySpec spec;
  spec.name = "id.txt";
  archive.writer().AddFile(spec, text);
  return archive.bytes();
}

// Every row leaves both values as they were. This includes the two bad-size rows, where a readable
// id.txt follows the bad header: the reader does not go on past that header.
TEST_F(ManifestTest, NothingFoundKeepsBothValues) {
  const std::string manifest = Line("S", "C5") + "\r\n" + Line("D", "New");
  std::vector<uint8_t> garbage(3 * format::kEntryHeaderSize);
  uint32_t state = 12345;
  for (uint8_t& byte : garbage) {
    // A linear congruential step with a fixed seed, so the "garbage" row gets the same bytes on
    // every run.
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  std::vector<uint8_t> cut_short = BuildArchive({{"id.txt", false, manifest}});
  // Cut to one byte less than a header and given no zero tail, so the archive area ends inside its
  // first header.
  cut_short.resize(format::kEntryHeaderSize - 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    size_t zero_tail;
  };
  const std::vector<Case> cases = {
      {"no id.txt",
       BuildArchive({{"C\\readme.txt", false, manifest}, {"S\\Setup.exe", false, "MZ"}}),
       kZeroTail},
      {"no entries at all", {}, kZeroTail},
      {"an empty archive area", {}, 0},
      {"garbage", garbage, 0},
      {"a negative size before id.txt", ArchiveWithRawHeaderFirst(RawHeader("C\\a", -1), manifest),
       kZeroTail},
      {"a size beyond the archive before id.txt",
       ArchiveWithRawHeaderFirst(RawHeader("C\\a", 0x7FFFFFFF), manifest), kZeroTail},
      {"a header cut short at the end of the area", cut_short, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheManifest().ManifestIdeSpec = "old spec";
    TheManifest().ManifestFolderName = "old folder";
    UsePackage(c.archive, c.zero_tail);
    ReadManifest();
    ExpectValues("old spec", "old folder");
  }
}

// Each reading changes only the keys its text contains, and a package without id.txt changes
// nothing. "S\r\nD" empties both values, because a key line shorter than 16 characters gives an
// empty value.
TEST_F(ManifestTest, LaterReadingsKeepWhatTheirTextDoesNotSet) {
  struct Step {
    const char* name;
    std::optional<std::string> manifest;  // none: a package without id.txt
    const char* ide_spec;
    const char* folder_name;
  };
  const std::vector<Step> steps = {
      {"first reading sets both", Line("S", "D7") + "\r\n" + Line("D", "Vexilor"), "D7", "Vexilor"},
      {"second sets only S", Line("S", "C5"), "C5", "Vexilor"},
      {"third sets only D", Line("D", "Other"), "C5", "Other"},
      {"a package without a manifest", std::nullopt, "C5", "Other"},
      {"a manifest without keys", Line("X", "nothing"), "C5", "Other"},
      {"both set to empty", "S\r\nD", "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.manifest) {
      UseManifest(*step.manifest);
    } else {
      UsePackage(BuildArchive({{"C\\readme.txt", false, "x"}}));
    }
    ReadManifest();
    ExpectValues(step.ide_spec, step.folder_name);
  }
}

// The busy cursor is turned on and then off exactly once per reading, whether or not a manifest is
// found.
TEST_F(ManifestTest, BusyCursorAroundEveryReading) {
  const std::vector<UiCall> busy_around = {{UiCall::Kind::kBusyCursor, "1"},
                                           {UiCall::Kind::kBusyCursor, "0"}};
  UseManifest(Line("S", "D7"));
  ReadManifest();
  EXPECT_EQ(ui_.Calls(), busy_around);

  UsePackage(BuildArchive({{"C\\readme.txt", false, "x"}}));
  ReadManifest();
  std::vector<UiCall> twice = busy_around;
  twice.insert(twice.end(), busy_around.begin(), busy_around.end());
  EXPECT_EQ(ui_.Calls(), twice);
}

// An empty path reads the package memory. The name matches the first entry whose first path part
// equals it in any letter case, so "c" finds C\readme.txt. The text comes back as lines split the
// way SplitManifestLines splits them, ending at the NUL, or nullopt when no entry matches.
TEST_F(ManifestTest, ReadArchiveTextGivesTheLinesOrNone) {
  UsePackage(BuildArchive({{"C\\readme.txt", false, "readme\r\ntext"},
                           {"id.txt", false, std::string("one\r\ntwo\0three", 14)}}));
  struct Case {
    const char* name;
    const char* entry_name;
    std::optional<StringList> lines;
  };
  const std::vector<Case> cases = {
      {"manifest, cut at the NUL", "id.txt", StringList{"one", "two"}},
      {"first entry of a part", "c", StringList{"readme", "text"}},
      {"no such entry", "S", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadArchiveText("", c.entry_name), c.lines);
  }
}

// Adds a temporary folder so tests can write archive files to disk.
class ManifestFileTest : public ManifestTest {
 protected:
  testing_support::TempFolder temp_;
};

// With a path, the archive is read from that file. A missing file gives nullopt. Each call, the
// failing one included, shows the busy cursor on and then off.
TEST_F(ManifestFileTest, ReadArchiveTextReadsAnArchiveFile) {
  const std::vector<uint8_t> archive =
      BuildArchive({{"id.txt", false, Line("S", "C4") + "\r\n" + Line("D", "FromFile")}});
  const std::string path = temp_.Sub("package.bin");
  testing_support::WriteTextFile(path, std::string(archive.begin(), archive.end()));
  EXPECT_EQ(ReadArchiveText(path, "id.txt"), (StringList{Line("S", "C4"), Line("D", "FromFile")}));
  EXPECT_EQ(ReadArchiveText(temp_.Sub("missing.bin"), "id.txt"), std::nullopt);
  const UiCall on{UiCall::Kind::kBusyCursor, "1"};
  const UiCall off{UiCall::Kind::kBusyCursor, "0"};
  EXPECT_EQ(ui_.Calls(), (std::vector<UiCall>{on, off, on, off}));
}

// The values are the package's text: read by their columns as stored, then decoded with the
// package's code page, as its names are. The same D value is "Café" stored either way.
TEST_F(ManifestTest, ValuesAreDecodedWithThePackagesCodePage) {
  // The value's bytes are decoded with the code page set for the archive, so both stored forms end
  // up as the same UTF-8 text.
  struct Case {
    const char* name;
    format::CodePage code_page;
    std::string stored;
  };
  const Case cases[] = {
      {"Windows-1252", format::CodePage::kWindows1252, "Caf\xE9"},
      {"UTF-8", format::CodePage::kUtf8, "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetArchiveCodePage(c.code_page);
    UseManifest(Line("S", "D7") + "\r\n" + Line("D", c.stored));
    ReadManifest();
    ExpectValues("D7", "Caf\xC3\xA9");
  }
  // Bytes that are not text in the code page come out as U+FFFD, never as bytes of another.
  SetArchiveCodePage(format::CodePage::kUtf8);
  // Under UTF-8, a lone 0xE9 is no valid sequence, so it becomes U+FFFD.
  UseManifest(Line("D", "Caf\xE9"));
  ReadManifest();
  EXPECT_EQ(TheManifest().ManifestFolderName, "Caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace archive
