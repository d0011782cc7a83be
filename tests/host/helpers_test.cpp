/*
 * Checks the installer's string, temporary-folder and tree-deletion helpers against tables of
 * cases, each row run under SCOPED_TRACE so a failure names its row. AddBackslash and
 * UpperCaseAscii are called directly. The temporary-folder tests control what
 * host::PlatformTempPath sees through ScopedTempEnvironment and ScopedCurrentFolder, and on POSIX
 * they build the c:/... fallback folders themselves inside the test folder. The DeleteTree tests
 * build a tree with MakeTree, delete it, then compare what Contents lists below the test folder;
 * every row reuses the same tree name, so each one clears what is left before the next.
 */
#include "format/names.h"
#include "host/helpers.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/files.h"
#include "tests/support/platform_support.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IsWindows;
using testing_support::TempFolderTest;
using testing_support::WriteTextFile;

// ---- Strings ----

TEST(AddBackslashTest, AppendsOnlyWhenMissing) {
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  // Only a final backslash counts: a final forward slash still gets a backslash appended, and a
  // doubled one stays doubled, so the helper looks at the last character alone. Empty input stays
  // empty rather than becoming a lone backslash.
  const Case cases[] = {
      {"drive root keeps its backslash", "c:\\", "c:\\"},
      {"folder gets one", "c:\\x", "c:\\x\\"},
      {"empty stays empty", "", ""},
      {"relative name gets one", "Quillon", "Quillon\\"},
      {"a slash is not a backslash", "c:/x/", "c:/x/\\"},
      {"two backslashes stay two", "c:\\x\\\\", "c:\\x\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::AddBackslash(c.path), c.expected);
  }
}

TEST(UpperCaseAsciiTest, ChangesOnlyTheLettersAToZ) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Only bytes 'a' to 'z' change. The neighbours '`' and '{' of the lower range and '@' and '[' of
  // the upper range stay, and so do bytes from 0x80. An embedded NUL neither stops the conversion
  // nor is dropped, which is why those rows build std::string with an explicit length of 3.
  const Case cases[] = {
      {"whole alphabet", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"mixed with digits and separators", "c\\Lib\\x_1.dcu", "C\\LIB\\X_1.DCU"},
      {"neighbours of the letter ranges", "`{@[", "`{@["},
      {"bytes from 0x80 stay", "\xe4\xf6\xfc\xe9\xff", "\xe4\xf6\xfc\xe9\xff"},
      {"NUL bytes stay in place", std::string("a\0b", 3), std::string("A\0B", 3)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::UpperCaseAscii(c.text), c.expected);
  }
}

// ---- Temporary folder ----

using TempFolderChoiceTest = TempFolderTest;

TEST_F(TempFolderChoiceTest, GetTempFolderIsThePlatformsFolderEndingInABackslash) {
  const std::string folder = host::GetTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(host::FolderExists(folder)) << folder;
  // The comparison holds only while the platform's folder fits 144 characters with its NUL; the
  // long-path test further down shows what GetTempFolder returns when it does not.
  const std::optional<std::string> platform = host::PlatformTempPath(144);
  ASSERT_TRUE(platform.has_value());
  EXPECT_EQ(folder, format::AddBackslash(*platform));
}

