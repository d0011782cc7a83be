/*
 * Shared helpers for the fault tests: per-case workspaces under the fixture's temporary folder,
 * installers written into a workspace's run folder, recursive folder listings to compare trees,
 * and waits on the installer's window and message boxes. Build and BuildUnchecked both write
 * run\Setup.exe, so a second build in one workspace replaces the first unless it was moved.
 */
#include "tests/e2e/fault_fixture.h"

#include <gtest/gtest.h>

#include "app/window/installer_form_controls.h"
#include "archive/archive_writer.h"
#include "tools/setup-pack/image/installer_template.h"

namespace e2e {
namespace {

// Depth-first walk. Keys are relative paths joined with a backslash, such as "P\\readme.txt", and
// each subfolder is listed before its contents.
void AddToListing(const std::string& folder, const std::string& prefix, Listing& listing) {
  for (const std::string& name : FolderContents(folder)) {
    const std::string path = folder + "\\" + name;
    const std::string relative = prefix.empty() ? name : prefix + "\\" + name;
    if (FolderExists(path)) {
      listing[relative] = "<folder>";
      AddToListing(path, relative, listing);
    } else {
      listing[relative] = ReadFileBytes(path);
    }
  }
}

}  // namespace

FaultPaths& ExtraPaths() {
  // One instance for the whole process, shared by every test.
  static FaultPaths paths;
  return paths;
}

Workspace::Workspace(const std::string& root_folder)
    : root(root_folder), tree(root + "\\tree"), run(root + "\\run"), tmp(root + "\\tmp") {
  // The tree folder is not created here. Root comes first because the other folders lie inside it.
  for (const std::string* folder : {&root, &run, &tmp}) {
    CreateDirectoryA(folder->c_str(), nullptr);
  }
}

std::map<std::string, std::string> Workspace::Environment() const {
  return {{"TMP", tmp}, {"TEMP", tmp}};
}

std::map<std::string, std::string> Workspace::Environment(const ChildSignals& child) const {
  std::map<std::string, std::string> variables = child.Environment();
  // The workspace's TMP and TEMP override any of the child's variables of the same name.
  for (const auto& [name, value] : Environment()) variables[name] = value;
  return variables;
}

Listing ListTree(const std::string& folder) {
  Listing listing;
  AddToListing(folder, "", listing);
  return listing;
}

void ExpectSameFiles(const std::string& source, const std::string& target) {
  // Only entries of the source are checked, so extra files in the target pass. A missing file ends
  // the whole check at the ASSERT.
  for (const auto& [path, contents] : ListTree(source)) {
    SCOPED_TRACE(path);
    const std::string placed = target + "\\" + path;
    if (contents == "<folder>") {
      EXPECT_TRUE(FolderExists(placed));
    } else {
      ASSERT_TRUE(FileExists(placed));
      EXPECT_EQ(ReadFileBytes(placed), contents);
    }
  }
}

Workspace InstallerFaultTest::NewWorkspace() {
  // The counter gives case0, case1 and so on, so each call in a test gets a fresh folder.
  return Workspace(temp_.Sub("case" + std::to_string(cases_++)));
}

std::string InstallerFaultTest::Build(const Workspace& workspace, const std::string& options) {
  const std::string installer = workspace.run + "\\Setup.exe";
  const std::string failure =
      RunPackTool("build " + options + " " + Quote(Paths().setup_template) + " " +
                  Quote(workspace.tree) + " " + Quote(installer));
  // The tool's error text; empty means success. On failure an empty path is returned, which
  // callers assert against.
  EXPECT_EQ(failure, "");
  return failure.empty() ? installer : std::string();
}

std::string InstallerFaultTest::BuildUnchecked(const Workspace& workspace,
                                               const std::vector<uint8_t>& archive,
                                               format::JobKind job) {
  const std::string installer = workspace.run + "\\Setup.exe";
  try {
    setup_pack::InstallerTemplate image = setup_pack::InstallerTemplate::Load(Paths().setup_template);
    setup_pack::InstallerSettings settings;
    settings.job = job;
    settings.key = archive::kDefaultArchiveKey;
    settings.out = installer;
    setup_pack::ApplySettings(image, settings);
    // The whole archive goes to the sink in one call.
    image.WriteTo(installer, [&archive](const setup_pack::InstallerTemplate::ArchiveSink& sink) {
      sink(archive.data(), archive.size());
    });
  } catch (const std::exception& error) {
    ADD_FAILURE() << "cannot write " << installer << ": " << error.what();
    return std::string();
  }
  return installer;
}

HWND InstallerFaultTest::ReadyForm(InstallerRun& run) {
  HWND form = run.WaitForForm();
  EXPECT_NE(form, nullptr) << "no window; exit code "
                           << run.WaitForExit(std::chrono::milliseconds(0)).value_or(0xFFFFFFFF);
  if (!form) return nullptr;
  const bool ready = WaitFor([&] { return Enabled(run.Control(app::kOkButtonId)); }, run.process());
  EXPECT_TRUE(ready) << "OK stays unavailable";
  return ready ? form : nullptr;
}

void InstallerFaultTest::ExpectMessage(InstallerRun& run, const std::string& text) {
  const std::optional<SeenMessageBox> box = run.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << "no message box: " << text;
  EXPECT_EQ(box->title, "Setup");
  EXPECT_EQ(box->text, text);
  // A fatal failure here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(run.Click(GetDlgItem(box->handle, IDOK)));
}

}  // namespace e2e
