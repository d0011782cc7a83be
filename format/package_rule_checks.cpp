// What only setup-pack checks of a package: names compared as Windows compares them, the length
// of a destination below a typical target folder, the manifest lines it writes and the values
// it refuses, and whether a manifest or a program reads as what it is under the key. Apart from
// package_rules.cpp, which the installer links: in a Windows image every function of a linked
// object file stays (its unwind data refers to it), so code that only the tool runs lives in
// files the installer never pulls in.
#include <algorithm>
#include <iterator>

#include "format/little_endian.h"
#include "format/names.h"
#include "format/package_rules.h"
#include "format/pe_layout.h"
#include "format/utf8.h"

namespace format {
namespace {

// The upper-case letter Windows compares a letter of the Latin, Greek and Cyrillic scripts as (its
// simple upper case, as file names compare); every other character stays as it is.
char32_t UpperCaseAsWindows(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  // Pairs of an upper-case letter and its lower-case one right after it, or right before it.
  const auto pair_lower_odd = [c]() { return (c & 1) != 0 ? c - 1 : c; };
  const auto pair_lower_even = [c]() { return (c & 1) == 0 ? c - 1 : c; };
  if (in('a', 'z')) return c - 0x20;
  if (c < 0x80) return c;
  if (in(0xE0, 0xFE) && c != 0xF7) return c - 0x20;  // à..þ, not the division sign
  if (c == 0xFF) return 0x178;                       // ÿ
  if (c == 0x131) return 'I';                        // dotless i
  if (c == 0x17F) return 'S';                        // long s
  if (in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) return pair_lower_odd();
  if (in(0x139, 0x148) || in(0x179, 0x17E)) return pair_lower_even();
  if (in(0x3B1, 0x3C1) || in(0x3C3, 0x3CB)) return c - 0x20;  // α..ρ, σ..ϋ
  if (c == 0x3C2) return 0x3A3;                                // final sigma
  switch (c) {
    case 0x3AC: return 0x386;  // ά
    case 0x3AD: return 0x388;  // έ
    case 0x3AE: return 0x389;  // ή
    case 0x3AF: return 0x38A;  // ί
    case 0x3CC: return 0x38C;  // ό
    case 0x3CD: return 0x38E;  // ύ
    case 0x3CE: return 0x38F;  // ώ
    default: break;
  }
  if (in(0x430, 0x44F)) return c - 0x20;  // а..я
  if (in(0x450, 0x45F)) return c - 0x50;  // ѐ..џ
  if (in(0x460, 0x481) || in(0x48A, 0x4BF) || in(0x4D0, 0x52F)) return pair_lower_odd();
  if (in(0x4C1, 0x4CE)) return pair_lower_even();
  if (c == 0x4CF) return 0x4C0;
  if (in(0xFF41, 0xFF5A)) return c - 0x20;  // fullwidth a..z
  return c;
}

}  // namespace

std::string FoldCaseAsWindows(const std::string& name) {
  std::string folded;
  folded.reserve(name.size());
  size_t pos = 0;
  while (pos < name.size()) {
    const size_t start = pos;
    const std::optional<char32_t> code_point = DecodeUtf8(name, pos);
    if (!code_point) {
      // Not text: compared as it is, byte for byte.
      pos = start + 1;
      folded += name[start];
      continue;
    }
    AppendUtf8(folded, UpperCaseAsWindows(*code_point));
  }
  return folded;
}

std::optional<size_t> TypicalDestinationLength(const std::string& name,
                                               const std::string& library_folder) {
  const std::string part = PartOf(name);
  if (!IsKnownPart(part)) return std::nullopt;
  const size_t folder_length = part == "P"           ? sizeof kApplicationFolder - 1
                               : library_folder.empty() ? sizeof kDefaultLibraryFolder - 1
                                                        : CharacterCount(library_folder);
  const size_t name_length = CharacterCount(name);
  const size_t relative_length = name_length > part.size() ? name_length - part.size() - 1 : 0;
  return kTypicalRootLength + folder_length + 1 + relative_length;
}

std::optional<std::string> TypicalDestinationProblem(const std::string& name,
                                                     const std::string& library_folder) {
  const std::optional<size_t> length = TypicalDestinationLength(name, library_folder);
  if (!length || *length <= kMaxPathLength) return std::nullopt;
  return "would be installed at a path of " + std::to_string(*length) +
         " characters below a typical target folder; the limit is " + kMaxPathLengthText.text;
}

std::string ManifestLineOf(char key, const std::string& label, const std::string& value) {
  std::string free_text = " " + label;
  free_text.resize(kManifestValueColumn - 1, ' ');
  return key + free_text + value + "\r\n";
}

std::optional<std::string> FolderNameProblem(const std::string& value) {
  if (value.empty()) return std::nullopt;
  const std::string prefix = "the manifest's D value " + Quoted(value);
  if (value.front() == '\\' || value.front() == '/') return prefix + " begins with a backslash";
  if (value.size() >= 2 && value[1] == ':') return prefix + " names a drive";
  if (const std::optional<std::string> problem = ComponentsProblem(value, "\\/")) {
    return prefix + " is not a relative path of plain folder names: it holds " + *problem;
  }
  // Implied by the components' checks; kept so that nothing the job refuses can pass here.
  if (!IsPlainRelativeFolderName(value)) {
    return prefix + " is not a relative path of plain folder names: the installer refuses it";
  }
  if (const std::optional<std::string> owned = IdeOwnedFolderOf(value)) {
    return prefix + " begins with the IDE's own folder " + *owned +
           ", which the library job would clear (delete) before it installs; choose a folder of "
           "the product's own, such as \"Acme Components\"";
  }
  return std::nullopt;
}

bool ReadsAsManifestText(const std::string& text) {
  for (const char c : text) {
    if (c == '\0') break;
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 && c != '\t' && c != '\r' && c != '\n' && code != 26) return false;
  }
  return true;
}

bool IsProgramFileName(const std::string& name) {
  const size_t dot = name.find_last_of(".\\");
  if (dot == std::string::npos || name[dot] != '.') return false;
  const std::string extension = UpperCaseAscii(name.substr(dot));
  return extension == ".EXE" || extension == ".DLL" || extension == ".BPL" || extension == ".OCX";
}

std::optional<size_t> ProgramHeadNeeded(const std::vector<uint8_t>& head) {
  if (head.size() < kPeSignaturePointer + 4) return kPeSignaturePointer + 4;
  const uint32_t offset = ReadLittleEndian32(head.data() + kPeSignaturePointer);
  return static_cast<size_t>(offset) + sizeof kPeSignature;
}

bool ReadsAsWindowsProgram(const std::vector<uint8_t>& head, size_t file_size) {
  const std::optional<size_t> needed = ProgramHeadNeeded(head);
  return *needed <= file_size && HasPeSignature(head.data(), head.size());
}

}  // namespace format
