/*
 * Runs verify's per-entry checks over a walk's entries in stored order and gathers one message
 * line per problem. CheckEntries hands each entry to one EntryChecker, which appends to the
 * caller's problems vector and keeps a single WriteOrder across all entries, so the verdict on an
 * entry depends on the folders and files added before it. WriteOrder keeps names folded as Windows
 * folds case: a folder entry also marks its parents as made, and a file needs its parent folder to
 * be there already.
 */
#include "tools/setup-pack/commands/entry_checks.h"

#include <optional>
#include <set>

#include "format/package_rules.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

class EntryChecker {
 public:
  EntryChecker(const std::string& library_folder, std::vector<std::string>& problems)
      : library_folder_(library_folder), problems_(problems) {}

  void Check(const format::WalkedEntry& entry) {
    // The label is set first so that every Report made for this entry names it.
    label_ = "entry index " + std::to_string(entry.index) + " (" + NameForMessage(entry.name) + ")";
    if (entry.name.empty()) return Report("has an empty name");
    CheckComponents(entry.name);
    const bool folder = format::IsFolderEntry(entry.header);
    // Only a top-level name (no backslash) can be the manifest; it is exempt from the part checks
    // and is never added to the write order.
    if (entry.name.find('\\') == std::string::npos && format::IsManifestName(entry.name)) {
      if (folder) Report("is a folder; the manifest id.txt must be a file");
      return;
    }
    // An entry outside the known parts is reported once and left out of the write order, so it
    // cannot cause later order problems.
    if (!format::IsKnownPart(format::PartOf(entry.name))) {
      return Report(format::kExtractedByNoJobText.text);
    }
    if (folder) {
      CheckFolder(entry.name);
    } else {
      CheckFile(entry.name);
    }
    // The destination check runs for folder and file entries alike, after the write-order check.
    if (const std::optional<std::string> problem =
            format::TypicalDestinationProblem(entry.name, library_folder_)) {
      Report(*problem);
    }
  }

 private:
  void Report(const std::string& problem) { problems_.push_back(label_ + ": " + problem); }

  void CheckComponents(const std::string& name) {
    if (const std::optional<std::string> problem = format::ComponentsProblem(name)) {
      Report("its name holds " + *problem);
    }
  }

  // A folder entry makes its folder and the missing parents; a file entry is written into a
  // folder that must exist already.
  void CheckFolder(const std::string& name) {
    if (const std::optional<std::string> problem = order_.AddFolder(name)) Report(*problem);
  }

  void CheckFile(const std::string& name) {
    // A backslash-free name sits where a part folder should be, so it is refused here rather than
    // passed to AddFile.
    if (name.find('\\') == std::string::npos) {
      return Report("is a file where its part's folder should be; it cannot be written");
    }
    if (const std::optional<std::string> problem = order_.AddFile(name)) Report(*problem);
  }

  const std::string& library_folder_;
  std::vector<std::string>& problems_;
  std::string label_;
  // The passes fill the part folders, which exist before their first entry.
  WriteOrder order_{{"C", "S", "P"}};
};

}  // namespace

WriteOrder::WriteOrder(const std::vector<std::string>& existing) {
  for (const std::string& folder : existing) folders_.insert(format::FoldCaseAsWindows(folder));
}

std::optional<std::string> WriteOrder::AddFolder(const std::string& relative) {
  const std::string folded = format::FoldCaseAsWindows(relative);
  std::optional<std::string> problem;
  // The folder is still recorded after this problem, so later files under it are not also reported
  // as having no folder.
  if (files_.count(folded) != 0) problem = "a file of the same name comes earlier";
  for (size_t end = folded.find('\\'); end != std::string::npos;
       end = folded.find('\\', end + 1)) {
    folders_.insert(folded.substr(0, end));
  }
  folders_.insert(folded);
  return problem;
}

std::optional<std::string> WriteOrder::AddFile(const std::string& relative) {
  const std::string folded = format::FoldCaseAsWindows(relative);
  std::optional<std::string> problem;
  const size_t last = folded.rfind('\\');
  // Only the immediate parent is tested, since a folder entry already recorded all of its own
  // parents; a name with no backslash skips the test.
  if (last != std::string::npos && folders_.count(folded.substr(0, last)) == 0) {
    problem = "its folder " + NameForMessage(relative.substr(0, last)) +
              " is not made by an earlier folder entry";
  } else if (folders_.count(folded) != 0) {
    problem = "a folder of the same name comes earlier";
  } else if (files_.count(folded) != 0) {
    problem = "a file of the same name (Windows ignores case) comes earlier; it would be replaced";
  }
  // The file is recorded even when it has a problem, so each later entry with the same name is
  // reported too.
  files_.insert(folded);
  return problem;
}

std::vector<std::string> CheckEntries(const std::vector<format::WalkedEntry>& entries,
                                      const std::string& library_folder) {
  std::vector<std::string> problems;
  EntryChecker checker(library_folder, problems);
  for (const format::WalkedEntry& entry : entries) checker.Check(entry);
  return problems;
}

}  // namespace setup_pack
