#include "tools/setup-pack/tree/tree_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "format/names.h"
#include "format/package_rules.h"
#include "host/source_folder.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

using format::Quoted;

constexpr uint64_t kMaxFileSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

struct NamedItem {
  host::SourceItem item;
  std::string archive_name;  // of the item alone
};

// None, with the reason among `problems`, when the item's name cannot be stored.
std::optional<NamedItem> NameItem(const host::SourceItem& item, const std::string& source_path,
                                  std::vector<std::string>& problems) {
  // Names are text: what is not UTF-8 (a POSIX name may be any bytes) has no spelling to store.
  const std::optional<std::string> archive_name =
      host::EncodeStoredText(item.native_name, format::CodePage::kUtf8);
  if (!archive_name) {
    problems.push_back(Quoted(source_path) + ": the name is not UTF-8 text");
    return std::nullopt;
  }
  if (const std::optional<std::string> problem = format::ComponentProblem(*archive_name)) {
    problems.push_back(Quoted(source_path) + ": the name holds " + *problem);
    return std::nullopt;
  }
  return NamedItem{item, *archive_name};
}

// Windows compares names without case; two names that differ only in case would land on one
// file there. Each such pair is said once.
void ReportTwinsIgnoringCase(const std::vector<NamedItem>& items, const std::string& folder,
                             std::vector<std::string>& problems) {
  std::vector<std::string> upper;
  for (const NamedItem& named : items)
    upper.push_back(format::FoldCaseAsWindows(named.archive_name));
  std::sort(upper.begin(), upper.end());
  for (auto twin = std::adjacent_find(upper.begin(), upper.end()); twin != upper.end();
       twin = std::adjacent_find(std::upper_bound(twin, upper.end(), *twin), upper.end())) {
    problems.push_back(Quoted(folder) + " holds two names that differ only in case (" + *twin +
                       "); Windows would keep only one of them");
  }
}

void ScanFolder(const std::string& native_folder, const std::string& archive_folder,
                TreeScan& scan) {
  std::vector<NamedItem> named;
  for (const host::SourceItem& item : host::ListSourceFolder(native_folder)) {
    if (std::optional<NamedItem> one = NameItem(
            item, host::JoinNativePath(native_folder, item.native_name), scan.problems)) {
      named.push_back(std::move(*one));
    }
  }
  ReportTwinsIgnoringCase(named, native_folder, scan.problems);
  std::sort(named.begin(), named.end(), [](const NamedItem& a, const NamedItem& b) {
    return a.archive_name < b.archive_name;
  });
  for (const NamedItem& entry : named) {
    TreeItem tree_item;
    tree_item.source_path = host::JoinNativePath(native_folder, entry.item.native_name);
    tree_item.name =
        archive_folder.empty() ? entry.archive_name : archive_folder + "\\" + entry.archive_name;
    tree_item.is_folder = entry.item.is_folder;
    tree_item.size = entry.item.size;
    tree_item.attributes = entry.item.attributes;
    tree_item.modified = entry.item.modified;
    if (!tree_item.is_folder && tree_item.size > kMaxFileSize) {
      scan.problems.push_back(Quoted(tree_item.source_path) + " is " +
                              std::to_string(tree_item.size) +
                              " bytes; an entry holds at most 2 GiB - 1 (" +
                              std::to_string(kMaxFileSize) + " bytes)");
      continue;
    }
    scan.items.push_back(tree_item);
    if (tree_item.is_folder) ScanFolder(tree_item.source_path, tree_item.name, scan);
  }
}

}  // namespace

TreeScan ScanTree(const std::string& native_root) {
  host::RequireSourceFolder(native_root);
  TreeScan scan;
  ScanFolder(native_root, std::string(), scan);
  return scan;
}

}  // namespace setup_pack