TEST_F(TempFolderChoiceTest, PlatformTempPathMustFitTheBufferWithItsNul) {
  // Points the platform's temporary-folder lookup at the test folder for this test's lifetime, so
  // the expected answer is known in advance.
  const testing_support::ScopedTempEnvironment environment(temp_.path());
  // Both platforms answer with the folder and a trailing separator.
  const std::string expected = format::AddBackslash(temp_.path());
  struct Case {
    const char* name;
    size_t buffer_chars;
    bool fits;
  };
  // The boundary is expected.size() + 1, the answer plus its terminating NUL: for a 20-character
  // answer, 21 fits and 20 does not. Too small a buffer, including a zero-size one, gives nullopt
  // rather than a cut-off path.
  const Case cases[] = {
      {"room for the NUL", expected.size() + 1, true},
      {"plenty of room", expected.size() + 100, true},
      {"no room for the NUL", expected.size(), false},
      {"far too small", 3, false},
      {"no buffer", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> path = host::PlatformTempPath(c.buffer_chars);
    // ASSERT rather than EXPECT: on a mismatch the row stops before an empty optional could be
    // read.
    ASSERT_EQ(path.has_value(), c.fits);
    if (c.fits) {
      EXPECT_EQ(*path, expected);
    }
  }
}

// On POSIX a drive letter means nothing, so "c:\Temp\" is a folder "c:/Temp" below the current
// folder: the test makes its fallbacks inside its own folder. On Windows they are the machine's
// folders, and every Windows (and Wine prefix) has c:\Windows\Temp.
TEST_F(TempFolderChoiceTest, FallsBackInTheDocumentedOrder) {
  // Makes the test folder current, so on POSIX the relative fallbacks c:/Windows/Temp, c:/Temp and
  // c:/tmp land inside it.
  const testing_support::ScopedCurrentFolder current(temp_.path());
  const std::string asked_existing = format::AddBackslash(temp_.path());
  // The name ends in a backslash and is never created, so it stands for an asked folder that does
  // not exist.
  const std::string asked_missing = temp_.Sub("missing\\");
  struct Case {
    const char* name;
    std::string asked;
    std::vector<std::string> posix_fallbacks_made;
    std::string expected_posix;
    std::string expected_windows;
  };
  const Case cases[] = {
      {"asked folder exists",
       asked_existing,
       {"c:/Windows/Temp", "c:/Temp", "c:/tmp"},
       asked_existing,
       asked_existing},
      {"nothing exists: c:\\ untested", asked_missing, {}, "c:\\", "c:\\Windows\\Temp\\"},
      {"nothing asked", "", {}, "c:\\", "c:\\Windows\\Temp\\"},
      {"only c:\\tmp", asked_missing, {"c:/tmp"}, "c:\\tmp\\", "c:\\Windows\\Temp\\"},
      {"c:\\Temp before c:\\tmp",
       asked_missing,
       {"c:/tmp", "c:/Temp"},
       "c:\\Temp\\",
       "c:\\Windows\\Temp\\"},
      {"c:\\Windows\\Temp first",
       asked_missing,
       {"c:/tmp", "c:/Temp", "c:/Windows/Temp"},
       "c:\\Windows\\Temp\\",
       "c:\\Windows\\Temp\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!IsWindows()) {
      // Each row starts with no c: folder, so fallbacks made for an earlier row cannot decide a
      // later one.
      fs::remove_all("c:");
      for (const std::string& folder : c.posix_fallbacks_made) fs::create_directories(folder);
    }
    // Expected answers are spelled with backslashes even on POSIX, where the folders were created
    // with forward slashes.
    EXPECT_EQ(host::TempFolderOrFallback(c.asked),
              IsWindows() ? c.expected_windows : c.expected_posix);
  }
}

TEST_F(TempFolderChoiceTest, GetTempFolderFallsBackWhenThePathDoesNotFit) {
  // 150 characters of name alone: the answer cannot fit 144 characters with its NUL.
  const std::string long_folder = temp_.Sub(std::string(150, 'x'));
  // NativePath turns the installer-spelled path into the platform's form before std::filesystem
  // sees it.
  fs::create_directories(host::NativePath(long_folder));
  const testing_support::ScopedTempEnvironment environment(long_folder);
  const testing_support::ScopedCurrentFolder current(temp_.path());
  // Only c:/Temp is made, so on POSIX the fallback passes over c:\Windows\Temp and lands on
  // c:\Temp.
  if (!IsWindows()) fs::create_directories("c:/Temp");
  EXPECT_FALSE(host::PlatformTempPath(144).has_value());
  // The platform's own answer fails, yet GetTempFolder still returns a folder: the one the
  // fallback order picks.
  EXPECT_EQ(host::GetTempFolder(), IsWindows() ? "c:\\Windows\\Temp\\" : "c:\\Temp\\");
}

// ---- DeleteTree ----

// Everything below the test folder, as sorted installer-spelled relative paths. Links are listed
// and not entered.
std::vector<std::string> Contents(const std::string& root) {
  std::vector<std::string> found;
  // Each entry is made relative to the native root and its separators turned back into
  // backslashes, so results compare against installer-spelled strings. Sorting removes any
  // dependence on the iterator's order.
  const fs::path base(host::NativePath(root));
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = it->path().lexically_relative(base).generic_string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    found.push_back(relative);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// One item of a tree to build; attributes, when not zero, are set through host::SetAttributes
// after the item exists.
struct TreeItem {
  std::string path;  // below the tree; a trailing backslash makes a folder
  uint32_t attributes = 0;
};

void MakeTree(const std::string& root, const std::vector<TreeItem>& items) {
  // Files get their parent folders first and contents naming their own path. A failed ASSERT here
  // returns from MakeTree only, not from the calling test.
  fs::create_directories(host::NativePath(root));
  for (const TreeItem& item : items) {
    const std::string path = root + "\\" + item.path;
    // A trailing backslash marks a folder, which lets a tree hold an empty folder.
    if (item.path.back() == '\\') {
      fs::create_directories(host::NativePath(path));
    } else {
      fs::create_directories(fs::path(host::NativePath(path)).parent_path());
      WriteTextFile(path, "contents of " + item.path);
      ASSERT_TRUE(fs::is_regular_file(host::NativePath(path))) << path;
    }
    if (item.attributes != 0) {
      ASSERT_TRUE(host::SetAttributes(path, item.attributes)) << path;
    }
  }
}

using DeleteTreeTest = TempFolderTest;

TEST_F(DeleteTreeTest, DeletesWhatItCanAndSkipsDotNames) {
  struct Case {
    const char* name;
    std::vector<TreeItem> items;
    bool trailing_backslash;
    std::vector<std::string> left_posix;
    std::vector<std::string> left_windows;
  };
  // Names beginning with a dot (.config, .git) stay with their contents and every folder above
  // them, while the items beside them, such as a.txt, sub\b.txt and y.txt, still go.
  const Case cases[] = {
      {"nested folders and files all go",
       {{"a.txt"}, {"sub\\b.txt"}, {"sub\\deeper\\c.dcu"}, {"empty\\"}},
       false,
       {},
       {}},
      {"named with a trailing backslash", {{"a.txt"}, {"sub\\b.txt"}}, true, {}, {}},
      {"a file named .config keeps itself and its folder",
       {{".config"}, {"a.txt"}, {"sub\\b.txt"}},
       false,
       {"tree", "tree\\.config"},
       {"tree", "tree\\.config"}},
      {"a folder named with a dot is skipped too",
       {{"sub\\.git\\HEAD"}, {"sub\\x.txt"}, {"y.txt"}},
       false,
       {"tree", "tree\\sub", "tree\\sub\\.git", "tree\\sub\\.git\\HEAD"},
       {"tree", "tree\\sub", "tree\\sub\\.git", "tree\\sub\\.git\\HEAD"}},
      {"hidden and system files go",
       {{"h.sys", host::kAttributeHidden | host::kAttributeSystem}, {"sub\\a.txt"}},
       false,
       {},
       {}},
      // Windows refuses to delete a read-only file, and its folder then stays. On POSIX the
      // read-only bit only takes the file's write permission, and unlink asks the folder's.
      {"a read-only file",
       {{"r.txt", host::kAttributeReadOnly}, {"sub\\b.txt"}},
       false,
       {},
       {"tree", "tree\\r.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = temp_.Sub("tree");
    MakeTree(tree, c.items);
    // Every row builds the same tree name again, so the cleanup after the check must leave nothing
    // behind.
    host::DeleteTree(c.trailing_backslash ? tree + "\\" : tree);
    EXPECT_EQ(Contents(temp_.path()), IsWindows() ? c.left_windows : c.left_posix);
    // Clears the read-only bit so the following remove_all can delete r.txt on Windows; the result
    // is ignored, since most rows have no r.txt.
    host::SetAttributes(tree + "\\r.txt", host::kAttributeNormal);
    // The error_code overload keeps a failed cleanup from throwing out of the loop.
    std::error_code ignored;
    fs::remove_all(host::NativePath(tree), ignored);
  }
}

TEST_F(DeleteTreeTest, AFolderThatDoesNotExistChangesNothing) {
  WriteTextFile(temp_.Sub("sibling.txt"), "stays");
  // Both the plain and the trailing-backslash spellings of a missing path must return without
  // touching the sibling file.
  host::DeleteTree(temp_.Sub("missing"));
  host::DeleteTree(temp_.Sub("missing\\deeper\\"));
  EXPECT_EQ(Contents(temp_.path()), std::vector<std::string>{"sibling.txt"});
}

// Right below a drive root the parent is "c:\", and "c:" alone would mean the drive's current
// folder: the tree goes whole whatever the current folder on that drive is.
TEST_F(DeleteTreeTest, AFolderRightBelowADriveRootGoesWithTheCurrentFolderOnThatDrive) {
  if (!IsWindows()) GTEST_SKIP() << "drive roots exist on Windows only";
  // Named after the test's own temporary folder, so that parallel runs never share it.
  const std::string tree = "C:\\" + temp_.path().substr(temp_.path().find_last_of('\\') + 1);
  MakeTree(tree, {{"a.txt"}, {"sub\\b.txt"}, {"empty\\"}});
  const testing_support::ScopedCurrentFolder current("C:\\windows");
  host::DeleteTree(tree);
  EXPECT_FALSE(host::FolderExists(tree));
  std::error_code ignored;
  // Runs even when DeleteTree left something, so the drive root keeps no test folder.
  fs::remove_all(host::NativePath(tree), ignored);
}

TEST_F(DeleteTreeTest, NeverDeletesThroughALinkedFolder) {
  struct Case {
    const char* name;
    std::string link;    // below the test folder
    std::string target;  // below the test folder
  };
  // One link points outside the tree and the other back at the tree itself, which a walk that
  // followed links would enter again.
  const Case cases[] = {
      {"link to a folder outside the tree", "tree\\sub\\outside-link", "outside"},
      {"link looping back to the tree", "tree\\sub\\loop", "tree"},
  };
  const std::vector<std::string> outside_intact = {"outside", "outside\\keep.txt",
                                                   "outside\\nested", "outside\\nested\\keep.dcu"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTree(temp_.Sub("outside"), {{"keep.txt"}, {"nested\\keep.dcu"}});
    MakeTree(temp_.Sub("tree"), {{"a.txt"}, {"sub\\b.txt"}});
    std::string why_not;
    // When the platform cannot make the link, why_not says why and the test is skipped, not
    // failed.
    if (!testing_support::MakeFolderLink(temp_.Sub(c.link), temp_.Sub(c.target), why_not)) {
      GTEST_SKIP() << "this platform cannot make a folder link here: " << why_not;
    }
    host::DeleteTree(temp_.Sub("tree"));
    // The link itself is removed, so the whole tree goes; what it pointed at stays whole.
    EXPECT_EQ(Contents(temp_.path()), outside_intact);
    std::error_code ignored;
    // Both folders go so that the next row can build them again from nothing.
    fs::remove_all(host::NativePath(temp_.Sub("tree")), ignored);
    fs::remove_all(host::NativePath(temp_.Sub("outside")), ignored);
  }
}

// A link in place of the folder itself (one planted where an installer clears its folder) goes
// as a link: its target is never listed, let alone emptied.
TEST_F(DeleteTreeTest, AFolderThatIsItselfALinkGoesAsALink) {
  // The same link is deleted once by its plain name and once with a trailing backslash; each time
  // only the link may go.
  for (const bool trailing_backslash : {false, true}) {
    SCOPED_TRACE(trailing_backslash ? "named with a trailing backslash" : "named plainly");
    MakeTree(temp_.Sub("outside"), {{"keep.txt"}, {"nested\\keep.dcu"}});
    std::string why_not;
    if (!testing_support::MakeFolderLink(temp_.Sub("tree"), temp_.Sub("outside"), why_not)) {
      GTEST_SKIP() << "this platform cannot make a folder link here: " << why_not;
    }
    host::DeleteTree(trailing_backslash ? temp_.Sub("tree") + "\\" : temp_.Sub("tree"));
    EXPECT_EQ(Contents(temp_.path()), (std::vector<std::string>{"outside", "outside\\keep.txt",
                                                               "outside\\nested",
                                                               "outside\\nested\\keep.dcu"}));
    std::error_code ignored;
    // fs::remove, not remove_all: the link, if DeleteTree left it, goes as one entry, and outside
    // is removed on its own.
    fs::remove(host::NativePath(temp_.Sub("tree")), ignored);
    fs::remove_all(host::NativePath(temp_.Sub("outside")), ignored);
  }
}

}  // namespace
