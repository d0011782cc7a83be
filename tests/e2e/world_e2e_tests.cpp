// The installer on the world's machines: run under Wine with the ANSI code page of a Western
// (1252), a Cyrillic (1251) and a Japanese (932) system, each suite run names the code page it
// expects (--code-page=N) and fails when Wine runs with another (the locale is missing). Users
// whose folders no code page spells, IDEs installed in such folders, and packages whose names and
// captions are Windows-1252, Japanese, Greek or Cyrillic: every name comes out exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window/installer_form_controls.h"
#include "tests/e2e/driver_support.h"
#include "tests/e2e/package_fixture.h"
#include "tests/e2e/suite_start.h"
#include "tests/support/temp_folder.h"

namespace e2e {
namespace {

unsigned& ExpectedCodePage() {
  static unsigned code_page = 0;
  return code_page;
}

constexpr char kUnpackedTo[] = "All files are unpacked to:\r";
constexpr char kStartsNow[] = "\r\rQuillon setup will start now";

// Names in UTF-8.
const std::string kUserName = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80"
                              "\xD0\xBE\xD0\xB2";  // Иван Петров
const std::string kDevelopment = "\xD0\xA0\xD0\xB0\xD0\xB7\xD1\x80\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82"
                                 "\xD0\xBA\xD0\xB0";  // Разработка
const std::string kCafe = "Caf\xC3\xA9 Lib";           // Café Lib
const std::string kResume = "R\xC3\xA9sum\xC3\xA9.pas";  // Résumé.pas
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
const std::string kJapaneseFile = "\xE8\xB3\x87\xE6\x96\x99.txt";      // 資料.txt
const std::string kGreek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
const std::string kGreekFile = "\xCE\xB1\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF.txt";
const std::string kCyrillic = "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86"
                              "\xD0\xB0";
const std::string kCyrillicFile = "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt";
// "Ελληνικά Εργαλεία" (Greek tools): 17 letters, 33 bytes in UTF-8.
const std::string kGreekCaption = kGreek + " \xCE\x95\xCF\x81\xCE\xB3\xCE\xB1\xCE\xBB\xCE\xB5"
                                           "\xCE\xAF\xCE\xB1";

uint32_t Stamp() { return DosDateTime(2024, 5, 6, 7, 8, 10); }

// An application setup: P with its Setup.exe and `items` below P.
std::vector<PackageEntry> ApplicationTree(const std::vector<PackageEntry>& items) {
  std::vector<PackageEntry> tree = {
      Folder("P"), File("P\\Setup.exe", ReadFileBytes(Paths().fake_setup), Stamp())};
  tree.insert(tree.end(), items.begin(), items.end());
  return tree;
}

std::vector<PackageEntry> WorldItems() {
  return {
      Folder("P\\" + kJapanese),
      File("P\\" + kJapanese + "\\" + kJapaneseFile, "japanese", Stamp()),
      Folder("P\\" + kGreek),
      File("P\\" + kGreek + "\\" + kGreekFile, "greek", Stamp()),
      Folder("P\\" + kCyrillic),
      File("P\\" + kCyrillic + "\\" + kCyrillicFile, "cyrillic", Stamp()),
  };
}

std::vector<PackageEntry> WesternItems() {
  return {Folder("P\\" + kCafe), File("P\\" + kCafe + "\\" + kResume, "resume", Stamp())};
}

// Every file and folder below `source` is at the same place below `target`, with the same bytes.
void ExpectSameTree(const std::string& source, const std::string& target) {
  const std::vector<std::string> names = FolderContents(source);
  EXPECT_FALSE(names.empty()) << source;
  for (const std::string& name : names) {
    SCOPED_TRACE(source + "\\" + name);
    if (FolderExists(source + "\\" + name)) {
      ASSERT_TRUE(FolderExists(target + "\\" + name));
      ExpectSameTree(source + "\\" + name, target + "\\" + name);
      continue;
    }
    ASSERT_TRUE(FileExists(target + "\\" + name));
    EXPECT_EQ(ReadFileBytes(target + "\\" + name), ReadFileBytes(source + "\\" + name));
  }
}

// Stored bytes as the system's ANSI code page reads them, in UTF-8.
std::string AsSystemCodePageReadsIt(const std::string& stored) {
  const int units = MultiByteToWideChar(CP_ACP, 0, stored.data(), static_cast<int>(stored.size()),
                                        nullptr, 0);
  host::win32::WideText wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, stored.data(), static_cast<int>(stored.size()), wide.data(),
                      units);
  return host::win32::Narrow(wide.data(), units);
}

class WorldTest : public testing_support::TempFolderTest {
 protected:
  struct Workspace {
    std::string root, tree, run, tmp;
  };

