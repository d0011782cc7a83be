#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/extraction_pass.h"
#include "format/names.h"
#include "format/package_rules.h"
#include "format/utf8.h"
#include "host/files.h"
#include "host/helpers.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/archive_walk.h"
#include "tools/setup-pack/commands/commands.h"
#include "tools/setup-pack/commands/entry_checks.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

// The package file is read once, into memory (an installer's archive is at most 18,000,000
// bytes). A walk over its headers checks every entry before anything is written; the installer's
// own reader then extracts from that memory, as the installer extracts from its image. Neither
// pass keeps anything per entry.

std::string Label(size_t index, const std::string& name) {
  return "entry index " + std::to_string(index) + " (" + NameForMessage(name) + ")";
}

// Why the entry cannot be written below DEST, or none. `relative` is its path below DEST (text,
// as the reader decodes it).
std::optional<std::string> Refusal(const format::WalkedEntry& entry, const std::string& relative,
                                   const std::string& destination) {
  if (const std::optional<std::string> problem = format::EscapeProblem(relative)) {
    return "its name would leave the destination folder: it holds " + *problem;
  }
  // What verify reports of a name, and what Windows cannot create (control characters among
  // them), is not written here either.
  if (!relative.empty()) {
    if (const std::optional<std::string> problem = format::ComponentsProblem(relative)) {
      return "its name holds " + *problem;
    }
  }
  if (relative.empty() && !format::IsFolderEntry(entry.header)) {
    return std::string("it is a file that names the destination folder itself");
  }
  const size_t length = format::CharacterCount(destination);
  if (length > format::kMaxPathLength) {
    return "its destination \"" + host::NativePath(destination) + "\" is " +
           std::to_string(length) + " characters long; the limit is " +
           format::kMaxPathLengthText.text;
  }
  return std::nullopt;
}

// Whether the entry can be written where the entries before it leave things: into a folder that
// exists by then, and under a name no earlier entry took (as Windows compares names). Without a
// prefix the part folders are made before the first entry, as the installer's passes make theirs.
std::optional<std::string> WriteOrderProblem(WriteOrder& order, const format::WalkedEntry& entry,
                                             const std::string& relative,
                                             const std::string& walk_prefix) {
  if (relative.empty()) return std::nullopt;
  const size_t separator = relative.find('\\');
  if (walk_prefix.empty() && separator != std::string::npos) {
    if (std::optional<std::string> problem = order.AddFolder(relative.substr(0, separator))) {
      return problem;
    }
  }
  return format::IsFolderEntry(entry.header) ? order.AddFolder(relative) : order.AddFile(relative);
}

// What the checking walk leaves for the extraction: how many entries the reader's walk must meet,
// and the folders of the parts below DEST (when every entry is extracted).
struct Plan {
  size_t entries = 0;
  std::set<std::string> part_folders;
  // Every folder below DEST that the extraction creates or writes into, relative to DEST.
  std::set<std::string> written_folders;
  // The file destinations, relative to DEST, where a link lies now.
  std::vector<std::string> linked_files;
  // The folders files go into where something lies already (full paths, as FolderOf gives
  // them): their files are written one after another, by the reader.
  std::set<std::string> occupied_folders;
};

// The folder a file destination goes into; DEST as given when it goes right into DEST (so that a
// drive root keeps its backslash: "C:" alone is the drive's current folder). `dest_folder` is
// format::AddBackslash(dest), made once by the caller.
std::string FolderOf(const std::string& destination, const std::string& dest,
                     const std::string& dest_folder) {
  const size_t separator = destination.find_last_of('\\');
  return separator + 1 == dest_folder.size() ? dest : destination.substr(0, separator);
}

// What lies at a file entry's destination already, in one look: a link there is taken away before
// the extraction writes (recorded in `plan`), and the package itself, reached by its own name, a
// link or another hard link, is never written over: that would destroy it in the middle of its
// own extraction.
std::optional<std::string> ExistingFileProblem(const std::string& destination,
                                               const std::string& relative,
                                               const std::optional<host::FileIdentity>& package,
                                               Plan& plan) {
  const std::optional<host::ItemOnDisk> item = host::LookAt(destination);
  if (!item) return std::nullopt;
  const std::optional<host::FileIdentity> identity =
      item->is_link ? host::IdentityOf(destination) : item->identity;
  if (package && identity == package) {
    return "its destination \"" + host::NativePath(destination) + "\" is the package being read";
  }
  if (item->is_link) plan.linked_files.push_back(relative);
  return std::nullopt;
}

