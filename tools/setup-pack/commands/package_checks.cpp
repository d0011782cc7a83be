/*
 * Runs verify's package-level checks and turns what they find into a refusal. CheckPackage walks
 * the archive first. Only when a key is known does it read id.txt and decode the head of each
 * program entry. It then runs the per-entry checks with the D value the manifest gave, and last
 * the job checks when a job is named and entries exist. Problems, warnings and facts pile up in
 * the caller's Findings, and RefuseUnlessClean prints the warnings and throws one ToolError
 * listing every problem.
 */
#include "tools/setup-pack/commands/package_checks.h"

#include <algorithm>
#include <iostream>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "format/library_manifest.h"
#include "format/names.h"
#include "format/package_block.h"
#include "format/package_rules.h"
#include "format/transform.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/entry_checks.h"
#include "tools/setup-pack/commands/package_manifest.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

std::string WrongKeyAdvice(uint32_t key) {
  return "under the key " + HexKey(key) +
         ": the key is probably wrong (give the key the archive was made with: --key)";
}

// Whether the manifest read finds an entry to read at all (a folder gives it nothing; the entry
// checks report that).
bool HasManifestEntry(const format::ArchiveWalk& walk) {
  return std::any_of(walk.entries.begin(), walk.entries.end(), [](const format::WalkedEntry& entry) {
    return format::IsManifestEntry(entry.name);
  });
}

// A manifest value that the library job stops on.
std::string JobRefusal(char key, const std::string& value) {
  return std::string("the manifest's ") + key + " value \"" + value +
         "\" stops the library package job before it installs anything";
}

// Reads id.txt the way the window does before a job starts, and checks the two values the
// library job uses. Returns the D value.
std::string CheckManifest(const PackageUnderCheck& package, const format::ArchiveWalk& walk,
                          Findings& findings) {
  // No manifest is only a warning, and only for the library job. The empty D it returns makes the
  // entry checks use the default folder.
  if (!HasManifestEntry(walk)) {
    if (package.job == format::JobKind::kLibraryPackage) {
      findings.warnings.push_back(std::string("the package has no id.txt; the library package "
                                              "job will install it into the folder ") +
                                  format::kDefaultLibraryFolder + " below the temporary folder");
    }
    return std::string();
  }
  // A failed read becomes an empty manifest and goes through the same text test as one that was
  // read.
  const PackageManifest manifest =
      ReadPackageManifest(package.archive, package.archive_size, *package.key, package.code_page)
          .value_or(PackageManifest{});
  if (!format::ReadsAsManifestText(manifest.text)) {
    findings.problems.push_back("id.txt does not read as text " + WrongKeyAdvice(*package.key));
    // The D value is not returned when the text does not decode, so the entry checks never measure
    // destinations with it.
    return std::string();
  }
  std::optional<std::string> ide_spec_problem = format::IdeSpecProblem(manifest.ide_spec);
  std::optional<std::string> folder_problem = format::FolderNameProblem(manifest.folder_name);
  // The library job's own decision: the checks above are stricter and say why, and a value the
  // job stops on is refused here even where they would find nothing.
  switch (format::CheckLibraryManifest(manifest.ide_spec, manifest.folder_name).verdict) {
    case format::LibraryManifestVerdict::kNoTargets:
      // The job's refusal is used only when the stricter check found nothing, so each value gets
      // at most one message.
      if (!ide_spec_problem) ide_spec_problem = JobRefusal('S', manifest.ide_spec);
      break;
    case format::LibraryManifestVerdict::kFolderRefused:
      if (!folder_problem) folder_problem = JobRefusal('D', manifest.folder_name);
      break;
    case format::LibraryManifestVerdict::kTaken:
      break;
  }
  // Problems and facts keep a fixed order: any S problem, then the target lines, then any D
  // problem.
  if (ide_spec_problem) findings.problems.push_back(*ide_spec_problem);
  const std::vector<std::string> targets = TargetLines(manifest.ide_spec);
  findings.facts.insert(findings.facts.end(), targets.begin(), targets.end());
  if (folder_problem) findings.problems.push_back(*folder_problem);
  return manifest.folder_name;
}

// The first bytes of a file entry's data, unscrambled as the installer unscrambles them (chunk by
// chunk), as many as `wanted` or the entry holds.
std::vector<uint8_t> DecodedHead(const PackageUnderCheck& package, const format::WalkedEntry& entry,
                                 size_t wanted) {
  // An entry's data starts right after its fixed-size header.
  const size_t data_start = entry.offset + format::kEntryHeaderSize;
  // A negative stored size counts as zero bytes.
  const size_t size = static_cast<size_t>(std::max<int32_t>(entry.header.size, 0));
  // The count is capped by the request, the entry's size and what remains of the archive after the
  // data start.
  const size_t count = std::min({wanted, size, package.archive_size - data_start});
  std::vector<uint8_t> head(package.archive + data_start, package.archive + data_start + count);
  // The keystream restarts from the entry's seeds on each call, so a longer reread decodes the
  // same leading bytes again.
  format::KeystreamState state = format::StateFromSeeds(entry.header.seeds);
  // The state carries over from chunk to chunk, as the installer carries it, so only a
  // chunk-by-chunk pass gives the installer's bytes.
  for (size_t chunk = 0; chunk < count; chunk += archive::kChunkSize) {
    format::TransformData(head.data() + chunk,
                           std::min<size_t>(archive::kChunkSize, count - chunk), state,
                           *package.key, archive::kInstallerBlockStreamLength);
  }
  return head;
}

