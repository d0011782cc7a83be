/*
 * Exercises the host file layer through its public calls: path spelling, writing with OutputFile
 * in replacing, appending and create-new modes, attributes and last-write times, the FileHandle
 * owner of a native file, reading with InputFile, and folder calls up to HeldFolder. Most tests
 * use the temporary folder of TempFolderTest and hand the layer paths spelled with backslashes.
 * They then check the disk with std::filesystem or the testing_support helpers. Expectations that
 * differ by platform are picked at run time with IsWindows. Tests that the process or platform
 * cannot exercise end with GTEST_SKIP.
 */
#include "host/files.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_error.h"
#include "tests/support/platform_support.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IsWindows;
using testing_support::ReadWholeFile;
using testing_support::TempFolderTest;
using testing_support::WriteTextFile;

using testing_support::DosDateTime;

// Runs `action`, which must raise a HostError whose text starts with `prefix` and goes on with the
// platform's own description.
void ExpectHostError(const std::function<void()>& action, const std::string& prefix) {
  // Only host::HostError is caught; any other exception leaves this helper and fails the test
  // through gtest's own handling.
  try {
    action();
    // Reached only when the action returned normally.
    ADD_FAILURE() << "no error raised; expected one starting with " << prefix;
  } catch (const host::HostError& error) {
    const std::string text = error.what();
    // substr clamps to the text's length, so a text shorter than the prefix still compares, and
    // fails, instead of throwing.
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // Requires at least one character after the prefix, which is where the platform's description
    // goes.
    EXPECT_GT(text.size(), prefix.size()) << "no platform text in: " << text;
  }
}

// Goes through the layer's own CreateReplacing, Write and Close, so the tests that call it also
// check how the layer handles the path it is given.
void WriteWholeFile(const std::string& path, const std::string& contents) {
  host::OutputFile file = host::OutputFile::CreateReplacing(path);
  file.Write(contents.data(), contents.size());
  file.Close();
}

