#include "tools/setup-pack/image/vendor_resources.h"

#include <algorithm>
#include <cstdio>

#include "host/files.h"
#include "host/host_error.h"
#include "host/mapped_file.h"
#include "host/unicode_text.h"
#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {
namespace {

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// C0 controls, DEL and C1 controls: Explorer would show them as boxes, or cut a line with them.
bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

std::string CodePointText(char16_t unit) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unit));
  return text;
}

std::optional<std::u16string> CheckedText(const std::optional<std::string>& native,
                                          const char* option) {
  if (!native) return std::nullopt;
  const std::optional<std::u16string> text = host::NativeToUtf16(*native);
  if (!text) throw ToolError(std::string(option) + " is not valid text");
  size_t characters = 0;
  for (const char16_t unit : *text) {
    if (IsLowSurrogate(unit)) continue;  // the second half of a character
    ++characters;
    if (IsControl(unit)) {
      throw ToolError(std::string(option) + " holds a control character (" + CodePointText(unit) +
                      " as character " + std::to_string(characters) +
                      "), which version information cannot show");
    }
  }
  if (characters > kMaxVersionTextLength) {
    throw ToolError(std::string(option) + " is " + std::to_string(characters) +
                    " characters long; version information takes at most " +
                    std::to_string(kMaxVersionTextLength));
  }
  return text;
}

Icon ReadIconOption(const std::string& native_path) {
  const std::string named = "the icon file \"" + native_path + "\" (--icon)";
  host::MappedFile file;
  try {
    file = host::MappedFile::Open(host::FromNativePath(native_path), kMaxIconFileSize);
  } catch (const host::HostError& error) {
    throw ToolError("--icon: " + std::string(error.what()));
  }
  if (file.file_size() > kMaxIconFileSize) {
    throw ToolError(named + " is " + std::to_string(file.file_size()) +
                    " bytes; an icon file of at most " + std::to_string(kMaxIconFileSize) +
                    " bytes is taken");
  }
  try {
    return ReadIconFile(file.data(), file.size());
  } catch (const ToolError& error) {
    throw ToolError(named + " " + error.what());
  }
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void AddString(VersionInfo& info, const char16_t* key, const std::optional<std::u16string>& value) {
  if (value && !value->empty()) info.strings.emplace_back(key, *value);
}

// A text given, else the default (an empty text leaves the string out either way).
std::optional<std::u16string> OrDefault(const std::optional<std::u16string>& given,
                                        std::u16string fallback) {
  return given ? given : std::optional<std::u16string>(std::move(fallback));
}

}  // namespace

bool VendorOptions::any() const {
  return icon || company || product || product_version || description || copyright;
}

VendorResources CheckVendorOptions(const VendorOptions& options) {
  VendorResources vendor;
  vendor.company = CheckedText(options.company, "--company");
  vendor.product = CheckedText(options.product, "--product");
  vendor.description = CheckedText(options.description, "--description");
  vendor.copyright = CheckedText(options.copyright, "--copyright");
  if (options.product_version) {
    vendor.product_version = ParseVersion(*options.product_version);
    if (!vendor.product_version) {
      throw ToolError("--product-version takes up to four numbers of 0 to 65535 separated by "
                      "dots (A.B.C.D), not \"" + *options.product_version + "\"");
    }
  }
  if (options.icon) vendor.icon = ReadIconOption(*options.icon);
  return vendor;
}

VersionInfo InstallerVersionInfo(const VendorResources& vendor, const std::u16string& caption,
                                 const std::u16string& file_name,
                                 const FourPartVersion& tool_version) {
  VersionInfo info;
  info.file_version = vendor.product_version.value_or(tool_version);
  info.product_version = vendor.product_version.value_or(FourPartVersion{});
  const std::u16string description = caption.empty() ? u"Setup" : u"Setup " + caption;
  AddString(info, u"CompanyName", vendor.company);
  AddString(info, u"FileDescription", OrDefault(vendor.description, description));
  AddString(info, u"FileVersion", Ascii(VersionText(info.file_version)));
  AddString(info, u"LegalCopyright", vendor.copyright);
  AddString(info, u"OriginalFilename", file_name);
  AddString(info, u"ProductName", OrDefault(vendor.product, caption));
  if (vendor.product_version) {
    AddString(info, u"ProductVersion", Ascii(VersionText(*vendor.product_version)));
  }
  return info;
}

void ApplyVendorResources(std::vector<Resource>& resources, const std::optional<Icon>& icon,
                          const VersionInfo& version) {
  if (icon) ReplaceProgramIcon(resources, *icon);
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [](const Resource& resource) {
                                   return resource.type.id == kResourceTypeVersion;
                                 }),
                  resources.end());
  resources.push_back(Resource{ResourceKey::Id(kResourceTypeVersion), ResourceKey::Id(1),
                               kLanguageUsEnglish, 0, VersionResourceBytes(version)});
}

std::string NativeFileName(const std::string& native_path) {
  const std::string path = host::FromNativePath(native_path);
  const size_t separator = path.find_last_of("\\/");
  return host::NativePath(separator == std::string::npos ? path : path.substr(separator + 1));
}

}  // namespace setup_pack