void CheckPrograms(const PackageUnderCheck& package, const format::ArchiveWalk& walk,
                   Findings& findings) {
  for (const format::WalkedEntry& entry : walk.entries) {
    if (format::IsFolderEntry(entry.header) || !format::IsProgramFileName(entry.name)) continue;
    const size_t size = static_cast<size_t>(std::max<int32_t>(entry.header.size, 0));
    // This starts from zero bytes. The loop rereads as many bytes as ProgramHeadNeeded asks for,
    // and stops when it asks for none, for no more than is held, or for more than the entry holds.
    std::vector<uint8_t> head = DecodedHead(package, entry, 0);
    for (std::optional<size_t> needed = format::ProgramHeadNeeded(head);
         needed && *needed > head.size() && *needed <= size;
         needed = format::ProgramHeadNeeded(head)) {
      head = DecodedHead(package, entry, *needed);
    }
    if (!format::ReadsAsWindowsProgram(head, size)) {
      findings.problems.push_back("entry index " + std::to_string(entry.index) + " (" +
                                  NameForMessage(entry.name) +
                                  ") does not read as a Windows program " +
                                  WrongKeyAdvice(*package.key));
    }
  }
}

bool HasEntryIn(const format::ArchiveWalk& walk, const char* part) {
  return std::any_of(walk.entries.begin(), walk.entries.end(), [&](const format::WalkedEntry& entry) {
    return format::PartOf(entry.name) == part;
  });
}

void CheckJobParts(format::JobKind job, const format::ArchiveWalk& walk, Findings& findings) {
  if (job == format::JobKind::kLibraryPackage) {
    // The library job needs at least one entry in C or S. The hint is added only when a P part
    // suggests the other job.
    if (!HasEntryIn(walk, "C") && !HasEntryIn(walk, "S")) {
      findings.problems.push_back(
          "the library job installs the parts C and S, and the package has neither" +
          std::string(HasEntryIn(walk, "P") ? " (its part P is an application's: --job "
                                              "application)"
                                            : ""));
    }
    return;
  }
  const bool has_setup =
      std::any_of(walk.entries.begin(), walk.entries.end(), [](const format::WalkedEntry& entry) {
        // Only a file entry counts, and the name is compared in ASCII upper case, so "p\setup.exe"
        // matches too.
        return !format::IsFolderEntry(entry.header) &&
               format::UpperCaseAscii(entry.name) == "P\\SETUP.EXE";
      });
  if (!has_setup) {
    findings.problems.push_back(
        "the application job unpacks the part P and runs its Setup.exe, and the package has no "
        "P\\Setup.exe" +
        std::string(HasEntryIn(walk, "C") || HasEntryIn(walk, "S")
                        ? " (its parts C and S are a library's: --job library)"
                        : ""));
  }
}

}  // namespace

format::ArchiveWalk CheckPackage(const PackageUnderCheck& package, Findings& findings) {
  format::ArchiveWalk walk = WalkPackage(package.archive, package.archive_size, package.code_page);
  // An empty package is reported only when the walk is clean, so a broken walk gives one message,
  // not two.
  if (!walk.clean()) findings.problems.push_back(WalkProblem(walk, package.archive_size));
  if (walk.clean() && walk.entries.empty()) {
    findings.problems.push_back("the package holds no entries: an installer would install nothing");
  }
  std::string library_folder;
  // Without a key, neither the manifest nor the program heads can be decoded, so both checks are
  // skipped and the entry checks use the default folder.
  if (package.key) {
    library_folder = CheckManifest(package, walk, findings);
    CheckPrograms(package, walk, findings);
  }
  // The entry checks run even after a broken walk, over whatever entries it reached.
  const std::vector<std::string> entry_problems = CheckEntries(walk.entries, library_folder);
  findings.problems.insert(findings.problems.end(), entry_problems.begin(), entry_problems.end());
  if (package.job && !walk.entries.empty()) CheckJobParts(*package.job, walk, findings);
  return walk;
}

void RefuseUnlessClean(const Findings& findings, const std::string& what) {
  // Warnings are printed even when there are no problems and nothing is thrown.
  for (const std::string& warning : findings.warnings) {
    std::cerr << "setup-pack: warning: " << warning << '\n';
  }
  if (findings.problems.empty()) return;
  // The count picks the noun: one problem gives "(1 problem)", two give "(2 problems)".
  std::string text = what + " would not install as it should (" +
                     std::to_string(findings.problems.size()) +
                     (findings.problems.size() == 1 ? " problem" : " problems") +
                     "); nothing was written:";
  for (const std::string& problem : findings.problems) text += "\n  " + problem;
  throw ToolError(text);
}

}  // namespace setup_pack
