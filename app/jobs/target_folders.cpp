#include "app/jobs/target_folders.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "format/names.h"
#include "host/helpers.h"

namespace app {

TargetFolders::TargetFolders(const std::string& target_folder)
    : target_(host::WithoutTrailingBackslashes(target_folder)) {}

void TargetFolders::Enter(const std::string& raw_folder) {
  const std::string folder = host::WithoutTrailingBackslashes(raw_folder);
  const std::string below = format::AddBackslash(target_);
  // Only the target and what lies below it; names are the package's and used unchanged.
  std::string rest;
  if (folder.size() > below.size() && folder.compare(0, below.size(), below) == 0) {
    rest = folder.substr(below.size());
  } else if (folder != target_) {
    return;
  }
  std::string current = target_;
  size_t start = 0;
  for (;;) {
    std::string key = format::UpperCaseAscii(current);
    if (held_keys_.count(key) == 0) {
      std::optional<host::HeldFolder> held = host::HeldFolder::Open(current);
      if (!held) return;
      held_.push_back(std::move(*held));
      held_keys_.insert(std::move(key));
    }
    if (start >= rest.size()) return;
    const size_t end = std::min(rest.find('\\', start), rest.size());
    if (end > start) current += "\\" + rest.substr(start, end - start);
    start = end + 1;
  }
}

void TargetFolders::EnterParentOf(const std::string& raw_path) {
  const std::string path = host::WithoutTrailingBackslashes(raw_path);
  const size_t separator = path.find_last_of('\\');
  if (path == target_ || separator == std::string::npos) {
    Enter(path);
    return;
  }
  Enter(path.substr(0, separator));
}

}  // namespace app