// For example, "C\\lib\\x.dcu" becomes "C/lib/x.dcu" on POSIX and is returned unchanged on
// Windows; forward slashes are never turned into backslashes.
TEST(NativePathTest, TranslatesSeparatorsOnlyOnPosix) {
  struct Case {
    const char* name;
    std::string path;
    std::string posix;
    std::string windows;
  };
  const Case cases[] = {
      {"relative path", "C\\lib\\x.dcu", "C/lib/x.dcu", "C\\lib\\x.dcu"},
      {"drive letter stays as it is", "c:\\tmp\\", "c:/tmp/", "c:\\tmp\\"},
      {"slashes stay", "/tmp/a", "/tmp/a", "/tmp/a"},
      {"mixed", "/tmp/t\\Quillon\\Setup.exe", "/tmp/t/Quillon/Setup.exe",
       "/tmp/t\\Quillon\\Setup.exe"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected spelling is chosen at run time, so one table serves both platforms.
    EXPECT_EQ(host::NativePath(c.path), IsWindows() ? c.windows : c.posix);
  }
}

// The same answer on both platforms: the file layer separates with either character everywhere.
TEST(ParentFolderTest, IsEverythingBeforeTheLastSeparator) {
  struct Case {
    const char* name;
    std::string path;
    std::string parent;
  };
  const Case cases[] = {
      {"backslashes", "c:\\IDE\\Vexilor\\x.dcu", "c:\\IDE\\Vexilor"},
      {"slashes", "/tmp/a/b", "/tmp/a"},
      {"the last of either", "/tmp\\a/b\\c", "/tmp\\a/b"},
      {"a folder with its trailing separator", "c:\\IDE\\", "c:\\IDE"},
      {"right below a drive root: the drive as spelled", "c:\\x", "c:"},
      {"right below the root", "\\x", ""},
      {"right below the POSIX root", "/tmp", ""},
      {"a bare name", "x.dcu", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For example, "/tmp\\a/b\\c" has its last separator, a backslash, before "c", so the parent
    // is "/tmp\\a/b"; a name with no separator at all has the empty parent.
    EXPECT_EQ(host::ParentFolderOf(c.path), c.parent);
  }
}

// ---- Writing files ----

using OutputFileTest = TempFolderTest;

TEST_F(OutputFileTest, WritesAndReplacesContents) {
  // 3 * 1024 * 1024 + 17 = 3,145,745 bytes, in one Write call.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  // At i = 0 the byte is zero, so the data holds NUL bytes and a write that stopped at one would
  // fail the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
  struct Case {
    const char* name;
    std::optional<std::string> existing;
    std::vector<std::string> writes;
    std::string expected;
  };
  const Case cases[] = {
      {"new file", std::nullopt, {"hello"}, "hello"},
      {"a longer file is cut to the new contents", "a much longer old text", {"new"}, "new"},
      {"no writes leave an empty file", "old", {}, ""},
      {"writes follow each other", std::nullopt, {"ab", "", "cd"}, "abcd"},
      {"one large write", std::nullopt, {large}, large},
  };
  const std::string path = temp_.Sub("out.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with no file at the path unless it sets up existing contents, so cases
    // cannot leak into each other.
    fs::remove(host::NativePath(path));
    if (c.existing) WriteTextFile(path, *c.existing);
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    for (const std::string& piece : c.writes) file.Write(piece.data(), piece.size());
    file.Close();
    // Compared with == inside EXPECT_TRUE so that a failure does not print the megabytes of the
    // large case.
    EXPECT_TRUE(ReadWholeFile(path) == c.expected) << "contents differ";
  }
}

// On Windows the first file, open without sharing, reads back only once the assignment closed it.
TEST_F(OutputFileTest, AMovedFileIsWrittenAndClosedByItsNewOwner) {
  const std::string first_path = temp_.Sub("first.txt");
  const std::string second_path = temp_.Sub("second.txt");
  host::OutputFile first = host::OutputFile::CreateReplacing(first_path);
  host::OutputFile second = host::OutputFile::CreateReplacing(second_path);
  first.Write("old", 3);
  // Move assignment must close the file first held before taking over second's; second is left
  // empty.
  first = std::move(second);
  // The path travels with the open file.
  EXPECT_EQ(first.path(), second_path);
  EXPECT_EQ(ReadWholeFile(first_path), "old");
  // Move construction hands the still-open second file on to third, whose Close ends it.
  host::OutputFile third(std::move(first));
  third.Write("moved", 5);
  third.Close();
  EXPECT_EQ(ReadWholeFile(second_path), "moved");
}

// Error texts name the path in the platform's own spelling (the slashes of POSIX), whatever
// spelling the file layer was given.
TEST_F(OutputFileTest, CreatingFailsWithThePathInThePlatformsSpellingAndItsText) {
  // A folder with the name makes creating a file of that name fail.
  fs::create_directories(host::NativePath(temp_.Sub("taken")));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"folder missing", temp_.Sub("missing\\a.dcu")},
      {"a folder has that name", temp_.Sub("taken")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectHostError([&] { host::OutputFile::CreateReplacing(c.path); },
                    "Cannot create file \"" + host::NativePath(c.path) + "\". ");
  }
}

// A log: every write goes to the end of the file as it is then, also when another opening of
// the same file has added to it meanwhile.
TEST_F(OutputFileTest, AppendingAddsToTheEndWhoeverWroteLast) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;
  };
  const Case cases[] = {
      {"new file", std::nullopt},
      {"a file with lines", std::string("earlier\r\n")},
  };
  const std::string path = temp_.Sub("setup.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::DeleteFileAt(path);
    if (c.existing) WriteTextFile(path, *c.existing);
    // Two independent openings of one file. Plain positioned writes would let second's "two,"
    // overwrite first's "one,", and first's "three" land at offset 4. Only writing at the current
    // end every time gives "one,two,three" after the existing text.
    host::OutputFile first = host::OutputFile::OpenAppending(path);
    host::OutputFile second = host::OutputFile::OpenAppending(path);
    first.Write("one,", 4);
    second.Write("two,", 4);
    first.Write("three", 5);
    first.Close();
    second.Close();
    EXPECT_EQ(ReadWholeFile(path), c.existing.value_or("") + "one,two,three");
  }
}

TEST_F(OutputFileTest, AppendingFailsWithThePathInThePlatformsSpellingAndItsText) {
  fs::create_directories(host::NativePath(temp_.Sub("taken")));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"folder missing", temp_.Sub("missing\\setup.log")},
      {"a folder has that name", temp_.Sub("taken")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectHostError([&] { host::OutputFile::OpenAppending(c.path); },
                    "Cannot open file \"" + host::NativePath(c.path) + "\". ");
    // A failed open must not create the missing parent folder on the way.
    EXPECT_FALSE(host::FolderExists(temp_.Sub("missing")));
  }
}

