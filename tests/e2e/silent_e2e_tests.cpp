// Setup.exe run by a deployment tool under Wine: /S installs what OK installs and ends with an
// exit code, without any window on the X display; /LOG= keeps what the user would have read;
// /ARGS= reaches the product's setup. Its programs come on the command line:
//   silent_e2e_tests --setup=Setup.exe --pack=setup-pack.exe --child=fake_setup.exe
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window/installer_form_controls.h"
#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "tests/e2e/driver_support.h"
#include "tests/e2e/fault_fixture.h"
#include "tests/e2e/package_fixture.h"
#include "tests/e2e/suite_start.h"
#include "tests/e2e/x_display_watch.h"
#include "tests/support/log_lines.h"

namespace e2e {
namespace {

// The library manifest's D line names this folder. TargetOf puts it below the workspace's
// temporary folder.
constexpr char kProductFolder[] = "Vexilor Test";
// This must match, word for word, the first log line that the damaged-installer test expects.
constexpr char kDamaged[] =
    "This installer is damaged (for example by an incomplete download) and cannot run. "
    "Please obtain it again.";
// Installed keeps only these bits, so other attribute bits the system may set on a file never take
// part in a comparison.
constexpr DWORD kPackedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// All these stamps use even second counts because a DOS time stores seconds in steps of two, so
// each stamp comes back unchanged.
uint32_t Stamp() { return DosDateTime(2022, 3, 4, 5, 6, 8); }

// A library package for an IDE that no test registers: its product folder lands below the
// temporary folder. Its setup comes with the S part.
std::vector<PackageEntry> LibraryTree() {
  // The id.txt manifest names the unregistered IDE (S line) and the product folder (D line). C
  // holds the components, with one read-only file. S holds the fake setup that the job starts.
  return {
      File("id.txt", ManifestLine('S', kUnregisteredIde) + ManifestLine('D', kProductFolder),
           Stamp()),
      Folder("C"),
      Folder("C\\lib"),
      File("C\\lib\\core.dcu", PatternText(70'001, 1), DosDateTime(2019, 3, 4, 5, 6, 8)),
      File("C\\readme.txt", "Vexilor components\r\n", DosDateTime(2020, 11, 22, 13, 14, 16), true),
      Folder("S"),
      File("S\\guide.txt", "Start the IDE.\r\n", Stamp()),
      File("S\\Setup.exe", ReadFileBytes(Paths().fake_setup), Stamp()),
  };
}

// This tree has no manifest. Its P folder carries the fake setup and a data file in a subfolder.
std::vector<PackageEntry> ApplicationTree() {
  return {
      Folder("P"),
      Folder("P\\data"),
      File("P\\data\\payload.bin", PatternText(40'000, 2), DosDateTime(2017, 5, 6, 7, 8, 10)),
      File("P\\readme.txt", "Quillon\r\n", Stamp()),
      File("P\\Setup.exe", ReadFileBytes(Paths().fake_setup), Stamp()),
  };
}

// What a job put in its folder: every file's bytes, stored attribute bits and last-write time.
Listing Installed(const std::string& folder) {
  // ListTree marks folders with the text "<folder>". Files get their masked attributes and the two
  // halves of their raw last-write FILETIME appended. Two installs therefore compare equal only
  // when bytes, those attribute bits and times all match.
  Listing listing = ListTree(folder);
  for (auto& [path, contents] : listing) {
    if (contents == "<folder>") continue;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA((folder + "\\" + path).c_str(), GetFileExInfoStandard, &data);
    contents += "|attributes " + std::to_string(data.dwFileAttributes & kPackedAttributes) +
                "|written " + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
                std::to_string(data.ftLastWriteTime.dwLowDateTime);
  }
  return listing;
}

// The log's lines, without their line ends; a last line without one is marked.
std::vector<std::string> LogLines(const std::string& path) {
  return testing_support::CrLfLines(ReadFileBytes(path));
}

// Quoting keeps a path that contains blanks as one argument.
std::string LogSwitch(const std::string& path) { return "/LOG=" + Quote(path); }

// What the user reads (in the log: each CR a space) when the job of `application` succeeded.
std::vector<std::string> SuccessLines(bool application, const std::string& target) {
  // In the log, the message's "\r\r" becomes the two spaces before "Quillon setup will start now".
  // The application job then adds its waiting and clean-up lines.
  if (!application) return {"All files are unpacked to: " + target};
  return {"All files are unpacked to: " + target + "  Quillon setup will start now",
          "Waiting for Setup to finish...", "Setup finished, removing temporary files..."};
}

// The exit code is always the last line of the log.
std::vector<std::string> WithExitCode(std::vector<std::string> lines, const char* code) {
  lines.push_back(code);
  return lines;
}

class SilentInstallTest : public InstallerFaultTest {
 protected:
  // Build runs the pack tool on workspace.tree and returns the installer's path. The tests treat
  // an empty result as a failed build.
  std::string BuildJob(const Workspace& workspace, bool application) {
    WriteTree(workspace.tree, application ? ApplicationTree() : LibraryTree());
    return Build(workspace, application ? "--job application --caption Quillon"
                                        : "--job library --caption Vexilor");
  }

  static std::string TargetOf(const Workspace& workspace, bool application) {
    // The application job's folder is named like its caption, and the library job's folder like
    // its manifest's D line.
    return workspace.tmp + "\\" + (application ? "Quillon" : kProductFolder);
  }

  // Starts the watch of the X display; the test fails when it cannot hear.
  static void ExpectListening(const MappedWindowWatch& watch) {
    // An ASSERT inside a helper returns only from the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(watch.ready()) << watch.Account();
  }

  static void ExpectNothingMapped(MappedWindowWatch& watch) {
    // Comparing with an empty list makes a failure print the window names that were heard, along
    // with the watch's account.
    EXPECT_EQ(watch.MappedSoFar(), std::vector<std::string>{}) << watch.Account();
  }
};

// ---------------------------------------------------------------------------------------------

struct Installation {
  // This stays empty when Install returned before waiting, for example because OK could not be
  // pressed.
  std::optional<DWORD> exit_code;
  Listing files;
  std::vector<std::string> log;
  std::string child_report;
};

class SameAsOkTest : public SilentInstallTest {
 protected:
  // Installs the workspace's package with `switches` on the command line (they name `log`),
  // pressing OK when the run has a window. The job's folder is looked at once its setup runs:
  // the application job waits for that setup (held until then), then removes the folder.
  Installation Install(const Workspace& workspace, bool application, const std::string& switches,
                       const std::string& log, bool press_ok) {
    Installation installation;
    const std::string installer = BuildJob(workspace, application);
    const std::string target = TargetOf(workspace, application);
    // The second argument holds the fake setup until OpenGate only for the application job. The
    // library job does not wait for its setup, so holding it would serve no purpose there.
    const ChildSignals child(workspace.root, application);
    InstallerRun run(installer, workspace.Environment(child), switches);
    EXPECT_TRUE(run.started());
    if (press_ok) {
      // Returning an empty Installation makes the caller's comparisons fail instead of leaving the
      // test waiting on a window that never came.
      if (!ReadyForm(run) || !run.Click(run.Control(app::kOkButtonId))) return installation;
      ExpectMessage(run, kUnpackedTo + target +
                             (application ? "\r\rQuillon setup will start now" : ""));
    }
    EXPECT_TRUE(child.WaitStarted()) << "the setup did not start";
    // The folder is listed while the setup runs, because the application job removes it once its
    // setup finishes.
    installation.files = Installed(target);
    if (application) {
      // The setup is still held here, so an exited installer would show that the job is not
      // waiting for it.
      EXPECT_TRUE(run.Running()) << "the job does not wait for its setup";
      child.OpenGate();
    }
    installation.exit_code = run.WaitForExit();
    installation.child_report = child.Report();
    // The log is read only after the exit, so the exit-code line is already in it.
    installation.log = LogLines(log);
    if (application) {
      EXPECT_FALSE(FolderExists(target));
    }
    return installation;
  }
};

TEST_F(SameAsOkTest, SilentlyTheJobInstallsWhatOkInstallsAndEndsWithZero) {
  struct Case {
    const char* name;
    bool application;
    const char* silent;  // how /S and /LOG= are written
    const char* log;
  };
  // The second case writes the switches in lower case to show that they are matched without regard
  // to case.
  const Case cases[] = {
      {"library package", false, "/S", "/LOG="},
      {"application setup, the switches in lower case", true, "/s", "/log="},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each run gets its own workspace, so the silent run cannot find files that the OK run left
    // behind.
    const Workspace pressed = NewWorkspace();
    const std::string pressed_log = pressed.root + "\\setup.log";
    const Installation by_ok =
        Install(pressed, row.application, "/LOG=" + Quote(pressed_log), pressed_log, true);
    const std::string pressed_target = TargetOf(pressed, row.application);
    EXPECT_EQ(by_ok.exit_code, std::optional<DWORD>(0));
    EXPECT_EQ(by_ok.log, WithExitCode(SuccessLines(row.application, pressed_target), "0"));

    const Workspace silent = NewWorkspace();
    const std::string silent_log = silent.root + "\\setup.log";
    // The watch starts before the silent run, so any window that run maps is heard.
    MappedWindowWatch watch(silent.root);
    ASSERT_NO_FATAL_FAILURE(ExpectListening(watch));
    const Installation quiet =
        Install(silent, row.application,
                std::string(row.silent) + " " + row.log + Quote(silent_log), silent_log, false);
    const std::string silent_target = TargetOf(silent, row.application);
    EXPECT_EQ(quiet.exit_code, std::optional<DWORD>(0));
    ExpectNothingMapped(watch);

    EXPECT_FALSE(by_ok.files.empty());
    // The two installs are equal down to the masked attributes and the last-write times restored
    // from the package.
    EXPECT_EQ(quiet.files, by_ok.files);
    EXPECT_EQ(quiet.log, WithExitCode(SuccessLines(row.application, silent_target), "0"));
    // The setup is started as OK starts it: from its folder, without parameters.
    EXPECT_EQ(by_ok.child_report, pressed_target + "\n" + pressed_target + "\\Setup.exe\n\n");
    EXPECT_EQ(quiet.child_report, silent_target + "\n" + silent_target + "\\Setup.exe\n\n");
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(SilentInstallTest, TheTextAfterArgsIsWhatTheProductsSetupGets) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string parameters;
    bool press_ok;
  };
  // The `not_ours` log is a /LOG= that belongs to the product's setup. If the installer took it as
  // its own, that file would appear.
  const std::string not_ours = temp_.Sub("the setup's own.log");
  const Case cases[] = {
      {"quotes and blanks as they are", "/S /ARGS=/VERYSILENT /DIR=\"C:\\Program Files\\Q\"",
       "/VERYSILENT /DIR=\"C:\\Program Files\\Q\"", false},
      {"switches of the installer's own after it", "/S /ARGS=/S " + LogSwitch(not_ours),
       "/S " + LogSwitch(not_ours), false},
      {"with the window", "/ARGS=/quiet", "/quiet", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Workspace workspace = NewWorkspace();
    const std::string installer = BuildJob(workspace, true);
    const std::string quillon = TargetOf(workspace, true);
    // The setup is not held here, so the job can finish as soon as its setup returns.
    const ChildSignals child(workspace.root, false);
    InstallerRun run(installer, workspace.Environment(child), row.arguments);
    if (row.press_ok) {
      ASSERT_NE(ReadyForm(run), nullptr);
      ASSERT_TRUE(run.Click(run.Control(app::kOkButtonId)));
      ASSERT_NO_FATAL_FAILURE(
          ExpectMessage(run, kUnpackedTo + quillon + "\r\rQuillon setup will start now"));
    }
    ASSERT_TRUE(child.WaitStarted());
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(child.Report(), quillon + "\n" + quillon + "\\Setup.exe\n" + row.parameters + "\n");
    // No installer log file exists, so the installer did not act on the /LOG= that follows /ARGS=.
    EXPECT_FALSE(FileExists(not_ours));
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(SilentInstallTest, ADamagedInstallerEndsWithTwoShowingAndWritingNothing) {
  const Workspace workspace = NewWorkspace();
  const std::string installer = BuildJob(workspace, true);
  ASSERT_FALSE(installer.empty());
  std::string bytes = ReadFileBytes(installer);
  const size_t block = bytes.find(std::string(
      reinterpret_cast<const char*>(format::kPackageMarker), format::kMarkerFieldSize));
  ASSERT_NE(block, std::string::npos);
  // This flips one bit 20,000 bytes past the block's head, inside the 40,000-byte payload that
  // follows it.
  bytes[block + format::kPackageHeadSize + 20'000] ^= 0x10;
  ASSERT_TRUE(WriteFileBytes(installer, bytes));
  const std::string log = workspace.root + "\\setup.log";
  const ChildSignals child(workspace.root, false);

  MappedWindowWatch watch(workspace.root);
  ASSERT_NO_FATAL_FAILURE(ExpectListening(watch));
  InstallerRun run(installer, workspace.Environment(child), "/S " + LogSwitch(log));
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(2));
  ExpectNothingMapped(watch);
  // An empty temporary folder shows that no entry was unpacked before the damage was found.
  EXPECT_TRUE(FolderContents(workspace.tmp).empty());
  EXPECT_EQ(child.Report(), "");
  EXPECT_EQ(LogLines(log), (std::vector<std::string>{kDamaged, "2"}));
}

// ---------------------------------------------------------------------------------------------

// One installer at a time: a silent start while another installer runs (silent, or with its
// window) ends with 3, shows nothing, touches nothing, and leaves the other one alone.
TEST_F(SilentInstallTest, ASilentStartWhileAnInstallerRunsEndsWithThree) {
  struct Case {
    const char* name;
    bool first_silent;
  };
  const Case cases[] = {
      {"the first runs silently, waiting for its setup", true},
      {"the first shows its window", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Workspace workspace = NewWorkspace();
    const std::string installer = BuildJob(workspace, true);
    ASSERT_FALSE(installer.empty());
    // Holding the setup keeps a silent first run alive, so the second start always meets a running
    // installer.
    const ChildSignals child(workspace.root, true);
    InstallerRun first(installer, workspace.Environment(child), row.first_silent ? "/S" : "");
    if (row.first_silent) {
      ASSERT_TRUE(child.WaitStarted());
    } else {
      ASSERT_NE(ReadyForm(first), nullptr);
    }
    // This snapshot lets the test compare the disk before and after the second run.
    const Listing before = ListTree(workspace.tmp);

    const std::string log = workspace.root + "\\second.log";
    MappedWindowWatch watch(workspace.root);
    ASSERT_NO_FATAL_FAILURE(ExpectListening(watch));
    {
      InstallerRun second(installer, workspace.Environment(child), "/S " + LogSwitch(log));
      ASSERT_TRUE(second.started());
      EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(3));
    }
    ExpectNothingMapped(watch);
    EXPECT_EQ(LogLines(log), std::vector<std::string>{"3"});
    EXPECT_EQ(ListTree(workspace.tmp), before) << "the second installer touched the disk";
    // The refused start must not have stopped or disturbed the first installer.
    EXPECT_TRUE(first.Running());

    if (row.first_silent) {
      child.OpenGate();
    } else {
      // Cancel also ends the first installer with 0, which the shared check below expects.
      ASSERT_TRUE(first.Click(first.Control(app::kCancelButtonId)));
    }
    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(SilentInstallTest, AnUnknownSwitchEndsWithFour) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string named;  // the argument the refusal names
    bool box;           // the refusal is shown (the run has a window)
  };
  const Case cases[] = {
      {"silent", "/S /X", "/X", false},
      {"silent, a /LOG= without a file", "/s /log=", "/log=", false},
      {"with the window", "/X", "/X", true},
      {"with the window, /S as a word of its own only", "/SILENT", "/SILENT", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Workspace workspace = NewWorkspace();
    const std::string installer = BuildJob(workspace, true);
    ASSERT_FALSE(installer.empty());
    const std::string log = workspace.root + "\\setup.log";
    const ChildSignals child(workspace.root, false);
    const std::string refusal = "Unknown switch \"" + row.named + "\".";

    MappedWindowWatch watch(workspace.root);
    ASSERT_NO_FATAL_FAILURE(ExpectListening(watch));
    InstallerRun run(installer, workspace.Environment(child),
                     row.arguments + " " + LogSwitch(log));
    ASSERT_TRUE(run.started());
    if (row.box) {
      const std::optional<SeenMessageBox> box = run.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->title, "Setup");
      // rfind(..., 0) == 0 checks that the box text starts with the refusal followed by a line
      // break.
      EXPECT_EQ(box->text.rfind(refusal + "\n", 0), 0u) << box->text;
      for (const char* known : {"\n/S ", "\n/LOG=", "\n/ARGS="}) {
        EXPECT_NE(box->text.find(known), std::string::npos) << known << " in " << box->text;
      }
      // The watch hears the installer's windows: what it did not hear was not shown.
      const std::string box_window = MappedWindowWatch::XWindowOf(box->handle);
      const std::vector<std::string> mapped = watch.MappedSoFar();
      EXPECT_FALSE(box_window.empty());
      EXPECT_NE(std::find(mapped.begin(), mapped.end(), box_window), mapped.end())
          << watch.Account();
      // The box has to be closed before the installer can exit.
      ASSERT_TRUE(run.Click(GetDlgItem(box->handle, IDOK)));
    }
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(4));
    if (!row.box) ExpectNothingMapped(watch);
    EXPECT_TRUE(FolderContents(workspace.tmp).empty());
    EXPECT_EQ(child.Report(), "");
    // The refusal and the switches, each line break a space, then the exit code. (A /LOG=
    // without a file is refused; the one with the file after it is taken.)
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    // The line breaks after the refusal appear as spaces in the log, so the switch list follows on
    // the same line.
    EXPECT_EQ(lines[0].rfind(refusal + "  /S ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "4");
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(SilentInstallTest, AJobThatFailsEndsWithOne) {
  const Workspace held_workspace = NewWorkspace();
  const std::string held_installer = BuildJob(held_workspace, false);
  ASSERT_FALSE(held_installer.empty());
  const std::string held_target = TargetOf(held_workspace, false);
  // A file placed where the job will write core.dcu gives the installer an entry it cannot write.
  WriteTree(held_target, {Folder("lib"), File("lib\\core.dcu", "held open", Stamp())});
  // Held without sharing, the file can be neither deleted nor replaced.
  host::win32::UniqueHandle held(CreateFileA((held_target + "\\lib\\core.dcu").c_str(),
                                             GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());

  const Workspace refused_workspace = NewWorkspace();
  // This package is assembled directly in memory, and BuildUnchecked turns its bytes into an
  // installer without a tree on disk.
  archive::MemoryArchive package(archive::kDefaultArchiveKey, archive::kInstallerBlockStreamLength);
  archive::SeedGenerator seeds;
  package.writer().AddFile({"id.txt", 0x20, 0, seeds.Next()},
                           ManifestLine('S', kUnregisteredIde) + ManifestLine('D', "Bin"));
  package.writer().AddFolder({"C", 0x10, 0, seeds.Next()});
  package.writer().AddFile({"C\\delphi32.exe", 0x20, 0, seeds.Next()}, "not the IDE");
  const std::string refused_installer =
      BuildUnchecked(refused_workspace, package.bytes(), format::JobKind::kLibraryPackage);
  ASSERT_FALSE(refused_installer.empty());

  struct Case {
    const char* name;
    // Both workspaces are declared above and outlive the loop, so keeping a reference is sound.
    const Workspace& workspace;
    std::string installer;
    // The error text that comes first, when the failure has one.
    std::optional<std::string> error_naming;
  };
  const Case cases[] = {
      {"an entry cannot be written", held_workspace, held_installer, std::string("core.dcu")},
      {"the manifest names a folder of the IDE's own", refused_workspace, refused_installer,
       std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string log = row.workspace.root + "\\setup.log";
    const ChildSignals child(row.workspace.root, false);
    MappedWindowWatch watch(row.workspace.root);
    ASSERT_NO_FATAL_FAILURE(ExpectListening(watch));
    InstallerRun run(row.installer, row.workspace.Environment(child), "/S " + LogSwitch(log));
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(1));
    ExpectNothingMapped(watch);
    EXPECT_EQ(child.Report(), "");
    std::vector<std::string> lines = LogLines(log);
    if (row.error_naming) {
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines.front().find(*row.error_naming), std::string::npos) << lines.front();
      lines.erase(lines.begin());
    }
    // After the optional error naming the entry, each failure logs the shared failure report and
    // then 1.
    EXPECT_EQ(lines, (std::vector<std::string>{kFailureReport, "1"}));
  }
  // The refused job created none of its D folder.
  EXPECT_FALSE(FolderExists(refused_workspace.tmp + "\\Bin"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(SilentInstallTest, TheLogIsAddedToAndALogThatCannotBeWrittenStopsNothing) {
  struct Case {
    const char* name;
    std::string log;               // below the workspace's root
    std::optional<std::string> before;
    bool written;
  };
  // An existing log is added to, not replaced. A log path that cannot be opened as a file leaves
  // the run's result unchanged.
  const Case cases[] = {
      {"a log with an earlier run's lines", "setup.log", std::string("earlier\r\n1\r\n"), true},
      {"a log in a folder that is not there", "missing\\setup.log", std::nullopt, false},
      {"a log named like a folder", "tree", std::nullopt, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Workspace workspace = NewWorkspace();
    const std::string installer = BuildJob(workspace, false);
    ASSERT_FALSE(installer.empty());
    const std::string log = workspace.root + "\\" + row.log;
    if (row.before) {
      ASSERT_TRUE(WriteFileBytes(log, *row.before));
    }
    const ChildSignals child(workspace.root, false);

    InstallerRun run(installer, workspace.Environment(child), "/S " + LogSwitch(log));
    ASSERT_TRUE(run.started());
    // The exit code is 0 even when the log could not be written.
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
    ASSERT_TRUE(child.WaitStarted());
    const std::string target = TargetOf(workspace, false);
    // The C and S parts both unpack into the same product folder.
    ExpectSameFiles(workspace.tree + "\\C", target);
    ExpectSameFiles(workspace.tree + "\\S", target);
    if (row.written) {
      EXPECT_EQ(ReadFileBytes(log),
                row.before.value_or("") + "All files are unpacked to: " + target + "\r\n0\r\n");
    } else {
      EXPECT_FALSE(FileExists(log));
    }
  }
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  // StartSuite returns an exit code when the suite cannot run. Otherwise every registered test is
  // run.
  const std::optional<int> cannot_run = e2e::StartSuite(argc, argv, "silent_e2e_tests");
  if (cannot_run) return *cannot_run;
  return RUN_ALL_TESTS();
}