  // A case's folders; the installer's temporary folder is `temp_below` the case's root.
  Workspace NewWorkspace(const std::string& temp_below = "tmp") {
    Workspace workspace;
    workspace.root = temp_.Sub("case" + std::to_string(cases_++));
    workspace.tree = workspace.root + "\\tree";
    workspace.run = workspace.root + "\\run";
    workspace.tmp = workspace.root + "\\" + temp_below;
    std::filesystem::create_directories(std::filesystem::u8path(workspace.run));
    std::filesystem::create_directories(std::filesystem::u8path(workspace.tmp));
    return workspace;
  }

  static std::map<std::string, std::string> Environment(const Workspace& workspace,
                                                        const ChildSignals& child) {
    std::map<std::string, std::string> variables = child.Environment();
    variables["TMP"] = variables["TEMP"] = workspace.tmp;
    return variables;
  }

  static std::string Build(const Workspace& workspace, const std::string& options) {
    const std::string installer = workspace.run + "\\Setup.exe";
    const std::string failure =
        RunPackTool("build " + options + " " + Quote(Paths().setup_template) + " " +
                    Quote(workspace.tree) + " " + Quote(installer));
    EXPECT_EQ(failure, "");
    return failure.empty() ? installer : std::string();
  }

  // Starts the installer, checks its caption, presses OK and checks the report. While the report
  // is up everything is in `target`, where `check` looks; then the setup started from there
  // reports its folder and program. An application job waits for its setup (held until then),
  // then removes its folder.
  static void Install(const std::string& installer, const Workspace& workspace,
                      const std::string& caption, const std::string& target, bool application,
                      const std::function<void()>& check) {
    const ChildSignals child(workspace.root, application);
    InstallerRun run(installer, Environment(workspace, child));
    ASSERT_TRUE(run.started());
    HWND form = run.WaitForForm();
    ASSERT_NE(form, nullptr);
    wchar_t text[256] = {};
    GetWindowTextW(form, text, 256);
    EXPECT_EQ(host::win32::Narrow(text), caption);
    HWND ok = run.Control(app::kOkButtonId);
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(ok) != FALSE; }, run.process()));
    ASSERT_TRUE(run.Click(ok));
    const std::optional<SeenMessageBox> box = run.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kUnpackedTo + target + (application ? kStartsNow : ""));
    check();
    ASSERT_TRUE(run.Click(GetDlgItem(box->handle, IDOK)));
    ASSERT_TRUE(child.WaitStarted());
    EXPECT_EQ(child.Report(), target + "\n" + target + "\\Setup.exe\n\n");
    child.OpenGate();
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
    if (application) {
      EXPECT_FALSE(FolderExists(target));
    }
  }

 private:
  int cases_ = 0;
};

TEST(WorldTestSetup, WineRunsWithTheCodePageTheRunNames) {
  EXPECT_EQ(GetACP(), ExpectedCodePage())
      << "Wine's ANSI code page is not the one this run is for: is its locale there (localedef)?";
}

TEST_F(WorldTest, AnApplicationInstallsForAUserWhoseNameTheCodePageCannotSpell) {
  const Workspace workspace = NewWorkspace("users\\" + kUserName + "\\Temp");
  WriteTree(workspace.tree, ApplicationTree({File("P\\readme.txt", "Quillon", Stamp())}));
  const std::string installer = Build(workspace, "--job application --caption Quillon");
  ASSERT_FALSE(installer.empty());
  const std::string quillon = workspace.tmp + "\\Quillon";
  Install(installer, workspace, "Quillon", quillon, true,
          [&] { ExpectSameTree(workspace.tree + "\\P", quillon); });
}

