// The vendor's icon and version information in a built installer: what embed and build take on
// their command line (--icon, --company, --product, --product-version, --description,
// --copyright), checked before anything is written, and what an installer carries without them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/version_resource.h"

namespace setup_pack {

// As given on the command line, in the platform's spelling.
struct VendorOptions {
  std::optional<std::string> icon;  // the icon file's path
  std::optional<std::string> company;
  std::optional<std::string> product;
  std::optional<std::string> product_version;
  std::optional<std::string> description;
  std::optional<std::string> copyright;

  bool any() const;
};

// The longest text of the version information taken, in characters.
constexpr size_t kMaxVersionTextLength = 255;

// The options read and checked. An empty text leaves its string out of the version information.
struct VendorResources {
  std::optional<Icon> icon;  // none: the template's icon stays
  std::optional<FourPartVersion> product_version;
  std::optional<std::u16string> company;
  std::optional<std::u16string> product;
  std::optional<std::u16string> description;
  std::optional<std::u16string> copyright;
};

// Reads the icon file and checks every text. Throws ToolError naming the option: an icon file
// that is missing, empty, larger than kMaxIconFileSize or no icon (see ReadIconFile); a version
// that is not up to four numbers of 0 to 65535; a text over kMaxVersionTextLength characters,
// holding a control character, or not valid text (POSIX: not UTF-8).
VendorResources CheckVendorOptions(const VendorOptions& options);

// The version information of an installer: the vendor's texts where given, else its own. The
// fixed file version and FileVersion are the product version, else `tool_version`; the fixed
// product version is the product version, else 0.0.0.0, and ProductVersion is there only when
// given. FileDescription is "Setup" and the caption, ProductName the caption (none when it is
// empty), OriginalFilename `file_name`.
VersionInfo InstallerVersionInfo(const VendorResources& vendor, const std::u16string& caption,
                                 const std::u16string& file_name,
                                 const FourPartVersion& tool_version);

// The installer's resources with `icon` as the program's icon (when given; see
// ReplaceProgramIcon) and `version` as its only version information (U.S. English, named 1).
void ApplyVendorResources(std::vector<Resource>& resources, const std::optional<Icon>& icon,
                          const VersionInfo& version);

// The file name part of a path in the platform's spelling.
std::string NativeFileName(const std::string& native_path);

}  // namespace setup_pack
