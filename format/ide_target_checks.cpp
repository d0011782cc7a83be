// What setup-pack says about the IDEs an S value names: their names, where each is looked up,
// and what is wrong with a value. Apart from ide_targets.cpp and package_rules.cpp, which the
// installer links: in a Windows image every function of a linked object file stays (its unwind
// data refers to it), so code that only the tool runs lives in files the installer never pulls in.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/ide_targets.h"
#include "format/package_rules.h"

namespace format {

std::string TargetName(const IdeTarget& target) {
  const std::string environment = target.environment;
  const std::string letters = environment == kDelphiEnvironment       ? "D"
                              : environment == kCppBuilderEnvironment ? "C"
                                                                      : environment;
  return letters + std::to_string(target.version);
}

std::string DescribeRootFolderLookup(const IdeTarget& target) {
  const std::string key = IdeKeyPath(target.environment, target.version);
  std::string text = "RootDir of HKEY_LOCAL_MACHINE\\" + key + " (32-bit view)";
  if (MayBeInstalledPerUser(target.environment)) {
    text += ", else of HKEY_CURRENT_USER\\" + key;
  }
  return text;
}

std::optional<std::string> IdeSpecProblem(const std::string& value) {
  constexpr char kTargetForm[] = "D or C and a digit, or BDS and a version from 3 to 37";
  if (value.empty()) {
    return "the manifest has no S value (" + std::string(kTargetForm) +
           "; several separated by commas)";
  }
  const std::string prefix = "the manifest's S value \"" + value + "\"";
  if (value.size() > kMaxManifestValueLength) {
    return prefix + " is " + std::to_string(value.size()) + " characters long; the installer " +
           "reads " + std::to_string(kMaxManifestValueLength) + " and would miss the rest";
  }
  const std::vector<IdeTarget> targets = ParseIdeTargetList(value);
  if (targets.empty()) {
    return prefix + " is not a list of targets (" + kTargetForm + ", separated by commas)";
  }
  for (auto target = targets.begin(); target != targets.end(); ++target) {
    const auto same = [&](const IdeTarget& earlier) {
      return std::string(earlier.environment) == target->environment &&
             earlier.version == target->version;
    };
    if (std::any_of(targets.begin(), target, same)) {
      return prefix + " names " + TargetName(*target) + " twice";
    }
  }
  return std::nullopt;
}

}  // namespace format