// Whether anything lies at a folder's path, looked up once per folder: a file destination is
// looked at only in a folder where something lies, since nothing lies in a folder that is not
// there (in a fresh DEST, no destination is looked at).
class FolderPresence {
 public:
  bool SomethingAt(const std::string& folder) {
    const auto [known, inserted] = present_.try_emplace(folder, false);
    if (inserted) known->second = host::LookAt(folder).has_value();
    return known->second;
  }

 private:
  std::map<std::string, bool> present_;
};

Plan CheckEntries(const std::string& file, const PackageImage& image,
                  const std::optional<std::string>& prefix, const std::string& walk_prefix,
                  const std::string& dest, format::CodePage code_page) {
  Plan plan;
  size_t refusals = 0;
  const std::string dest_folder = format::AddBackslash(dest);
  const std::optional<host::FileIdentity> package = host::IdentityOf(host::FromNativePath(file));
  WriteOrder order;
  FolderPresence folders;
  const format::ArchiveWalk walk = format::VisitArchive(image.archive(), image.archive_size(),
                                        [&](const format::WalkedEntry& stored) {
        if (!prefix || !format::NameMatchesWalkPrefix(stored.name, walk_prefix)) return;
        ++plan.entries;
        // The prefix is matched on the stored name; what lies below it is decoded, as the
        // reader decodes it.
        format::WalkedEntry entry = stored;
        entry.name = host::DecodeStoredText(stored.name, code_page);
        const std::string relative = host::DecodeStoredText(
            format::NameBelowWalkPrefix(stored.name, walk_prefix), code_page);
        if (walk_prefix.empty() && relative.find('\\') != std::string::npos) {
          plan.part_folders.insert(relative.substr(0, relative.find('\\')));
        }
        const bool folder = format::IsFolderEntry(entry.header);
        for (size_t end = relative.find('\\'); end != std::string::npos;
             end = relative.find('\\', end + 1)) {
          plan.written_folders.insert(relative.substr(0, end));
        }
        if (folder && !relative.empty()) plan.written_folders.insert(relative);
        const std::string destination = dest_folder + relative;
        std::optional<std::string> refusal = Refusal(entry, relative, destination);
        if (!refusal) refusal = WriteOrderProblem(order, entry, relative, walk_prefix);
        const std::string into = FolderOf(destination, dest, dest_folder);
        if (!refusal && !folder && folders.SomethingAt(into)) {
          plan.occupied_folders.insert(into);
          refusal = ExistingFileProblem(destination, relative, package, plan);
        }
        if (refusal) {
          std::cerr << "setup-pack: " << Label(entry.index, entry.name) << ": " << *refusal
                    << '\n';
          ++refusals;
        }
      });
  if (!walk.clean()) {
    throw ToolError(WalkProblem(walk, image.archive_size()) + "; nothing was written");
  }
  if (!prefix) {
    throw ToolError("the prefix cannot be written in the package's code page (" +
                    CodePageDescription(code_page) + ")");
  }
  if (refusals > 0) {
    throw ToolError(std::to_string(refusals) +
                    " entries cannot be extracted safely; nothing was written");
  }
  return plan;
}

// Takes away the link at `path`, if one is there still.
void RemoveLinkAt(const std::string& path) {
  const std::optional<host::ItemOnDisk> item = host::LookAt(path);
  if (!item || !item->is_link) return;
  if (!host::DeleteFileAt(path) && !host::RemoveFolder(path)) {
    throw ToolError("cannot remove the link \"" + host::NativePath(path) + "\" to write a real " +
                    "folder or file in its place; no entry was written");
  }
}

// A link already in DEST where the extraction creates or writes something is removed first, so
// that a real folder or file takes its place, as tar does: nothing is ever written through it to
// a place outside DEST. Folders come first, parents before their children in the set's order, so
// a link taken away is never looked through for the paths below it; a file link found through a
// folder link is gone with it. (DEST itself may be a link: the user named it.)
void ReplaceLinksBelow(const std::string& dest, const Plan& plan) {
  const std::string dest_folder = format::AddBackslash(dest);
  for (const std::string& relative : plan.written_folders) RemoveLinkAt(dest_folder + relative);
  for (const std::string& relative : plan.linked_files) RemoveLinkAt(dest_folder + relative);
}

// The targets the installer's passes create before they write: DEST itself, and when every
// entry is extracted, the folder of each part below it.
void CreateTargets(const Plan& plan, const std::string& dest) {
  std::set<std::string> targets{dest};
  for (const std::string& part : plan.part_folders)
    targets.insert(format::AddBackslash(dest) + part);
  for (const std::string& target : targets) {
    if (!host::CreateFolderWithParents(target)) {
      throw ToolError("cannot create the folder \"" + host::NativePath(target) + "\"");
    }
  }
}

