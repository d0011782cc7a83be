// The log that /LOG= asks for: one line per message, appended in UTF-8, and never a reason for an
// installation to stop.
#include "app/run/install_log.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/files.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::TempFolderTest;
using testing_support::WriteTextFile;

// Each CR and each LF becomes a single blank, so CR LF turns into two blanks. In
// "to:\rC:\T\Quillon\r\rQuillon setup", the two CRs give the two blanks before "Quillon setup".
TEST(LogLineTest, AMessageIsOneLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"plain", "Waiting for Setup to finish...", "Waiting for Setup to finish..."},
      {"the report's line break", "All files are unpacked to:\rC:\\IDE\\Vexilor",
       "All files are unpacked to: C:\\IDE\\Vexilor"},
      {"each CR of the application's report", "to:\rC:\\T\\Quillon\r\rQuillon setup",
       "to: C:\\T\\Quillon  Quillon setup"},
      {"LF and CR LF", "first\nsecond\r\nthird", "first second  third"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::LogLineOf(c.text), c.line);
  }
}

// The installer's texts are UTF-8 on every platform; a byte that is not, were one to come, is
// shown as U+FFFD, so that the log stays UTF-8.
TEST(LogLineTest, TheLogIsUtf8Throughout) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  // A byte that cannot start a UTF-8 sequence, or a sequence cut off by the end of the text, is
  // replaced by EF BF BD, the bytes of U+FFFD. Valid multibyte sequences pass through unchanged.
  const Case cases[] = {
      {"UTF-8 stays", "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
       "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"a byte that is no UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a sequence cut short", "a\xC3", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::LogLineOf(c.text), c.line);
  }
}

using InstallLogTest = TempFolderTest;

// Add writes the message through LogLineOf and ends it with CR LF. AddExitCode writes the number
// as a line of its own. Both rows check that the bytes already in the file are kept and the new
// lines follow them.
TEST_F(InstallLogTest, LinesAreAddedAfterWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
  };
  const Case cases[] = {
      {"no file yet", std::nullopt},
      {"an earlier run's lines", std::string("Error while unpacking files!\r\n1\r\n")},
  };
  const std::string path = temp_.Sub("setup.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows use the same path, so the file is deleted first; this way the "no file yet" row
    // really starts with no file.
    host::DeleteFileAt(path);
    if (c.before) WriteTextFile(path, *c.before);
    {
      app::InstallLog log(path);
      log.Add("All files are unpacked to:\rC:\\IDE\\Vexilor");
      log.AddExitCode(0);
    }
    EXPECT_EQ(ReadWholeFile(path),
              c.before.value_or("") + "All files are unpacked to: C:\\IDE\\Vexilor\r\n0\r\n");
  }
}

TEST_F(InstallLogTest, TheExitCodeIsItsNumber) {
  // The codes include multi-digit ones such as 259. Each is written in plain decimal with nothing
  // around it but the CR LF.
  for (const int code : {0, 1, 4, 12, 259}) {
    SCOPED_TRACE(code);
    const std::string path = temp_.Sub("code" + std::to_string(code) + ".log");
    {
      app::InstallLog log(path);
      log.AddExitCode(code);
    }
    EXPECT_EQ(ReadWholeFile(path), std::to_string(code) + "\r\n");
  }
}

// Two installers started with the same log (the second ends at once, saying why): each line
// lands after the other's, none overwrites another.
TEST_F(InstallLogTest, TwoLogsOnOneFileAddTheirLinesInTurn) {
  // Both logs are open on the same file while the test reads it. The expected text shows that each
  // Add reaches the file at once and appends at the file's current end. A log writing at its own
  // position would overwrite the other's lines.
  const std::string path = temp_.Sub("shared.log");
  app::InstallLog first(path);
  app::InstallLog second(path);
  first.Add("first one");
  second.Add("second one");
  first.Add("first two");
  second.AddExitCode(3);
  first.AddExitCode(0);
  EXPECT_EQ(ReadWholeFile(path), "first one\r\nsecond one\r\nfirst two\r\n3\r\n0\r\n");
}

// Four threads write 200 lines each through one shared log. The check below finds any line that
// was split, merged or lost.
TEST_F(InstallLogTest, LinesFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const std::string path = temp_.Sub("threads.log");
  {
    app::InstallLog log(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) log.Add("thread " + std::to_string(t) + " line");
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::string text = ReadWholeFile(path);
  std::vector<int> lines_of(kThreads, 0);
  size_t at = 0;
  // Each line must end in CR LF and have exactly the length of "thread 0 line". A line torn by
  // another thread's write fails one of these checks.
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const std::string line = text.substr(at, end - at);
    ASSERT_EQ(line.size(), std::string("thread 0 line").size()) << line;
    ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
    // Index 7 is the digit right after "thread ". at() throws if the digit is not one of the four
    // threads.
    ++lines_of.at(static_cast<size_t>(line[7] - '0'));
    at = end + 2;
  }
  EXPECT_EQ(lines_of, std::vector<int>(kThreads, kLines));
}

// A log that cannot be written never stops the installation: the lines go nowhere and nothing
// is raised.
TEST_F(InstallLogTest, ALogThatCannotBeWrittenIsLeftOut) {
  // A plain file named "file" and a folder named "a folder" make two of the three paths below
  // impossible to open as a log file.
  WriteTextFile(temp_.Sub("file"), "not a folder");
  ASSERT_TRUE(host::CreateFolderWithParents(temp_.Sub("a folder")));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"its folder is missing", temp_.Sub("missing\\setup.log")},
      {"a folder has its name", temp_.Sub("a folder")},
      {"below a file", temp_.Sub("file\\setup.log")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::InstallLog log(c.path);
    EXPECT_NO_THROW(log.Add("Error while unpacking files!"));
    EXPECT_NO_THROW(log.AddExitCode(1));
    EXPECT_FALSE(host::FileExists(c.path));
  }
  // The log creates no missing parent folder, and it leaves an existing file in its way untouched.
  EXPECT_FALSE(host::FolderExists(temp_.Sub("missing")));
  EXPECT_EQ(ReadWholeFile(temp_.Sub("file")), "not a folder");
}

TEST_F(InstallLogTest, WithoutAPathNothingIsWritten) {
  // The current folder is the temporary one, so any file created from the empty path would land
  // where the listing below looks.
  const testing_support::ScopedCurrentFolder here(temp_.path());
  app::InstallLog log("");
  log.Add("Waiting for Setup to finish...");
  log.AddExitCode(0);
  bool holds_items = false;
  host::ListFolder(temp_.path(), [&](const host::FolderItem& item) {
    if (item.name != "." && item.name != "..") holds_items = true;
  });
  EXPECT_FALSE(holds_items);
}

}  // namespace
