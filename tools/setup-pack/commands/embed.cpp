/*
 * Turns a template installer and a package archive into a new installer, either from an archive
 * file (RunEmbed) or from a folder packed on the fly (RunBuild). Both follow the same order: the
 * command-line settings are checked first, then the template is loaded and its signature handled.
 * Next the archive is measured against the package block and checked. Only when RefuseUnlessClean
 * lets the package pass are the settings applied and OUT written through WriteTo's sink callback.
 */
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "format/package_block.h"
#include "format/package_rules.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/base/tool_version.h"
#include "tools/setup-pack/commands/archive_walk.h"
#include "tools/setup-pack/commands/commands.h"
#include "tools/setup-pack/commands/package_checks.h"
#include "tools/setup-pack/image/installer_template.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"
#include "tools/setup-pack/tree/tree_archive.h"

namespace setup_pack {
namespace {

// The job the built installer will have: the one asked for, else the template's.
std::optional<format::JobKind> JobOf(const InstallerTemplate& image, const CommandLine& line) {
  // A job given with --job always wins. Otherwise the template's stored value is used only when it
  // is no greater than kApplicationSetup. A larger stored value gives none, so the package is
  // checked without a job.
  if (line.job) return line.job;
  if (image.stored_job() > static_cast<uint32_t>(format::JobKind::kApplicationSetup)) {
    return std::nullopt;
  }
  return static_cast<format::JobKind>(image.stored_job());
}

// The settings checked, the icon file read: bad options end the run before anything is read or
// written.
// An archive made with names in UTF-8 (as create writes Japanese, Greek or Cyrillic names) but
// embedded as another code page would install garbled names: said, not refused, since the names
// may mean what the code page says.
void WarnOfUtf8Names(const format::ArchiveWalk& walk, format::CodePage code_page, Findings& findings) {
  // With UTF-8 already chosen, there is nothing to warn about.
  if (code_page == format::CodePage::kUtf8) return;
  // The warning needs every name to pass the UTF-8 test and at least one byte of 0x80 or above
  // anywhere. A single failing name returns at once with no warning, and names that are all ASCII
  // never set beyond_ascii.
  bool beyond_ascii = false;
  for (const format::WalkedEntry& entry : walk.entries) {
    const std::optional<std::string> text = host::EncodeStoredText(entry.name, format::CodePage::kUtf8);
    if (!text) return;  // not UTF-8: the names are in another code page
    beyond_ascii = beyond_ascii || std::any_of(entry.name.begin(), entry.name.end(), [](char c) {
                     return static_cast<unsigned char>(c) >= 0x80;
                   });
  }
  if (beyond_ascii) {
    findings.warnings.push_back("the archive's names read as UTF-8 text; if create wrote them so, "
                                "embed with --code-page utf-8");
  }
}

// Runs before the template or the archive is opened, so a ToolError from CheckedCaption or
// CheckVendorOptions stops the run with nothing read. value_or means code_page is always set, and
// a tool version that does not parse falls back to a default FourPartVersion.
InstallerSettings SettingsFrom(const CommandLine& line) {
  InstallerSettings settings;
  settings.caption = CheckedCaption(line.caption);
  settings.code_page = line.code_page.value_or(format::CodePage::kSystemAnsi);
  settings.job = line.job;
  settings.key = line.key.value_or(archive::kDefaultArchiveKey);
  settings.vendor = CheckVendorOptions(line.vendor);
  settings.vendor_given = line.vendor.any();
  settings.out = line.operands[2];
  settings.tool_version = ParseVersion(ToolVersion()).value_or(FourPartVersion{});
  return settings;
}

// A package changes bytes that a template's signature covers: a signed template is refused
// unless its signature is to be left out.
void HandleSignature(InstallerTemplate& image, const CommandLine& line) {
  const uint32_t size = image.signature_size();
  // A size of 0 means the template carries no signature and goes on unchanged.
  if (size == 0) return;
  if (!line.drop_signature) {
    throw ToolError("\"" + line.operands[0] + "\" carries an Authenticode signature (" +
                    std::to_string(size) +
                    " bytes), which the package would break; build from the unsigned program "
                    "and sign the built installer, or give --drop-signature to leave the "
                    "signature out");
  }
  image.DropSignature();
}

void ReportWritten(const std::string& out, size_t entries, size_t archive_size,
                   size_t capacity) {
  std::cout << "wrote \"" << out << "\": " << entries << " entries, " << archive_size
            << " archive bytes of " << capacity << "\n";
}

// What an archive of `archive_size` bytes is too large for: an installer's package block, or
// the template's, where its block is smaller. None when it fits.
std::optional<std::string> RoomProblem(const InstallerTemplate& image, size_t archive_size) {
  // The installer-wide limit is tested first, so an archive over both limits is reported against
  // kArchiveCapacity. The template is named only when the archive fits that limit but not this
  // template's smaller capacity().
  const auto installer_capacity = static_cast<size_t>(format::kArchiveCapacity);
  const std::string size = std::to_string(archive_size) + " bytes; the package block";
  if (archive_size > installer_capacity) {
    return size + " holds at most " + std::to_string(installer_capacity);
  }
  if (archive_size > image.capacity()) {
    return size + " of \"" + image.path() + "\" holds at most " + std::to_string(image.capacity());
  }
  return std::nullopt;
}

}  // namespace

int RunEmbed(const CommandLine& line) {
  const std::string& archive_path = line.operands[1];
  const std::string& out = line.operands[2];
  const InstallerSettings settings = SettingsFrom(line);
  InstallerTemplate image = InstallerTemplate::Load(line.operands[0]);
  HandleSignature(image, line);
  const host::MappedFile archive_file = MapInput(archive_path);
  // The size is checked on the mapped file before any walk, so an oversized archive is refused
  // without reading its entries.
  if (const std::optional<std::string> problem = RoomProblem(image, archive_file.size())) {
    throw ToolError("\"" + archive_path + "\" is " + *problem);
  }
  const format::ArchiveWalk whole = format::WalkArchive(archive_file.data(), archive_file.size());
  // A truncated or torn archive is thrown at once with WalkProblem's description, not gathered as
  // a finding; CheckPackage only ever sees an archive that walks to its end.
  if (!whole.clean()) {
    throw ToolError("\"" + archive_path + "\" is not a whole archive: " +
                    WalkProblem(whole, archive_file.size()));
  }
  Findings findings;
  // Always holds a value, since SettingsFrom fills it with value_or.
  const format::CodePage code_page = *settings.code_page;
  const format::ArchiveWalk walk = CheckPackage(PackageUnderCheck{archive_file.data(), archive_file.size(),
                                                          settings.key, JobOf(image, line),
                                                          code_page},
                                        findings);
  WarnOfUtf8Names(whole, code_page, findings);
  // Refusal comes before ApplySettings and WriteTo, so a package with problems leaves OUT
  // unwritten.
  RefuseUnlessClean(findings, "\"" + archive_path + "\"");
  ApplySettings(image, settings);
  // WriteTo hands the lambda a sink, and the archive bytes go from the mapping straight into it.
  image.WriteTo(out, [&archive_file](const InstallerTemplate::ArchiveSink& sink) {
    sink(archive_file.data(), archive_file.size());
  });
  ReportWritten(out, walk.entries.size(), archive_file.size(), image.capacity());
  return kExitSuccess;
}

int RunBuild(const CommandLine& line) {
  const std::string& out = line.operands[2];
  const InstallerSettings settings = SettingsFrom(line);
  InstallerTemplate image = InstallerTemplate::Load(line.operands[0]);
  HandleSignature(image, line);
  // Unlike create, build passes the caption to the planner; create passes std::nullopt there.
  const TreeArchivePlan plan =
      PlanTreeArchive(line.operands[1], ManifestOptions{line.target, line.folder},
                      settings.caption);
  Findings findings;
  findings.problems = plan.problems;
  std::vector<uint8_t> bytes;
  // The bytes exist only when the plan found no problems. Unlike embed, a room problem here is
  // added to the findings rather than thrown, so it is reported together with every other problem.
  if (plan.problems.empty()) {
    bytes = TreeArchiveBytes(plan, settings.key);
    if (const std::optional<std::string> problem = RoomProblem(image, bytes.size())) {
      findings.problems.push_back("the archive of \"" + line.operands[1] + "\" would be " +
                                  *problem);
    }
    CheckPackage(PackageUnderCheck{bytes.data(), bytes.size(), settings.key, JobOf(image, line),
                                   plan.code_page},
                 findings);
  }
  RefuseUnlessClean(findings, "\"" + line.operands[1] + "\"");
  // A copy whose code page is the plan's choice. It replaces the system-ANSI default from
  // SettingsFrom, since build accepts no --code-page.
  InstallerSettings built = settings;
  built.code_page = plan.code_page;
  ApplySettings(image, built);
  const size_t filled = image.WriteTo(out, [&bytes](const InstallerTemplate::ArchiveSink& sink) {
    sink(bytes.data(), bytes.size());
  });
  // Reports the byte count that WriteTo returns, where embed reports the archive file's size.
  ReportWritten(out, plan.items.size(), filled, image.capacity());
  return kExitSuccess;
}

}  // namespace setup_pack
