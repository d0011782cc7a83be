#include "tools/setup-pack/commands/resource_report.h"

#include <algorithm>
#include <optional>

#include "host/unicode_text.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/resource_section.h"
#include "tools/setup-pack/image/version_resource.h"

namespace setup_pack {
namespace {

// Text from a file as a line may show it: control characters as cat -v shows them, so that no
// text can break a report's lines.
std::string ForLine(const std::u16string& text) {
  std::u16string shown;
  for (const char16_t unit : text) {
    if (unit < 0x20 || unit == 0x7F) {
      shown += u'^';
      shown += unit == 0x7F ? u'?' : static_cast<char16_t>(unit + 0x40);
    } else if (unit >= 0x80 && unit <= 0x9F) {
      shown += u'?';
    } else {
      shown += unit;
    }
  }
  return host::Utf16ToNative(shown);
}

std::string ImageSize(const IconImage& image) {
  const int width = image.width == 0 ? 256 : image.width;
  const int height = image.height == 0 ? 256 : image.height;
  return std::to_string(width) + "x" + std::to_string(height) + (IsPngImage(image) ? " PNG" : "");
}

void ReportIcon(const std::vector<Resource>& resources, ResourceReport& report) {
  try {
    const std::optional<Icon> icon = ReadProgramIcon(resources);
    if (!icon) {
      report.icon.push_back("icon: none");
      return;
    }
    std::string sizes;
    for (const IconImage& image : *icon) sizes += (sizes.empty() ? "" : ", ") + ImageSize(image);
    report.icon.push_back("icon: " + std::to_string(icon->size()) +
                          (icon->size() == 1 ? " image (" : " images (") + sizes + ")");
  } catch (const ToolError& error) {
    report.problems.push_back(std::string("the icon (--icon) is not an icon: ") + error.what());
  }
}

// A version string against the fixed version it stands for.
void CheckVersionString(const VersionInfo& info, const char16_t* key,
                        const FourPartVersion& fixed, const char* fixed_name,
                        ResourceReport& report) {
  const std::optional<std::u16string> text = VersionString(info, key);
  if (!text) return;
  const std::string shown = ForLine(*text);
  const std::string name = ForLine(key);
  const std::optional<FourPartVersion> parsed = ParseVersion(shown);
  const bool four_numbers = parsed && std::count(shown.begin(), shown.end(), '.') == 3;
  if (!four_numbers) {
    report.problems.push_back("the version information's " + name + " \"" + shown +
                              "\" is not four numbers A.B.C.D (--product-version)");
  } else if (*parsed != fixed) {
    report.problems.push_back("the version information's " + name + " " + shown +
                              " differs from the fixed " + fixed_name + " " +
                              VersionText(fixed) + " (--product-version)");
  }
}

void ReportVersion(const std::vector<Resource>& resources, ResourceReport& report) {
  const Resource* const resource = FindFirstResource(resources, kResourceTypeVersion);
  if (!resource) {
    report.version.push_back("version information: none");
    return;
  }
  try {
    const VersionInfo info = ReadVersionResource(resource->data.data(), resource->data.size());
    report.version.push_back("file version: " + VersionText(info.file_version));
    report.version.push_back("product version: " + VersionText(info.product_version));
    for (const auto& [key, value] : info.strings) {
      report.version.push_back(ForLine(key) + ": " + ForLine(value));
    }
    CheckVersionString(info, u"FileVersion", info.file_version, "file version", report);
    CheckVersionString(info, u"ProductVersion", info.product_version, "product version", report);
  } catch (const ToolError& error) {
    report.problems.push_back(error.what());
  }
}

}  // namespace

ResourceReport ReportResources(const uint8_t* file, size_t size) {
  ResourceReport report;
  try {
    const std::optional<std::vector<Resource>> resources = ReadImageResources(file, size);
    if (!resources) return report;
    ReportIcon(*resources, report);
    ReportVersion(*resources, report);
  } catch (const ToolError& error) {
    report.problems.push_back(error.what());
  }
  return report;
}

}  // namespace setup_pack
