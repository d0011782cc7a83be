// The run without a window (/S): the job runs at once, nothing waits for anyone, what the user
// would have read goes into the log, and how the job ended is the exit code.
#include "app/run/unattended_run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run/install_log.h"
#include "format/names.h"
#include "host/files.h"
#include "host/helpers.h"
#include "host/installer_ui.h"
#include "tests/app/jobs/job_fixture.h"
#include "tests/support/log_lines.h"

namespace app_test {
namespace {

using testing_support::ReadWholeFile;

class UnattendedRunTest : public JobTest {
 protected:
  // Runs the job of `kind` on the loaded package as /S does; the log's lines.
  std::vector<std::string> Run(format::JobKind kind, app::InstallerExit expected) {
    const std::string path = temp_.Sub("run" + std::to_string(runs_++) + ".log");
    app::InstallLog log(path);
    EXPECT_EQ(app::RunJobUnattended(kind, "", log), expected);
    return testing_support::CrLfLines(ReadWholeFile(path));
  }

  // Below the platform's temporary folder: no registry entry names an IDE for these packages.
  std::string TemporaryProductFolder(const std::string& name) const {
    return format::AddBackslash(*host::PlatformTempPath(256)) + name;
  }

 private:
  int runs_ = 0;
};

TEST_F(UnattendedRunTest, AJobThatEndsTheProgramHasInstalled) {
  struct Case {
    const char* name;
    format::JobKind job;
    std::vector<Entry> entries;
    std::string target;
    std::string report;
    std::vector<std::string> tree;
  };
  const std::string quillon = TemporaryProductFolder("Quillon");
  const std::string product = TemporaryProductFolder("Vexilor Test");
  const Case cases[] = {
      {"library package", format::JobKind::kLibraryPackage,
       {FileEntry("C\\readme.txt", "read me"), FolderEntry("S\\source"),
        FileEntry("S\\source\\unit.pas", "unit Unit1;")},
       product, "All files are unpacked to: " + product,
       {"readme.txt", "source/", "source/unit.pas"}},
      // No Setup.exe among the files: nothing to wait for, the folder stays.
      {"application setup", format::JobKind::kApplicationSetup,
       {FileEntry("P\\setup.ini", "[setup]")},
       quillon, "All files are unpacked to: " + quillon + "  Quillon setup will start now",
       {"setup.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadPackage(ManifestText("", "Vexilor Test"), c.entries);
    const size_t calls_before = ui_.Calls().size();

    EXPECT_EQ(Run(c.job, app::InstallerExit::kInstalled), std::vector<std::string>{c.report});

    EXPECT_EQ(TreeOf(c.target), c.tree);
    // Nothing reached the user interface that was installed before, and it is back in place.
    EXPECT_EQ(ui_.Calls().size(), calls_before);
    host::Ui().SetStatusText("after the run");
    EXPECT_EQ(ui_.Calls().back(), Status("after the run"));
  }
}

TEST_F(UnattendedRunTest, AJobThatEndsWithoutEndingTheProgramHasFailed) {
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<Entry> entries;
    std::vector<std::string> lines;  // empty where the entry's error text stands
  };
  const Case cases[] = {
      {"an entry cannot be written", ManifestText("", "Vexilor Test"),
       {FileEntry("C\\readme.txt", "read me"), FileEntry("C\\missing\\unit.dcu", "x"),
        FileEntry("C\\after.txt", "never written")},
       {"", kUnpackingFailed}},
      {"the manifest names a folder outside the root", ManifestText("", "..\\outside"),
       {FileEntry("C\\readme.txt", "read me")},
       {kUnpackingFailed}},
      // The job's thread ends before anything is done, without a word.
      {"the manifest's version is no digit", ManifestText("Dx", "Vexilor Test"),
       {FileEntry("C\\readme.txt", "read me")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadPackage(c.manifest, c.entries);

    const std::vector<std::string> lines = Run(format::JobKind::kLibraryPackage,
                                               app::InstallerExit::kJobFailed);

    ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (c.lines[i].empty()) {
        EXPECT_FALSE(lines[i].empty());
        EXPECT_NE(lines[i], kUnpackingFailed);
      } else {
        EXPECT_EQ(lines[i], c.lines[i]);
      }
    }
  }
  EXPECT_EQ(TreeOf(TemporaryProductFolder("Vexilor Test")),
            std::vector<std::string>{"readme.txt"});
  EXPECT_FALSE(host::FolderExists(TemporaryProductFolder("outside")));
}

TEST(UnattendedUiTest, TheFirstEndCounts) {
  struct Case {
    const char* name;
    bool end_program_first;
    app::InstallerExit expected;
  };
  const Case cases[] = {
      {"the program ended", true, app::InstallerExit::kInstalled},
      {"the thread ended first", false, app::InstallerExit::kJobFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::UnattendedUi ui;
    if (c.end_program_first) {
      ui.EndProgram();
      ui.JobEndedWithoutEnd();
    } else {
      ui.JobEndedWithoutEnd();
      ui.EndProgram();
    }
    EXPECT_EQ(ui.WaitForJobEnd(), c.expected);
  }
}

}  // namespace
}  // namespace app_test
