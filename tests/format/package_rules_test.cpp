// The package rules that the installer and setup-pack share: names Windows can create, paths that
// stay below their folder, names as Windows compares them, destination lengths, and the manifest's
// values.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/package_rules.h"

namespace format {
namespace {

// ComponentProblem judges one path component and EscapeProblem a whole relative path. Each returns
// an optional problem, so a row counts as plain exactly when nothing comes back.
TEST(PackageRulesTest, ComponentsAndEscapes) {
  struct Case {
    const char* name;
    std::string component;
    bool plain;
  };
  // Refused are empty names, dot-only and dot-and-blank names, reserved and control characters,
  // and device names in any case or with blanks or an extension. Accepted are longer words, COM10,
  // a device name after a dot, and a leading dot.
  const std::vector<Case> components = {
      {"plain", "Vexilor Widgets 2.4", true}, {"leading dot", ".hidden", true},
      {"empty", "", false},                   {"dot", ".", false},
      {"dot dot", "..", false},               {"dots and blanks", ". .", false},
      {"colon", "a:b", false},                {"question mark", "a?", false},
      {"slash", "a/b", false},                {"tab", "a\tb", false},
      {"device", "NUL", false},               {"device in lower case", "aux", false},
      {"device with an extension", "con.txt", false},
      {"device, blanks, extension", "Com1 .log", false},
      {"console input", "CONIN$", false},     {"printer port", "lpt9", false},
      {"longer than a device", "console", true}, {"port number 10", "COM10", true},
      {"device name inside", "my.nul", true}, {"dot inside", "read.me", true},
      // Windows reserves port 0 and the superscripts one to three too (names are UTF-8 text).
      {"port number 0", "COM0", false},       {"printer port 0", "LPT0", false},
      {"superscript one", "COM\xC2\xB9", false},
      {"superscript three, extension", "lpt\xC2\xB3.txt", false},
      {"superscript two after a digit", "COM1\xC2\xB2", true},
      {"superscript four is no port", "COM\xE2\x81\xB4", true},
      // Windows drops a trailing dot or blank: "readme." is the file "readme".
      {"trailing dot", "readme.", false},     {"trailing blank", "readme ", false},
  };
  for (const Case& c : components) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!format::ComponentProblem(c.component).has_value(), c.plain);
  }
  // Whole relative paths go in the component field. Slash and backslash both separate components,
  // so a climb, a device or a trailing dot or blank is caught through either, while the empty path
  // (the destination itself) is accepted.
  const std::vector<Case> relative_paths = {
      {"nothing: the destination itself", "", true},
      {"nested", "lib\\x.dcu", true},
      {"slash-separated", "lib/x.dcu", true},
      {"parent", "lib\\..\\..\\x", false},
      {"parent through a slash", "lib/../../x", false},
      {"absolute", "\\x", false},
      {"absolute with a slash", "/etc/passwd", false},
      {"drive", "D:x", false},
      {"empty component", "lib\\\\x", false},
      {"trailing separator", "lib\\", false},
      {"dots and blanks", "lib\\ . \\x", false},
      {"device as the file", "lib\\nul.txt", false},
      {"device as a folder", "CON\\x", false},
      {"device through a slash", "lib/aux.c", false},
      {"folder with a trailing dot", "lib.\\x", false},
      {"file with a trailing blank", "lib\\x ", false},
  };
  for (const Case& c : relative_paths) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!format::EscapeProblem(c.component).has_value(), c.plain);
  }
}

// Names (UTF-8) Windows takes for one: the letters of the Latin, Greek and Cyrillic scripts fold
// together; the division sign and the sharp s have no other case, nor have Japanese characters.
TEST(PackageRulesTest, FoldsCaseAsWindowsComparesNames) {
  // Both names go through FoldCaseAsWindows and the results are compared with ==, so a pair counts
  // as one name only when the two folds match byte for byte.
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"ASCII letters", "C\\Lib\\a.txt", "c\\LIB\\A.TXT", true},
      {"e acute", "caf\xC3\xA9", "CAF\xC3\x89", true},
      {"s caron", "\xC5\xA1", "\xC5\xA0", true},
      {"y diaeresis", "\xC3\xBF", "\xC5\xB8", true},
      {"division sign and multiplication sign", "\xC3\xB7", "\xC3\x97", false},
      {"sharp s keeps its form", "\xC3\x9F", "SS", false},
      {"Greek, final sigma", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82",
       "\xCE\x9B\xCE\x8C\xCE\x93\xCE\x9F\xCE\xA3", true},
      {"Cyrillic", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B",
       true},
      {"Cyrillic io", "\xD1\x91", "\xD0\x81", true},
      {"Japanese has no case", "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB",
       "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB", true},
      {"Latin a and Cyrillic a look alike but differ", "a", "\xD0\xB0", false},
      {"different names", "a.txt", "b.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::FoldCaseAsWindows(c.a) == format::FoldCaseAsWindows(c.b), c.same);
  }
}

