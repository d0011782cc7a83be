// A program's version information: the resource (RT_VERSION 16, named 1) that Explorer shows under
// Properties, Details, and from which the administrator prompt takes the program's name.
//
// Its data is a tree of blocks. Every block is: wLength (the block's bytes, its children
// included), wValueLength, wType (1: the value is text, counted in UTF-16 units with its
// terminator; 0: binary, counted in bytes), the key (UTF-16 with terminator), zeros to a 32-bit
// boundary, the value, zeros to a 32-bit boundary, then the children, each starting on a 32-bit
// boundary. The tree:
//
//   "VS_VERSION_INFO"   value: VS_FIXEDFILEINFO, 52 bytes: dwSignature 0xFEEF04BD,
//                       dwStrucVersion 0x00010000, dwFileVersionMS, dwFileVersionLS,
//                       dwProductVersionMS, dwProductVersionLS (the four 16-bit numbers A.B.C.D as
//                       A << 16 | B, C << 16 | D), dwFileFlagsMask, dwFileFlags, dwFileOS,
//                       dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS
//     "StringFileInfo"
//       "040904B0"      a string table: language 0x0409 (U.S. English), code page 1200 (UTF-16)
//         "CompanyName", "ProductName", ...   value: the text
//     "VarFileInfo"
//       "Translation"   value: the language and code page of each string table (16 bits each)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace setup_pack {

// A version as the fixed part stores it: four numbers of 0 to 65535.
using FourPartVersion = std::array<uint16_t, 4>;

// "A", "A.B", "A.B.C" or "A.B.C.D" (decimal numbers of 0 to 65535; missing ones are 0); none for
// anything else.
std::optional<FourPartVersion> ParseVersion(const std::string& text);
// "A.B.C.D".
std::string VersionText(const FourPartVersion& version);

struct VersionInfo {
  FourPartVersion file_version{};
  FourPartVersion product_version{};
  // The string table's entries in order: key, value.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The resource's data, with the strings in one U.S. English table of code page 1200.
std::vector<uint8_t> VersionResourceBytes(const VersionInfo& info);

// The version information the resource's data holds (the strings of its first string table).
// Throws ToolError when it is damaged: a block running past its parent, a missing terminator, or
// no fixed part.
VersionInfo ReadVersionResource(const uint8_t* data, size_t size);

// A string's value; none when the table has no such key.
std::optional<std::u16string> VersionString(const VersionInfo& info, const std::u16string& key);

}  // namespace setup_pack