// Writers that must not touch what is there already create only where nothing has the name.
TEST_F(OutputFileTest, CreatingNewTouchesNothingThatIsThere) {
  fs::create_directories(host::NativePath(temp_.Sub("taken")));
  WriteTextFile(temp_.Sub("old.txt"), "old contents");
  struct Case {
    const char* name;
    std::string path;
    bool created;
  };
  const Case cases[] = {
      {"nothing has the name", temp_.Sub("new.txt"), true},
      {"a file has it", temp_.Sub("old.txt"), false},
      {"a file has it in another case (Windows)", temp_.Sub("OLD.TXT"), !IsWindows()},
      {"a folder has it", temp_.Sub("taken"), false},
      {"the folder is missing", temp_.Sub("missing\\a.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<host::OutputFile> file = host::OutputFile::CreateNew(c.path);
    // ASSERT ends the test when the outcome is wrong, before any writing to a file that should not
    // exist.
    ASSERT_EQ(file.has_value(), c.created);
    if (file) {
      file->Write("new", 3);
      file->Close();
      EXPECT_EQ(ReadWholeFile(c.path), "new");
    }
  }
  // Refused cases left old.txt as it was, including the POSIX run where OLD.TXT was a new,
  // distinct file.
  EXPECT_EQ(ReadWholeFile(temp_.Sub("old.txt")), "old contents");
  EXPECT_TRUE(host::FolderExists(temp_.Sub("taken")));
}

TEST_F(OutputFileTest, TheReadOnlyBitTakesAndGivesBackWriteProtection) {
  struct Case {
    const char* name;
    uint32_t attributes;
    bool protected_on_disk;
  };
  const Case cases[] = {
      {"read-only", host::kAttributeReadOnly, true},
      {"read-only archive", host::kAttributeReadOnly | host::kAttributeArchive, true},
      {"read-only hidden system",
       host::kAttributeReadOnly | host::kAttributeHidden | host::kAttributeSystem, true},
      {"zero", 0, false},
      {"normal", host::kAttributeNormal, false},
      {"archive", host::kAttributeArchive, false},
  };
  const std::string path = temp_.Sub("attributes.txt");
  WriteTextFile(path, "contents");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetAttributes reports success by its return value.
    ASSERT_TRUE(host::SetAttributes(path, c.attributes));
    EXPECT_EQ(testing_support::IsWriteProtected(path), c.protected_on_disk);
    // Each case puts the file back to normal, so the next case starts writable.
    ASSERT_TRUE(host::SetAttributes(path, host::kAttributeNormal));
    EXPECT_FALSE(testing_support::IsWriteProtected(path));
  }
  EXPECT_EQ(ReadWholeFile(path), "contents");
  // A missing file gives false rather than an error.
  EXPECT_FALSE(host::SetAttributes(temp_.Sub("missing.txt"), host::kAttributeNormal));
}

TEST_F(OutputFileTest, AReadOnlyFileIsRefused) {
  const std::string path = temp_.Sub("locked.txt");
  WriteTextFile(path, "old");
  // Both ASSERTs run before the skip check, so the bit is known to be set on disk whatever the
  // process's rights.
  ASSERT_TRUE(host::SetAttributes(path, host::kAttributeReadOnly));
  ASSERT_TRUE(testing_support::IsWriteProtected(path));
  if (!testing_support::WriteProtectionBinds(temp_.path())) {
    GTEST_SKIP() << "this process may write any file (root on POSIX, or Wine run by root: "
                    "open() ignores the permission bits), so a read-only file cannot refuse it";
  }
  ExpectHostError([&] { host::OutputFile::CreateReplacing(path); },
                  "Cannot create file \"" + path + "\". ");
  EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST_F(OutputFileTest, AReadOnlyFileMadeNormalIsReplaced) {
  const std::string path = temp_.Sub("locked.txt");
  WriteTextFile(path, "old contents");
  ASSERT_TRUE(host::SetAttributes(path, host::kAttributeReadOnly));
  // Zero attributes clear the read-only bit just as kAttributeNormal does (see the "zero" case
  // above).
  ASSERT_TRUE(host::SetAttributes(path, 0));
  WriteWholeFile(path, "new");
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_FALSE(testing_support::IsWriteProtected(path));
}

// Whether the file is new or replaces one with other permissions, setting the attributes through
// the open file leaves it exactly as SetAttributes leaves a file of those attributes.
TEST_F(OutputFileTest, AttributesSetThroughTheOpenFileMatchSettingThemByName) {
  struct Case {
    const char* name;
    bool replaces_owner_only_file;
    uint32_t attributes;
  };
  const Case cases[] = {
      {"new, normal", false, host::kAttributeNormal},
      {"new, archive", false, host::kAttributeArchive},
      {"new, read-only", false, host::kAttributeReadOnly},
      {"replacing, archive", true, host::kAttributeArchive},
      {"replacing, read-only archive", true, host::kAttributeReadOnly | host::kAttributeArchive},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // index gives every case its own written and reference file, so no case replaces another's.
    const std::string path = temp_.Sub("written" + std::to_string(index));
    const std::string reference = temp_.Sub("reference" + std::to_string(index++));
    if (c.replaces_owner_only_file) {
      WriteTextFile(path, "old contents");
      // Owner-only permissions on the old file: if replacing kept them, the permission comparison
      // below would differ from the freshly written reference.
      fs::permissions(host::NativePath(path), fs::perms::owner_read | fs::perms::owner_write);
    }
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    file.Write("new", 3);
    // Applied while the file is still open, before Close.
    EXPECT_TRUE(file.ApplyAttributes(c.attributes));
    file.Close();
    WriteTextFile(reference, "new");
    ASSERT_TRUE(host::SetAttributes(reference, c.attributes));

    // The reference file got the same attributes by name, so the full permission sets must be
    // equal.
    EXPECT_EQ(fs::status(host::NativePath(path)).permissions(),
              fs::status(host::NativePath(reference)).permissions());
    EXPECT_EQ(testing_support::IsWriteProtected(path),
              (c.attributes & host::kAttributeReadOnly) != 0);
    EXPECT_EQ(ReadWholeFile(path), "new");
  }
}

TEST_F(OutputFileTest, AFolderNamedWithItsFolderBitStaysUsable) {
  const std::string folder = temp_.Sub("folder");
  fs::create_directories(host::NativePath(folder));
  // The directory bit on a folder is accepted and changes nothing that stops files being created
  // inside it.
  ASSERT_TRUE(host::SetAttributes(folder, host::kAttributeDirectory));
  WriteWholeFile(folder + "\\inside.txt", "x");
  EXPECT_EQ(ReadWholeFile(folder + "\\inside.txt"), "x");
}

// ---- Last-write time ----

using LastWriteTimeTest = TempFolderTest;

TEST_F(LastWriteTimeTest, RoundTripsThroughLocalTime) {
  // A zone without daylight saving time, where every local time has the one offset in force now.
  // Windows takes its zone from the system and converts both ways with the current bias.
  const testing_support::ScopedTimeZone zone("XYZ-3");
  struct Case {
    const char* name;
    uint32_t dos_date_time;
  };
  // DOS times store seconds in two-second steps, so every case uses an even second, and the range
  // runs from 1980 to 2107.
  const Case cases[] = {
      {"first moment of the DOS era", DosDateTime(1980, 1, 1, 0, 0, 0)},
      {"leap day, last even second", DosDateTime(2000, 2, 29, 23, 59, 58)},
      {"summer afternoon", DosDateTime(2024, 7, 15, 14, 35, 52)},
      {"winter morning", DosDateTime(2011, 12, 5, 6, 7, 8)},
      {"last moment of the DOS era", DosDateTime(2107, 12, 31, 23, 59, 58)},
  };
  const std::string path = temp_.Sub("dated.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    file.Write("x", 1);
    // The time is set through the open file, and Close must not overwrite it.
    EXPECT_TRUE(file.SetLastWriteTime(c.dos_date_time));
    file.Close();
    // Read back as local time in the same zone, the value must be the stored DOS value bit for
    // bit.
    EXPECT_EQ(testing_support::LastWriteLocalDosTime(path), c.dos_date_time);
  }
}

TEST_F(LastWriteTimeTest, LocalTimeIsConvertedWithTheOffsetInForceNow) {
  struct Case {
    const char* name;
    const char* zone;
    uint32_t dos_date_time;
    int64_t expected_utc_seconds;  // worked out with date -u
  };
  const Case cases[] = {
      {"three hours east of UTC", "XYZ-3", DosDateTime(2020, 6, 15, 12, 0, 0), 1592211600},
      {"five hours west of UTC", "ABC+5", DosDateTime(2020, 1, 2, 3, 4, 6), 1577952246},
      // Moscow kept +4 all through 2012 and has kept +3 since 2014: a date of 2012 is converted
      // with today's +3 (09:00 UTC), as Windows does, not with the +4 of its day (08:00 UTC).
      {"a zone whose offset has changed since the date", "Europe/Moscow",
       DosDateTime(2012, 6, 15, 12, 0, 0), 1339750800},
  };
  const std::string path = temp_.Sub("dated.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ScopedTimeZone zone(c.zone);
    if (!zone.supported()) {
      // GTEST_SKIP returns from the whole test, so the remaining cases are skipped too.
      GTEST_SKIP() << "the time zone is a system setting here, not the process's own";
    }
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    ASSERT_TRUE(file.SetLastWriteTime(c.dos_date_time));
    file.Close();
    EXPECT_EQ(testing_support::LastWriteUtcSeconds(path), c.expected_utc_seconds);
  }
}

TEST_F(LastWriteTimeTest, LeavesCreationAndAccessTimesAlone) {
  const std::string path = temp_.Sub("dated.txt");
  host::OutputFile file = host::OutputFile::CreateReplacing(path);
  file.Write("contents", 8);
  // Taken after writing and while the file is still open, so only the time change itself can
  // differ afterwards.
  const std::optional<testing_support::FileTimes> before = testing_support::TimesOf(path);
  ASSERT_TRUE(file.SetLastWriteTime(DosDateTime(2001, 9, 8, 7, 6, 4)));
  file.Close();
  const std::optional<testing_support::FileTimes> after = testing_support::TimesOf(path);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->creation, before->creation);
  EXPECT_EQ(after->access, before->access);
  // The write time did change, so equal creation and access times are not merely untouched reads.
  EXPECT_NE(after->write, before->write);
}

TEST_F(LastWriteTimeTest, ADateOrTimeThatDoesNotExistIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    uint32_t dos_date_time;
  };
  const Case cases[] = {
      {"month 0", DosDateTime(2020, 0, 10, 12, 0, 0)},
      {"month 13", DosDateTime(2020, 13, 10, 12, 0, 0)},
      {"day 0", DosDateTime(2020, 5, 0, 12, 0, 0)},
      {"February 30", DosDateTime(2020, 2, 30, 12, 0, 0)},
      {"April 31", DosDateTime(2020, 4, 31, 12, 0, 0)},
      {"hour 24", DosDateTime(2020, 5, 10, 24, 0, 0)},
      {"minute 60", DosDateTime(2020, 5, 10, 12, 60, 0)},
      {"second 60", DosDateTime(2020, 5, 10, 12, 0, 60)},
      {"all bits set", 0xFFFFFFFF},
  };
  const std::string path = temp_.Sub("dated.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    file.Write("kept", 4);
    const std::optional<testing_support::FileTimes> before = testing_support::TimesOf(path);
    // Each of these values fails validation, so the call returns false.
    EXPECT_FALSE(file.SetLastWriteTime(c.dos_date_time));
    file.Close();
    const std::optional<testing_support::FileTimes> after = testing_support::TimesOf(path);
    ASSERT_TRUE(before && after);
    // A refused value leaves the write time as it was before the call.
    EXPECT_EQ(after->write, before->write);
    EXPECT_EQ(ReadWholeFile(path), "kept");
  }
}