TEST_F(WorldTest, ALibraryInstallsIntoAnIdeFolderTheCodePageCannotSpell) {
  const Workspace workspace = NewWorkspace();
  const std::string ide = workspace.root + "\\" + kDevelopment + "\\Delphi7";
  std::filesystem::create_directories(std::filesystem::u8path(ide));
  WriteTree(workspace.tree,
            {File("id.txt", ManifestLine('S', "D7") + ManifestLine('D', "AcmeLib"), Stamp()),
             Folder("C"), File("C\\acme.dcu", PatternText(5000, 3), Stamp()), Folder("S"),
             File("S\\Setup.exe", ReadFileBytes(Paths().fake_setup), Stamp())});
  const std::string installer = Build(workspace, "--job library --caption \"Acme Lib\"");
  ASSERT_FALSE(installer.empty());
  const DelphiRegistration delphi("7.0", ide);
  ASSERT_TRUE(delphi.ok());
  const std::string target = ide + "\\AcmeLib";
  Install(installer, workspace, "Acme Lib", target, false, [&] {
    EXPECT_EQ(ReadFileBytes(target + "\\acme.dcu"), PatternText(5000, 3));
  });
}

TEST_F(WorldTest, NamesAndCaptionsInstallExactlyOnEverySystem) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> items;
    std::string caption;
  };
  const Case cases[] = {
      {"Windows-1252 names and caption", WesternItems(), kCafe},
      {"Japanese, Greek and Cyrillic names, a Greek caption", WorldItems(), kGreekCaption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Workspace workspace = NewWorkspace();
    WriteTree(workspace.tree, ApplicationTree(c.items));
    const std::string installer =
        Build(workspace, "--job application --caption " + Quote(c.caption));
    ASSERT_FALSE(installer.empty());
    const std::string quillon = workspace.tmp + "\\Quillon";
    Install(installer, workspace, c.caption, quillon, true,
            [&] { ExpectSameTree(workspace.tree + "\\P", quillon); });
  }
}

// A package made elsewhere (an archive embedded without a code page) means the ANSI code page
// of the system it runs on: on a Western system its Windows-1252 names come out exactly, as they
// always have; elsewhere as that system's code page reads the same bytes.
TEST_F(WorldTest, APackageMadeElsewhereReadsAsTheSystemsCodePage) {
  const Workspace workspace = NewWorkspace();
  WriteTree(workspace.tree, ApplicationTree(WesternItems()));
  const std::string archive_file = workspace.root + "\\package.pak";
  ASSERT_EQ(RunPackTool("create " + Quote(workspace.tree) + " " + Quote(archive_file)), "");
  const std::string installer = workspace.run + "\\Setup.exe";
  // The caption in ASCII: embed stores it in the ANSI code page of the system setup-pack runs on,
  // which may lack the é.
  ASSERT_EQ(RunPackTool("embed --job application --caption Quillon " +
                        Quote(Paths().setup_template) + " " + Quote(archive_file) + " " +
                        Quote(installer)),
            "");
  const std::string resume = AsSystemCodePageReadsIt("Caf\xE9 Lib\\R\xE9sum\xE9.pas");
  if (GetACP() == 1252) {
    EXPECT_EQ(resume, kCafe + "\\" + kResume);
  }
  const std::string quillon = workspace.tmp + "\\Quillon";
  Install(installer, workspace, "Quillon", quillon, true,
          [&] { EXPECT_EQ(ReadFileBytes(quillon + "\\" + resume), "resume"); });
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  const std::optional<int> cannot_run = e2e::StartSuite(argc, argv, "world_e2e_tests");
  if (cannot_run) return *cannot_run;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--code-page=", 12) == 0) {
      e2e::ExpectedCodePage() = static_cast<unsigned>(std::strtoul(argv[i] + 12, nullptr, 10));
    }
  }
  if (e2e::ExpectedCodePage() == 0) {
    std::fprintf(stderr, "world_e2e_tests: missing --code-page=N\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
