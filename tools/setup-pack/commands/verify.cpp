#include <algorithm>
#include <iostream>
#include <optional>

#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "format/package_check.h"
#include "format/package_rules.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/archive_walk.h"
#include "tools/setup-pack/commands/commands.h"
#include "tools/setup-pack/commands/package_checks.h"
#include "tools/setup-pack/commands/resource_report.h"
#include "tools/setup-pack/image/authenticode.h"
#include "tools/setup-pack/image/execution_level.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

// What verify prints: facts about the image first (what it is, its job, key and caption), then
// the problems, then the verdict. Warnings go to standard error and do not fail the check.
using Report = Findings;

std::string JobName(uint32_t job) {
  switch (job) {
    case static_cast<uint32_t>(format::JobKind::kLibraryPackage):
      return "library package";
    case static_cast<uint32_t>(format::JobKind::kApplicationSetup):
      return "application setup";
    default:
      return "unknown (" + std::to_string(job) + ")";
  }
}

// Whether a PE image carries an Authenticode signature, its certificate table.
void CheckSignature(const PackageImage& image, Report& report) {
  try {
    const std::optional<PeSignature> pe = ReadPeSignature(
        image.file_bytes(), std::min(image.file_size(), format::kPeHeadBytes), image.file_size());
    if (!pe) return;
    report.facts.push_back(pe->present() ? "Authenticode signature: present (" +
                                               std::to_string(pe->table_size) + " bytes)"
                                         : std::string("Authenticode signature: absent"));
  } catch (const ToolError& error) {
    report.problems.push_back(error.what());
  }
}

// The check the installer makes of its archive at start-up, made the same way.
void CheckArchiveCheck(const PackageImage& image, const format::ArchiveCheck& check,
                       Report& report) {
  if (check.length == 0) {
    report.facts.push_back("archive check: none (a template, or an image from an older tool)");
    return;
  }
  report.facts.push_back("archive check: " + std::to_string(check.length) + " bytes, CRC-32 " +
                         HexKey(check.crc));
  if (!format::AreaMatchesCheck(image.archive(), image.archive_size(), check)) {
    report.problems.push_back(
        "the archive does not match the check in the settings record: the installer is damaged "
        "and refuses to run");
  }
}

// The level the manifest asks Windows for, against the one the job needs.
void CheckExecutionLevel(const PackageImage& image, uint32_t job, Report& report) {
  const std::optional<ExecutionLevelField> field =
      FindExecutionLevel(image.file_bytes(), image.file_size(), image.archive_offset(),
                         image.archive_offset() + image.stored_area_size());
  if (!field) return;
  report.facts.push_back("requested execution level: " + field->level);
  if (job > static_cast<uint32_t>(format::JobKind::kApplicationSetup)) return;
  const std::string needed = ExecutionLevelFor(static_cast<format::JobKind>(job));
  if (field->level != needed) {
    report.problems.push_back("the manifest asks for the execution level " + field->level +
                              "; the " + JobName(job) + " job needs " + needed);
  }
}

// The icon and the version information, as the vendor's options set them.
void CheckResources(const PackageImage& image, Report& report) {
  const ResourceReport resources = ReportResources(image.file_bytes(), image.file_size());
  report.facts.insert(report.facts.end(), resources.icon.begin(), resources.icon.end());
  report.facts.insert(report.facts.end(), resources.version.begin(), resources.version.end());
  report.problems.insert(report.problems.end(), resources.problems.begin(),
                         resources.problems.end());
}

