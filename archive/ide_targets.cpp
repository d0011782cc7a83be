#include "archive/ide_targets.h"

#include "archive/names.h"

namespace archive {
namespace {

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && IsControlOrBlank(text[first])) ++first;
  while (end > first && IsControlOrBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A BDS version as the S value writes it: decimal, without leading zeros, 3 to 37.
std::optional<int32_t> BdsVersionOf(const std::string& digits) {
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
  int32_t version = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    version = version * 10 + (c - '0');
  }
  if (version < kFirstBdsVersion || version > kLastBdsVersion) return std::nullopt;
  return version;
}

std::optional<IdeTarget> TargetOf(const std::string& item) {
  if (item.size() == 2 && (item[0] == 'D' || item[0] == 'C') && IsDigit(item[1])) {
    return IdeTarget{item, item[0] == 'D' ? kDelphiEnvironment : kCppBuilderEnvironment,
                     item[1] - '0'};
  }
  const std::string prefix = kBdsEnvironment;
  if (item.compare(0, prefix.size(), prefix) == 0) {
    if (const std::optional<int32_t> version = BdsVersionOf(item.substr(prefix.size()))) {
      return IdeTarget{item, kBdsEnvironment, *version};
    }
  }
  return std::nullopt;
}

}  // namespace

bool IsBdsEnvironment(const std::string& environment_name) {
  return UpperCaseAscii(environment_name) == kBdsEnvironment;
}

std::string BdsCompany(int32_t version) {
  if (version <= 5) return "Borland";
  if (version <= 7) return "CodeGear";
  return "Embarcadero";
}

std::string IdeKeyPath(const std::string& environment_name, int32_t version) {
  const std::string company = IsBdsEnvironment(environment_name) ? BdsCompany(version) : "Borland";
  return "SOFTWARE\\" + company + "\\" + environment_name + "\\" + std::to_string(version) + ".0";
}

bool MayBeInstalledPerUser(const std::string& environment_name) {
  return IsBdsEnvironment(environment_name);
}

std::optional<std::vector<IdeTarget>> ParseIdeTargetList(const std::string& value) {
  std::vector<IdeTarget> targets;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    const std::optional<IdeTarget> target = TargetOf(Trimmed(value.substr(start, comma - start)));
    if (!target) return std::nullopt;
    targets.push_back(*target);
    if (comma == std::string::npos) return targets;
    start = comma + 1;
  }
}

std::optional<std::vector<IdeTarget>> LibraryTargetsOf(const std::string& ide_spec) {
  if (std::optional<std::vector<IdeTarget>> list = ParseIdeTargetList(ide_spec)) return list;
  const std::string spec = ide_spec + "00";
  if (!IsDigit(spec[1])) return std::nullopt;
  const std::string environment = spec[0] == 'D'   ? kDelphiEnvironment
                                  : spec[0] == 'C' ? kCppBuilderEnvironment
                                                   : "";
  return std::vector<IdeTarget>{IdeTarget{spec.substr(0, 2), environment, spec[1] - '0'}};
}

std::string DescribeRootFolderLookup(const IdeTarget& target) {
  const std::string key = IdeKeyPath(target.environment, target.version);
  std::string text = "RootDir of HKEY_LOCAL_MACHINE\\" + key + " (32-bit view)";
  if (MayBeInstalledPerUser(target.environment)) {
    text += ", else of HKEY_CURRENT_USER\\" + key;
  }
  return text;
}

}  // namespace archive