// The label of the matching entry number `match` (0 for the first), found by walking the headers
// again: needed only to word a failure.
std::string LabelOfMatch(const PackageImage& image, const std::string& walk_prefix,
                         format::CodePage code_page, size_t match) {
  std::string label = "matching entry number " + std::to_string(match + 1);
  size_t seen = 0;
  format::VisitArchive(image.archive(), image.archive_size(), [&](const format::WalkedEntry& entry) {
    if (format::NameMatchesWalkPrefix(entry.name, walk_prefix) && seen++ == match) {
      label = Label(entry.index, host::DecodeStoredText(entry.name, code_page));
    }
  });
  return label;
}

[[noreturn]] void ThrowCannotExtract(const PackageImage& image, const std::string& walk_prefix,
                                     const std::string& dest, format::CodePage code_page,
                                     size_t match) {
  throw ToolError("cannot extract " + LabelOfMatch(image, walk_prefix, code_page, match) + "; the " +
                  std::to_string(match) + " entries before it stay in \"" +
                  host::NativePath(dest) + "\"");
}

// The extract command's checks around each entry: the folders were checked before (links taken
// away, see ReplaceLinksBelow), and the writers write new files only into a folder that held
// nothing at the check; where something lay, the reader writes one file after another.
class ExtractChecks {
 public:
  static constexpr bool kChecksFolders = false;
  ExtractChecks(const Plan& plan, const std::string& dest)
      : plan_(plan), dest_folder_(format::AddBackslash(dest)) {}
  // The walk meets the entries the check met, and no more.
  bool WantsMore(size_t met) const { return met < plan_.entries; }
  std::optional<archive::HandOver> HandOverOf(archive::Reader& reader,
                                              const format::EntryHeader& header,
                                              const std::string& dest) const {
    std::optional<std::string> path = archive::HandOverPath(reader, header, dest);
    if (!path || plan_.occupied_folders.count(FolderOf(*path, dest, dest_folder_)) > 0) {
      return std::nullopt;
    }
    return archive::HandOverAt(reader, header, std::move(*path));
  }

 private:
  const Plan& plan_;
  const std::string dest_folder_;
};

// The entries are extracted by the installer's own pass and reader, over the package in memory;
// the walk must meet the entries the check met.
void ExtractChecked(const PackageImage& image, const Plan& plan, const std::string& prefix,
                    const std::string& walk_prefix, const std::string& dest, uint32_t key,
                    format::CodePage code_page) {
  const auto reader = std::make_unique<archive::Reader>();
  reader->SetMemory(image.archive(), static_cast<int32_t>(image.archive_size()));
  reader->SetKey(key);
  reader->SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  reader->SetCodePage(code_page);
  ExtractChecks checks(plan, dest);
  format::EntryHeader header{};
  const bool found = reader->Open(std::string(), prefix, header);
  const archive::PassOutcome outcome = archive::ExtractEntries(*reader, header, found, dest, checks);
  reader->Close();
  if (outcome.failed) ThrowCannotExtract(image, walk_prefix, dest, code_page, *outcome.failed);
  if (outcome.entries_met < plan.entries) {
    throw ToolError("the reader's walk ended before " +
                    LabelOfMatch(image, walk_prefix, code_page, outcome.entries_met));
  }
}

}  // namespace

int RunExtract(const CommandLine& line) {
  const std::string& file = line.operands[0];
  // DEST in the file layer's spelling, as the reader writes below it.
  const std::string dest = host::FromNativePath(line.operands[1]);
  const PackageImage image = PackageImage::Load(file);
  const uint32_t key = KeyFor(image, line.key);
  const format::CodePage code_page = CodePageFor(image, line.code_page);
  // The prefix is compared with the names as stored.
  const std::optional<std::string> prefix =
      host::EncodeStoredText(line.prefix.value_or(std::string()), code_page);
  const std::string walk_prefix =
      prefix ? format::WalkPrefixOf(*prefix) : std::string();
  const Plan plan = CheckEntries(file, image, prefix, walk_prefix, dest, code_page);
  // As tar does for a member it does not find: a prefix that names nothing is a mistake.
  if (line.prefix && plan.entries == 0) {
    throw ToolError("no entry lies below the prefix \"" + *line.prefix +
                    "\"; nothing was written");
  }
  ReplaceLinksBelow(dest, plan);
  CreateTargets(plan, dest);
  ExtractChecked(image, plan, *prefix, walk_prefix, dest, key, code_page);
  std::cout << "extracted " << plan.entries << " entries into \"" << line.operands[1] << "\"\n";
  return kExitSuccess;
}

}  // namespace setup_pack