TEST_F(LastWriteTimeTest, ReadOnlyAppliedAfterClosingKeepsTheDate) {
  const std::string path = temp_.Sub("dated.txt");
  const uint32_t stored = DosDateTime(1999, 12, 31, 23, 58, 30);
  host::OutputFile file = host::OutputFile::CreateReplacing(path);
  file.Write("contents", 8);
  ASSERT_TRUE(file.SetLastWriteTime(stored));
  file.Close();
  // Attributes are applied by name after Close, the order in which a read-only file can still
  // receive its date.
  ASSERT_TRUE(host::SetAttributes(path, host::kAttributeReadOnly | host::kAttributeArchive));
  // Setting the attributes must not change the stored write time.
  EXPECT_EQ(testing_support::LastWriteLocalDosTime(path), stored);
  EXPECT_TRUE(testing_support::IsWriteProtected(path));
  EXPECT_EQ(ReadWholeFile(path), "contents");
}

// The open files of the file layer hold their native file in a FileHandle: the last owner closes
// it, once.
class FileHandleTest : public TempFolderTest {
 protected:
  // Uses EXPECT_NE instead of ASSERT_NE because gtest's ASSERT macros can only be used in
  // functions that return void.
  host::NativeFile OpenOne(const std::string& name) {
    const std::string path = temp_.Sub(name);
    WriteTextFile(path, name);
    const host::NativeFile file = testing_support::OpenNativeFile(path);
    EXPECT_NE(file, host::kNoNativeFile) << name;
    return file;
  }
};