// The names written by several threads at once: only those that no other spelling reaches.
TEST(PackageRulesTest, PlainAsciiPathsHaveOneSpelling) {
  // IsPlainAsciiPath is true only for a nonempty backslash-separated ASCII path. The rows refuse
  // tildes, bytes above ASCII, control characters, slashes, colons, trailing dots or blanks,
  // devices, parents and empty components.
  struct Case {
    const char* name;
    std::string path;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"nested", "lib\\Unit1.dcu", true},
      {"blanks and punctuation inside", "my lib\\a-b_c (1)+[x]{y}!#$%&'@^,;=`.txt", true},
      {"a short name's tilde", "PROGRA~1\\x.txt", false},
      {"a letter beyond ASCII", "caf\xE9.txt", false},
      {"a control character", "a\x01.txt", false},
      {"slash-separated", "lib/x.dcu", false},
      {"a stream", "x.txt:more", false},
      {"a trailing dot", "x.txt.", false},
      {"a trailing blank", "lib \\x", false},
      {"a device", "nul.txt", false},
      {"parent", "lib\\..\\x", false},
      {"empty component", "lib\\\\x", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::IsPlainAsciiPath(c.path), c.plain);
  }
}

TEST(PackageRulesTest, TypicalDestinationLength) {
  // The result is nullopt for an entry without a known part letter, the manifest among them;
  // otherwise it is 60 plus the folder's length plus 1 plus the entry's tail after the part
  // letter.
  struct Case {
    const char* name;
    std::string entry;
    std::string library_folder;
    std::optional<size_t> length;
  };
  // Worked: "C\\lib\\x.dcu" with an empty D value gives 60 + 7 + 1 + 9, the 9 being "lib\\x.dcu".
  // "c" alone gives 60 + 7 + 1, so a lower-case letter is accepted. "S\\a" with a 100-character D
  // value gives 60 + 100 + 1 + 1.
  const std::vector<Case> cases = {
      {"library part, default folder", "C\\lib\\x.dcu", "", 60 + 7 + 1 + 9},
      {"part folder itself", "c", "Widgets", 60 + 7 + 1},
      {"long D value", "S\\a", std::string(100, 'd'), 60 + 100 + 1 + 1},
      {"application part ignores D", "P\\Setup.exe", "Widgets", 60 + 7 + 1 + 9},
      {"unknown part", "X\\y", "", std::nullopt},
      {"manifest", "id.txt", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::TypicalDestinationLength(c.entry, c.library_folder), c.length);
  }
}

TEST(PackageRulesTest, ManifestValues) {
  // The test turns an absent parsed value into an empty string before running IdeSpecProblem and
  // FolderNameProblem on it, so reading and judging a value are checked apart.
  struct Case {
    const char* name;
    std::string text;
    std::string ide_spec;
    std::string folder_name;
    bool ide_spec_ok;
    bool folder_ok;
  };
  // A key is an upper-case S or D as a line's first character, and its value starts at the
  // sixteenth character, with trailing blanks and a carriage return dropped. A later line replaces
  // an earlier one, and a line too short to reach the value empties it. Nothing after a NUL is
  // read; the length 36 keeps the NUL inside the std::string.
  const std::vector<Case> cases = {
      {"usual", "S IDE:         D7\r\nD Folder:      Vexilor Widgets  \r\n", "D7",
       "Vexilor Widgets", true, true},
      {"last line wins", "S              D5\nS              C6\n", "C6", "", true, true},
      {"short line empties", "S              D7\nS short\n", "", "", false, true},
      {"lower-case key ignored", "s              D7\nd              X\n", "", "", false, true},
      {"text after NUL ignored", std::string("S              D7\n\0D              X\n", 36), "D7",
       "", true, true},
      {"nested folder", "S              C5\nD              Vendor\\Widgets\n", "C5",
       "Vendor\\Widgets", true, true},
      {"version not a digit", "S              DX\n", "DX", "", false, true},
      {"too long", "S              D10\n", "D10", "", false, true},
      {"climbing folder", "S              D7\nD              ..\\x\n", "D7", "..\\x", true, false},
      {"drive folder", "S              D7\nD              c:\\x\n", "D7", "c:\\x", true, false},
      {"rooted folder", "S              D7\nD              \\x\n", "D7", "\\x", true, false},
      {"trailing backslash", "S              D7\nD              x\\\n", "D7", "x\\", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const format::ManifestValues values = format::ParseManifestText(c.text);
    const std::string ide_spec = values.ide_spec.value_or(std::string());
    const std::string folder_name = values.folder_name.value_or(std::string());
    EXPECT_EQ(ide_spec, c.ide_spec);
    EXPECT_EQ(folder_name, c.folder_name);
    // "DX" (no digit), "D10" (too long) and an empty value fail IdeSpecProblem. FolderNameProblem
    // accepts an empty folder but refuses one that climbs, names a drive, starts at the root or
    // ends in a backslash.
    EXPECT_EQ(!format::IdeSpecProblem(ide_spec).has_value(), c.ide_spec_ok);
    EXPECT_EQ(!format::FolderNameProblem(folder_name).has_value(), c.folder_ok);
  }
}

}  // namespace
}  // namespace format