void CheckInstallerImage(const PackageImage& image, format::CodePage code_page, Report& report) {
  std::string block = "installer image: package block at byte offset " +
                      std::to_string(image.block_offset());
  // The installer reads its block with the capacity it was built with; a head that states another
  // is no installer's (or was changed since).
  if (image.capacity() != static_cast<size_t>(format::kArchiveCapacity)) {
    block += ", capacity " + std::to_string(image.capacity()) + " bytes (an installer's: " +
             std::to_string(format::kArchiveCapacity) + ")";
  }
  report.facts.push_back(block);
  CheckSignature(image, report);
  if (image.package_marker_count() > 1) {
    report.problems.push_back("the image holds the package block's marker " +
                              std::to_string(image.package_marker_count()) +
                              " times; it must occur exactly once");
  }
  if (const std::optional<Settings> settings = image.settings()) {
    report.facts.push_back("job: " + JobName(settings->job));
    report.facts.push_back("stored key: " + HexKey(settings->key));
    if (settings->job > static_cast<uint32_t>(format::JobKind::kApplicationSetup)) {
      report.problems.push_back("the settings record names no known job (" +
                                std::to_string(settings->job) + ")");
    }
    if (const std::optional<format::CodePage> stored = format::CodePageOf(settings->code_page)) {
      report.facts.push_back("code page: " + CodePageDescription(*stored));
    } else {
      report.problems.push_back("the settings record names no known code page (" +
                                std::to_string(settings->code_page) +
                                "); the installer reads its names as the system's ANSI code page");
    }
  } else {
    report.problems.push_back("the image holds " +
                              std::to_string(image.settings_record_count()) +
                              " settings records; it must hold exactly one");
  }
  report.facts.push_back("caption: \"" +
                         NameForMessage(host::DecodeStoredText(image.caption(), code_page)) + "\"");
  if (image.caption_length() > format::kMaxCaptionLength) {
    report.problems.push_back("the caption's length byte is " +
                              std::to_string(image.caption_length()) +
                              "; a caption holds at most 40 characters");
  }
  if (const std::optional<Settings> settings = image.settings()) {
    CheckArchiveCheck(image, settings->check, report);
    CheckExecutionLevel(image, settings->job, report);
  }
  CheckResources(image, report);
}

// The job of an installer whose settings record names a known one; none for a raw archive.
std::optional<format::JobKind> KnownJob(const PackageImage& image) {
  const std::optional<Settings> settings = image.settings();
  if (!image.is_installer() || !settings ||
      settings->job > static_cast<uint32_t>(format::JobKind::kApplicationSetup)) {
    return std::nullopt;
  }
  return static_cast<format::JobKind>(settings->job);
}

std::optional<uint32_t> ReadingKey(const PackageImage& image, const CommandLine& line,
                                   Report& report) {
  if (line.key) {
    report.facts.push_back("key used: " + HexKey(*line.key) + " (given)");
    return line.key;
  }
  if (!image.is_installer()) {
    report.facts.push_back("key used: " + HexKey(archive::kDefaultArchiveKey) + " (default)");
    return archive::kDefaultArchiveKey;
  }
  if (const std::optional<Settings> settings = image.settings()) return settings->key;
  return std::nullopt;
}

void Print(const Report& report, const format::ArchiveWalk& walk) {
  for (const std::string& warning : report.warnings) {
    std::cerr << "setup-pack: warning: " << warning << '\n';
  }
  for (const std::string& fact : report.facts) std::cout << fact << '\n';
  for (const std::string& problem : report.problems) std::cout << "problem: " << problem << '\n';
  if (report.problems.empty()) {
    std::cout << "OK: " << walk.entries.size() << " entries, " << walk.DataBytes()
              << " data bytes\n";
  } else {
    std::cout << report.problems.size() << " problems found\n";
  }
}

}  // namespace

int RunVerify(const CommandLine& line) {
  const PackageImage image = PackageImage::Load(line.operands[0]);
  const format::CodePage code_page = CodePageFor(image, line.code_page);
  Report report;
  if (image.is_installer()) {
    CheckInstallerImage(image, code_page, report);
  } else {
    report.facts.push_back("raw archive: " + std::to_string(image.file_size()) + " bytes");
    report.facts.push_back("code page: " + CodePageDescription(code_page));
    if (image.file_size() > static_cast<size_t>(format::kArchiveCapacity)) {
      report.problems.push_back("the archive is " + std::to_string(image.file_size()) +
                                " bytes; an installer's package block holds at most " +
                                std::to_string(format::kArchiveCapacity) +
                                ", so embed and build refuse it");
    }
  }
  PackageUnderCheck package;
  package.archive = image.archive();
  package.archive_size = image.archive_size();
  package.key = ReadingKey(image, line, report);
  package.job = KnownJob(image);
  package.code_page = code_page;
  const format::ArchiveWalk walk = CheckPackage(package, report);
  Print(report, walk);
  return report.problems.empty() ? kExitSuccess : kExitFindings;
}

}  // namespace setup_pack
