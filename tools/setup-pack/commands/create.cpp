#include <iostream>

#include "archive/archive_writer.h"
#include "host/files.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/commands.h"
#include "tools/setup-pack/commands/package_checks.h"
#include "tools/setup-pack/image/output_file.h"
#include "tools/setup-pack/text/archive_text.h"
#include "tools/setup-pack/tree/tree_archive.h"

namespace setup_pack {

int RunCreate(const CommandLine& line) {
  const std::string& dir = line.operands[0];
  const std::string& archive_path = line.operands[1];
  const TreeArchivePlan plan =
      PlanTreeArchive(dir, ManifestOptions{line.target, line.folder}, std::nullopt);
  // An archive written into the folder it packs is found there by the next create, which would
  // pack it into its own new version.
  const std::optional<host::FileIdentity> archive = host::IdentityOf(host::FromNativePath(archive_path));
  for (const TreeItem& item : plan.items) {
    if (archive && !item.is_folder && !item.made_data &&
        host::IdentityOf(host::FromNativePath(item.source_path)) == archive) {
      throw ToolError("\"" + item.source_path + "\" is the archive being written; write it " +
                      "outside the folder it packs");
    }
  }
  const uint32_t key = line.key.value_or(archive::kDefaultArchiveKey);
  Findings findings;
  findings.problems = plan.problems;
  std::vector<uint8_t> bytes;
  if (plan.problems.empty()) {
    bytes = TreeArchiveBytes(plan, key);
    CheckPackage(
        PackageUnderCheck{bytes.data(), bytes.size(), key, std::nullopt, plan.code_page}, findings);
  }
  RefuseUnlessClean(findings, "\"" + dir + "\"");
  PendingOutput out(archive_path);
  out.Write(bytes.data(), bytes.size());
  out.Commit();
  std::cout << "wrote \"" << archive_path << "\": " << plan.items.size() << " entries, "
            << bytes.size() << " bytes, names in code page "
            << CodePageDescription(plan.code_page) << "\n";
  // An archive carries no code page of its own: the installer learns it from embed.
  if (plan.code_page == format::CodePage::kUtf8) {
    std::cout << "embed it with --code-page utf-8\n";
  }
  return kExitSuccess;
}

}  // namespace setup_pack
