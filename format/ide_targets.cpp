#include "format/ide_targets.h"

#include <algorithm>
#include <cstddef>

#include "format/names.h"

namespace format {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the target that one item of a list names, the item running from `first` to `last`;
// false when it names none.
bool ReadTarget(const char* first, const char* last, IdeTarget& target) {
  while (first < last && IsControlOrBlank(*first)) ++first;
  while (last > first && IsControlOrBlank(last[-1])) --last;
  const size_t bds = sizeof kBdsEnvironment - 1;
  const bool is_bds = static_cast<size_t>(last - first) > bds &&
                      std::equal(first, first + bds, kBdsEnvironment);
  if (first == last || (!is_bds && *first != 'D' && *first != 'C')) return false;
  // One digit after D or C; after BDS one or two, without a leading zero.
  const char* const digits = first + (is_bds ? bds : 1);
  const ptrdiff_t count = last - digits;
  if (count < 1 || count > (is_bds ? 2 : 1) || (is_bds && *digits == '0')) return false;
  int32_t version = 0;
  for (const char* c = digits; c < last; ++c) {
    if (!IsDigit(*c)) return false;
    version = version * 10 + (*c - '0');
  }
  if (is_bds && (version < kFirstBdsVersion || version > kLastBdsVersion)) return false;
  target.environment = is_bds ? kBdsEnvironment
                       : *first == 'D' ? kDelphiEnvironment
                                       : kCppBuilderEnvironment;
  target.version = version;
  return true;
}

// Appends the number in decimal. The installer carries this: std::to_string would bring a table
// of digit pairs and much more code into its size-optimised image.
void AppendDecimal(int32_t number, std::string& text) {
  if (number < 0) text += '-';
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) text += digits[--count];
}

// Makes `targets` one entry for each item of the list `value` (one more than its commas: at
// least one) and reads each item into its entry. False when an item names no target.
bool ReadTargetList(const std::string& value, std::vector<IdeTarget>& targets) {
  size_t count = 1;
  for (const char c : value) count += c == ',' ? 1 : 0;
  // Sized once: the installer carries no code to grow the list.
  targets = std::vector<IdeTarget>(count);
  const char* item = value.data();
  const char* const end = item + value.size();
  bool named = true;
  for (IdeTarget& target : targets) {
    const char* comma = item;
    while (comma < end && *comma != ',') ++comma;
    named = ReadTarget(item, comma, target) && named;
    item = comma < end ? comma + 1 : end;
  }
  return named;
}

}  // namespace

bool IsBdsEnvironment(const std::string& environment_name) {
  const size_t length = sizeof kBdsEnvironment - 1;
  if (environment_name.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (UpperCaseAscii(environment_name[i]) != kBdsEnvironment[i]) return false;
  }
  return true;
}

const char* BdsCompany(int32_t version) {
  if (version <= 5) return "Borland";
  if (version <= 7) return "CodeGear";
  return "Embarcadero";
}

std::string IdeKeyPath(const std::string& environment_name, int32_t version) {
  std::string key = "SOFTWARE\\";
  key += IsBdsEnvironment(environment_name) ? BdsCompany(version) : "Borland";
  key += '\\';
  key += environment_name;
  key += '\\';
  AppendDecimal(version, key);
  key += ".0";
  return key;
}

std::vector<IdeTarget> ParseIdeTargetList(const std::string& value) {
  std::vector<IdeTarget> targets;
  if (!ReadTargetList(value, targets)) targets.clear();
  return targets;
}

std::vector<IdeTarget> LibraryTargetsOf(const std::string& ide_spec) {
  std::vector<IdeTarget> targets;
  if (ReadTargetList(ide_spec, targets)) return targets;
  // The value followed by "00": its first two characters, a missing one read as '0'.
  const char letter = ide_spec.size() > 0 ? ide_spec[0] : '0';
  const char digit = ide_spec.size() > 1 ? ide_spec[1] : '0';
  const char* const environment = letter == 'D'   ? kDelphiEnvironment
                                  : letter == 'C' ? kCppBuilderEnvironment
                                                  : "";
  // ReadTargetList left one entry or more.
  targets.erase(targets.begin() + 1, targets.end());
  targets.front() = IdeTarget{environment, digit - '0'};
  if (!IsDigit(digit)) targets.clear();
  return targets;
}

}  // namespace format