TEST_F(FileHandleTest, MovesHandTheFileOnAndOnlyItsLastOwnerClosesIt) {
  const host::NativeFile file = OpenOne("moved.txt");
  host::FileHandle first(file);
  {
    host::FileHandle second(std::move(first));
    // A moved-from handle holds kNoNativeFile, so its destructor has nothing to close.
    EXPECT_EQ(first.get(), host::kNoNativeFile);
    host::FileHandle third;
    third = std::move(second);
    EXPECT_EQ(second.get(), host::kNoNativeFile);
    EXPECT_EQ(third.get(), file);
    host::FileHandle& same = third;
    // Moving a handle onto itself must keep the file open and held rather than close it.
    third = std::move(same);
    EXPECT_EQ(third.get(), file) << "moved onto itself";
    EXPECT_TRUE(testing_support::IsNativeFileOpen(file));
  }
  // Only third still held the file, and it closed it on leaving the block.
  EXPECT_FALSE(testing_support::IsNativeFileOpen(file));
}

TEST_F(FileHandleTest, AnAssignmentClosesTheFileHeldBefore) {
  const host::NativeFile replaced = OpenOne("replaced.txt");
  const host::NativeFile kept = OpenOne("kept.txt");
  {
    host::FileHandle holder(replaced);
    // The temporary's file moves into holder; replaced is closed right away, not at the end of the
    // block.
    holder = host::FileHandle(kept);
    EXPECT_FALSE(testing_support::IsNativeFileOpen(replaced));
    EXPECT_TRUE(testing_support::IsNativeFileOpen(kept));
  }
  EXPECT_FALSE(testing_support::IsNativeFileOpen(kept));
}

