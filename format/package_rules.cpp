/*
 * Holds the package rules that the installer links: path splitting, part and manifest names,
 * checks of single Windows name components, the escape check for a path below a destination, and
 * the manifest reader. ComponentProblem judges one component, and ComponentsProblem and
 * IsPlainAsciiPath apply it to each component of a path. ParseManifestText splits the text into
 * lines, then takes the S and D values by column through ValueOf. IsProductFolderName combines
 * IsPlainRelativeFolderName with IdeOwnedFolderOf. No state is shared, so the functions can be
 * called in any order.
 */
#include "format/package_rules.h"

#include <algorithm>

#include "format/little_endian.h"
#include "format/names.h"
#include "format/utf8.h"

namespace format {
namespace {

// Also true for an empty component, since find_first_not_of then finds nothing; "..", ". ." and "
// " all count.
bool IsDotsAndBlanks(const std::string& component) {
  return component.find_first_not_of(". ") == std::string::npos;
}

// The port number of a device name: a digit, or a superscript one to three (COM¹ is a device as
// COM1 is), one character of UTF-8 text.
bool IsPortNumber(const std::string& text) {
  // A one-byte port is an ASCII digit, so "COM0" is a device here; the two-byte strings are the
  // UTF-8 forms of superscript one to three.
  if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
  return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
}

// Windows drops a trailing dot or blank from a name when it creates or opens it: "x." and "x "
// are the file "x".
bool EndsInDotOrBlank(const std::string& component) {
  return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

std::string TrailingProblem(const std::string& component) {
  return "the component " + Quoted(component) +
         " (it ends in a dot or a blank, which Windows drops: it would name another file)";
}

// Windows gives these names to devices in every folder, also with an extension or with blanks
// before it ("nul.txt", "COM1 .log"), in any case: a file opened under such a name is the
// device, wherever the path points.
bool IsDeviceName(const std::string& component) {
  // The stem is the text before the first dot, with trailing blanks removed: "COM1 .log" gives
  // "COM1 ", then "COM1". An all-blank stem erases to empty, because npos + 1 wraps to 0.
  std::string stem = component.substr(0, component.find('.'));
  stem.erase(stem.find_last_not_of(' ') + 1);
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  // After the three letters exactly one port character must follow: "COM1" and "COM¹" match,
  // "COM10" does not ("10" is neither one digit nor a superscript).
  return stem.size() > 3 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         IsPortNumber(stem.substr(3));
}

std::string DeviceProblem(const std::string& component) {
  return "the component " + Quoted(component) + " (a device name on Windows)";
}

std::string DescribeCharacter(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  if (code < 32) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // For example, code 9 gives "control character 0x09".
    return std::string("control character 0x") + kHex[code >> 4] + kHex[code & 15];
  }
  return std::string("character '") + c + "'";
}

std::string ValueOf(const std::string& line) {
  // Lines of 15 bytes or fewer have no value column. The value is cut to 100 bytes first and
  // trimmed afterwards, so blanks at positions past 100 never reach the result.
  if (line.size() <= kManifestValueColumn) return std::string();
  const std::string value = line.substr(kManifestValueColumn, kMaxManifestValueLength);
  const auto blank = IsControlOrBlank;
  size_t first = 0;
  size_t end = value.size();
  while (first < end && blank(value[first])) ++first;
  while (end > first && blank(value[end - 1])) --end;
  return value.substr(first, end - first);
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& path, const std::string& separators) {
  std::vector<std::string> components;
  size_t start = 0;
  for (;;) {
    // Always yields at least one component: "" gives {""}, "a\\b" gives {"a", "", "b"}, and a
    // trailing separator adds an empty last component. At npos, substr takes the rest of the path.
    const size_t stop = path.find_first_of(separators, start);
    components.push_back(path.substr(start, stop - start));
    if (stop == std::string::npos) return components;
    start = stop + 1;
  }
}

std::string PartOf(const std::string& name) {
  // A name without a backslash is its own part: "c" gives "C".
  return UpperCaseAscii(name.substr(0, name.find('\\')));
}

bool IsKnownPart(const std::string& part) { return part == "C" || part == "S" || part == "P"; }

bool IsManifestName(const std::string& name) {
  return UpperCaseAscii(name) == UpperCaseAscii(kManifestName);
}

bool IsManifestEntry(const std::string& name) {
  // The walk prefix is "ID.TXT\", so "id.txt" and "Id.Txt\x" match but "id.txt2" does not.
  return NameMatchesWalkPrefix(name, WalkPrefixOf(kManifestName));
}

std::optional<std::string> ComponentProblem(const std::string& component) {
  if (component.empty()) return "an empty component";
  if (IsDotsAndBlanks(component)) {
    return "the component " + Quoted(component) + " (dots and blanks only)";
  }
  for (const char c : component) {
    // The first refused character is reported before any device or trailing-dot check runs.
    if (static_cast<unsigned char>(c) < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos) {
      return "the " + DescribeCharacter(c) + " (not allowed in Windows names)";
    }
  }
  if (IsDeviceName(component)) return DeviceProblem(component);
  if (EndsInDotOrBlank(component)) return TrailingProblem(component);
  return std::nullopt;
}

std::optional<std::string> ComponentsProblem(const std::string& path,
                                             const std::string& separators) {
  for (const std::string& component : SplitPath(path, separators)) {
    if (std::optional<std::string> problem = ComponentProblem(component)) return problem;
  }
  return std::nullopt;
}

bool IsPlainAsciiPath(const std::string& relative_path) {
  for (const char c : relative_path) {
    // Bytes of 0x80 and above fail whether char is signed (negative, below 0x20) or unsigned
    // (above 0x7E).
    if (c < 0x20 || c > 0x7E || c == '~') return false;
  }
  return !ComponentsProblem(relative_path, "\\");
}

std::optional<std::string> EscapeProblem(const std::string& relative_path) {
  if (relative_path.empty()) return std::nullopt;
  // The colon is sought in the whole path before splitting, so it catches streams as well as
  // drives.
  if (relative_path.find(':') != std::string::npos) return "a colon (a drive letter)";
  const std::vector<std::string> components = SplitPath(relative_path, "\\/");
  // SplitPath never returns an empty vector, so front() is valid; it is empty exactly when the
  // path starts with a separator.
  if (components.front().empty()) return "a leading separator (an absolute path)";
  for (const std::string& component : components) {
    if (component.empty()) return "an empty component";
    if (IsDotsAndBlanks(component)) {
      return "the component " + Quoted(component) + " (dots and blanks only)";
    }
    if (IsDeviceName(component)) return DeviceProblem(component);
    if (EndsInDotOrBlank(component)) return TrailingProblem(component);
  }
  return std::nullopt;
}

std::vector<std::string> SplitManifestLines(const std::string& text) {
  const std::string::size_type nul = text.find('\0');
  // Everything from the first NUL byte on is ignored.
  const std::string::size_type end = nul == std::string::npos ? text.size() : nul;
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < end) {
    std::string::size_type stop = start;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    lines.push_back(text.substr(start, stop - start));
    // CR LF ends one line; a lone CR or LF ends one too: "a\r\n\r\nb" gives "a", "", "b". A last
    // line without an ending leaves start past end, which stops the loop.
    const bool crlf = stop + 1 < end && text[stop] == '\r' && text[stop + 1] == '\n';
    start = stop + (crlf ? 2 : 1);
  }
  return lines;
}

ManifestValues ParseManifestLines(const std::vector<std::string>& lines) {
  ManifestValues values;
  for (const std::string& line : lines) {
    // The key is compared with case, so a line starting "s" is skipped. A later S or D line
    // overwrites an earlier one, and a bare "S" line sets an empty value rather than none.
    if (line.empty()) continue;
    if (line.front() == 'S') values.ide_spec = ValueOf(line);
    if (line.front() == 'D') values.folder_name = ValueOf(line);
  }
  return values;
}

ManifestValues ParseManifestText(const std::string& text) {
  return ParseManifestLines(SplitManifestLines(text));
}

bool IsPlainRelativeFolderName(const std::string& name) {
  if (name.find(':') != std::string::npos) return false;
  for (const std::string& component : SplitPath(name, "\\/")) {
    // Also true for an empty component.
    if (std::all_of(component.begin(), component.end(),
                    [](char c) { return c == '.' || IsControlOrBlank(c); })) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> IdeOwnedFolderOf(const std::string& folder_name) {
  const std::vector<std::string> components = SplitPath(folder_name, "\\/");
  if (components.empty()) return std::nullopt;
  // Only the first component is judged: "bin\Acme" returns "Bin", while "Acme\Bin" returns none.
  const std::string first = UpperCaseAscii(components.front());
  for (const char* owned : kIdeOwnedFolders) {
    if (first == UpperCaseAscii(owned)) return std::string(owned);
  }
  return std::nullopt;
}

bool IsProductFolderName(const std::string& name) {
  return IsPlainRelativeFolderName(name) && !IdeOwnedFolderOf(name);
}

}  // namespace format