TEST_F(FileHandleTest, ReleaseGivesTheFileUpUnclosed) {
  const host::NativeFile file = OpenOne("released.txt");
  {
    host::FileHandle holder(file);
    // Release returns the file and empties the holder, so the holder's destructor closes nothing.
    EXPECT_EQ(holder.Release(), file);
    EXPECT_EQ(holder.get(), host::kNoNativeFile);
  }
  EXPECT_TRUE(testing_support::IsNativeFileOpen(file));
  // After Release the caller owns the file and must close it.
  host::CloseNativeFile(file);
  EXPECT_FALSE(testing_support::IsNativeFileOpen(file));
}

// ---- Reading files ----

using InputFileTest = TempFolderTest;

TEST_F(InputFileTest, SeeksReadsAndCountsTheBytes) {
  const std::string path = temp_.Sub("archive.bin");
  WriteTextFile(path, "0123456789");
  host::InputFile file = host::InputFile::OpenReadOnly(path);
  // Size is the file's length; a fresh opening starts at position 0.
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(file.Position(), 0);
  struct Case {
    const char* name;
    int64_t seek;
    size_t count;
    std::string expected;
    int64_t position_after;
  };
  const Case cases[] = {
      {"from the start", 0, 4, "0123", 4},
      {"from the middle", 3, 5, "34567", 8},
      {"across the end: fewer bytes", 8, 5, "89", 10},
      {"at the end: nothing", 10, 3, "", 10},
      {"beyond the end: nothing", 25, 4, "", 25},
      {"no bytes asked", 3, 0, "", 3},
  };
  // The cases share one opened file, each seeking first, so their order does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeking past the end is allowed: the position becomes 25 and a read there returns nothing.
    file.Seek(c.seek);
    EXPECT_EQ(file.Position(), c.seek);
    // One extra guard byte; only the got bytes that Read reports are compared.
    std::string buffer(c.count + 1, '#');
    // From position 8 of a ten-byte file, asking for 5 gives the 2 bytes "89" and leaves the
    // position at 10.
    const size_t got = file.Read(buffer.data(), c.count);
    EXPECT_EQ(buffer.substr(0, got), c.expected);
    EXPECT_EQ(file.Position(), c.position_after);
  }
  file.Seek(0);
  char first[3] = {};
  char second[3] = {};
  ASSERT_EQ(file.Read(first, 3), 3u);
  // The second read continues where the first stopped, so it gets bytes 3 to 5.
  ASSERT_EQ(file.Read(second, 3), 3u);
  EXPECT_EQ(std::string(second, 3), "345");
}

TEST_F(InputFileTest, ErrorsCarryThePathInThePlatformsSpellingAndItsText) {
  const std::string missing = temp_.Sub("missing.bin");
  ExpectHostError([&] { host::InputFile::OpenReadOnly(missing); },
                  "Cannot open file \"" + host::NativePath(missing) + "\". ");
  const std::string folder = temp_.Sub("folder");
  fs::create_directories(host::NativePath(folder));
  ExpectHostError([&] { host::InputFile::OpenReadOnly(folder); },
                  "Cannot open file \"" + host::NativePath(folder) + "\". ");
  const std::string path = temp_.Sub("archive.bin");
  WriteTextFile(path, "0123456789");
  host::InputFile file = host::InputFile::OpenReadOnly(path);
  // A negative position is refused with an error naming the file.
  ExpectHostError([&] { file.Seek(-1); }, "Cannot seek in file \"" + host::NativePath(path) + "\". ");
}

// ---- Folders ----

using FolderTest = TempFolderTest;

TEST_F(FolderTest, CreateFolderWithParentsMakesEveryMissingLevel) {
  WriteTextFile(temp_.Sub("file.txt"), "in the way");
  struct Case {
    const char* name;
    std::string path;
    bool created;
  };
  const Case cases[] = {
      {"three new levels", temp_.Sub("a\\b\\c"), true},
      {"trailing backslash", temp_.Sub("x\\y\\"), true},
      {"one more level below an existing one", temp_.Sub("a\\b\\c\\d"), true},
      {"already there", temp_.path(), true},
      {"a file is in the way", temp_.Sub("file.txt\\sub"), false},
      {"the name is a file", temp_.Sub("file.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::CreateFolderWithParents(c.path), c.created);
    EXPECT_EQ(host::FolderExists(c.path), c.created);
  }
  EXPECT_EQ(ReadWholeFile(temp_.Sub("file.txt")), "in the way");
}

TEST_F(FolderTest, ExistenceTellsFilesFromFolders) {
  WriteTextFile(temp_.Sub("file.txt"), "x");
  fs::create_directories(host::NativePath(temp_.Sub("folder")));
  struct Case {
    const char* name;
    std::string path;
    bool file;
    bool folder;
  };
  const Case cases[] = {
      {"file", temp_.Sub("file.txt"), true, false},
      {"folder", temp_.Sub("folder"), false, true},
      {"folder with a trailing backslash", temp_.Sub("folder\\"), false, true},
      {"missing", temp_.Sub("missing"), false, false},
      {"below a missing folder", temp_.Sub("missing\\file.txt"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::FileExists(c.path), c.file);
    EXPECT_EQ(host::FolderExists(c.path), c.folder);
  }
}

TEST_F(FolderTest, ListFolderReportsEveryItemAndItsKind) {
  WriteTextFile(temp_.Sub("a.txt"), "a");
  WriteTextFile(temp_.Sub("h.txt"), "h");
  WriteTextFile(temp_.Sub("r.txt"), "r");
  fs::create_directories(host::NativePath(temp_.Sub("sub")));
  ASSERT_TRUE(host::SetAttributes(temp_.Sub("h.txt"), host::kAttributeHidden));
  ASSERT_TRUE(host::SetAttributes(temp_.Sub("r.txt"), host::kAttributeReadOnly));
  std::map<std::string, host::FolderItem> items;
  ASSERT_TRUE(host::ListFolder(temp_.path(), [&](const host::FolderItem& item) {
    // The dot entries are dropped so that items holds only the four created names.
    if (item.name != "." && item.name != "..") items[item.name] = item;
  }));
  // Windows reports every attribute bit; POSIX reports only the kind of item.
  struct Case {
    const char* name;
    uint32_t windows_bits;
    uint32_t posix_bits;
  };
  const Case cases[] = {
      {"a.txt", 0, 0},
      {"h.txt", host::kAttributeHidden, 0},
      {"r.txt", host::kAttributeReadOnly, 0},
      {"sub", host::kAttributeDirectory, host::kAttributeDirectory},
  };
  ASSERT_EQ(items.size(), std::size(cases));
  // Only these bits are compared, so other bits such as archive do not affect the result.
  const uint32_t checked_bits =
      host::kAttributeDirectory | host::kAttributeHidden | host::kAttributeReadOnly;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(items.count(c.name), 1u);
    const host::FolderItem& item = items[c.name];
    EXPECT_EQ(item.attributes & checked_bits, IsWindows() ? c.windows_bits : c.posix_bits);
    EXPECT_FALSE(item.is_link);
  }
  bool visited = false;
  // A missing folder returns false without calling the callback even once.
  EXPECT_FALSE(
      host::ListFolder(temp_.Sub("missing"), [&](const host::FolderItem&) { visited = true; }));
  EXPECT_FALSE(visited);
}

TEST_F(FolderTest, DeletingAndRemovingReportFailure) {
  fs::create_directories(host::NativePath(temp_.Sub("sub")));
  WriteTextFile(temp_.Sub("sub\\file.txt"), "x");
  // The steps must run in this order: the folder empties only after its one file is deleted.
  EXPECT_FALSE(host::RemoveFolder(temp_.Sub("sub"))) << "not empty";
  EXPECT_TRUE(host::DeleteFileAt(temp_.Sub("sub\\file.txt")));
  EXPECT_FALSE(host::DeleteFileAt(temp_.Sub("sub\\file.txt"))) << "already gone";
  EXPECT_TRUE(host::RemoveFolder(temp_.Sub("sub")));
  EXPECT_FALSE(host::FolderExists(temp_.Sub("sub")));
  EXPECT_FALSE(host::RemoveFolder(temp_.Sub("sub"))) << "already gone";
}

TEST_F(FolderTest, TheCurrentFolderCanBeSetAndRead) {
  {
    // ScopedCurrentFolder sets the folder for this block and puts the former one back when the
    // block ends.
    const testing_support::ScopedCurrentFolder current(temp_.path());
    EXPECT_TRUE(
        fs::equivalent(host::NativePath(host::GetCurrentFolder()), host::NativePath(temp_.path())));
    // A relative path resolves against the current folder, so the file lands in temp_.
    WriteTextFile("relative.txt", "here");
  }
  EXPECT_EQ(ReadWholeFile(temp_.Sub("relative.txt")), "here");
  const std::string before = host::GetCurrentFolder();
  const std::string missing = temp_.Sub("missing");
  ExpectHostError([&] { host::SetCurrentFolder(missing); },
                  "Cannot change the current folder to \"" + host::NativePath(missing) + "\". ");
  // A failed SetCurrentFolder throws and leaves the current folder as it was.
  EXPECT_EQ(host::GetCurrentFolder(), before);
}

// DeleteFileAt leaves a read-only file on Windows, as DeleteTree must; a file the program made
// itself and must take back goes with DeleteOwnFile whatever its read-only bit says. POSIX asks
// only the folder's permission.
TEST_F(FolderTest, DeletingAFileOfOurOwnClearsItsReadOnlyBit) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> remove;
    bool posix_removes;
    bool windows_removes;
  };
  const Case cases[] = {
      {"DeleteFileAt", host::DeleteFileAt, true, false},
      {"DeleteOwnFile", host::DeleteOwnFile, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_.Sub(std::string(c.name) + ".txt");
    WriteTextFile(path, "read-only");
    ASSERT_TRUE(host::SetAttributes(path, host::kAttributeReadOnly));
    const bool removes = IsWindows() ? c.windows_removes : c.posix_removes;
    // On POSIX both calls remove the read-only file; on Windows only DeleteOwnFile does.
    EXPECT_EQ(c.remove(path), removes);
    EXPECT_EQ(host::FileExists(path), !removes);
    // Gives a surviving file write permission again before the next case.
    host::SetAttributes(path, host::kAttributeNormal);
  }
  // A missing file is reported as false rather than thrown.
  EXPECT_FALSE(host::DeleteOwnFile(temp_.Sub("missing.txt")));
}

// A held folder is the folder itself, never a link, and stays where it is while held: Windows
// refuses to rename it then; POSIX has no such hold.
TEST_F(FolderTest, AHeldFolderIsARealFolderThatStaysInPlace) {
  const std::string folder = temp_.Sub("held");
  fs::create_directories(host::NativePath(folder));
  // Both spellings, with and without a trailing backslash, must give a held folder.
  for (const std::string& spelling : {folder, folder + "\\"}) {
    SCOPED_TRACE(spelling);
    std::optional<host::HeldFolder> held = host::HeldFolder::Open(spelling);
    ASSERT_TRUE(held.has_value());
    bool renamed = true;
    try {
      // RenameReplacing reports failure by throwing HostError.
      host::RenameReplacing(folder, temp_.Sub("moved"));
    } catch (const host::HostError&) {
      renamed = false;
    }
    EXPECT_EQ(renamed, !IsWindows());
    // On POSIX the rename succeeded, so it is undone before the next steps use folder.
    if (renamed) host::RenameReplacing(temp_.Sub("moved"), folder);
    held.reset();
    // After reset the hold is gone, so both renames must succeed on every platform.
    host::RenameReplacing(folder, temp_.Sub("moved"));
    host::RenameReplacing(temp_.Sub("moved"), folder);
  }

  // A missing folder gives no value rather than an error.
  EXPECT_FALSE(host::HeldFolder::Open(temp_.Sub("missing")).has_value());
  WriteTextFile(temp_.Sub("file"), "not a folder");
  // A file of that name is an error, not an empty result.
  ExpectHostError([&] { host::HeldFolder::Open(temp_.Sub("file")); },
                  "Cannot write into \"" + host::NativePath(temp_.Sub("file")) + "\": it is a file");

  std::string why_not;
  // Making the link can fail on some platforms or for some processes; the tests that need it are
  // then skipped.
  if (!testing_support::MakeFolderLink(temp_.Sub("link"), folder, why_not)) {
    GTEST_SKIP() << "this platform cannot make a folder link here: " << why_not;
  }
  for (const std::string& spelling : {temp_.Sub("link"), temp_.Sub("link") + "\\"}) {
    SCOPED_TRACE(spelling);
    try {
      host::HeldFolder::Open(spelling);
      ADD_FAILURE() << "a link was held";
    } catch (const host::HostError& error) {
      // The text names the link by its NativePath spelling without the trailing backslash,
      // whichever spelling was passed.
      EXPECT_EQ(error.what(), host::LinkedFolderText(host::NativePath(temp_.Sub("link"))));
    }
  }
}

}  // namespace
