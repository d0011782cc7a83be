// The readers of an installer's resources on arbitrary bytes: as a resource section (at address
// 0x1000), as version information and as an icon file. Each ends with what it read or with a
// ToolError, never a crash, and a reasonable amount of memory; what is read and written again
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/version_resource.h"

namespace {

using setup_pack::ToolError;

constexpr uint32_t kAddress = 0x1000;

void Require(bool condition) {
  if (!condition) std::abort();
}

void ReadAsSection(const std::vector<uint8_t>& bytes) {
  std::vector<setup_pack::Resource> resources;
  try {
    resources = setup_pack::ReadResourceDirectory(bytes.data(), bytes.size(), kAddress);
  } catch (const ToolError&) {
    return;
  }
  try {
    const std::vector<uint8_t> written = setup_pack::WriteResourceDirectory(resources, kAddress);
    const std::vector<setup_pack::Resource> again =
        setup_pack::ReadResourceDirectory(written.data(), written.size(), kAddress);
    Require(again.size() == resources.size());
  } catch (const ToolError&) {
    // Two resources of one type, name and language: refused when written.
  }
  try {
    setup_pack::ReadProgramIcon(resources);
  } catch (const ToolError&) {
  }
  for (const setup_pack::Resource& resource : resources) {
    if (resource.type.id != setup_pack::kResourceTypeVersion) continue;
    try {
      setup_pack::ReadVersionResource(resource.data.data(), resource.data.size());
    } catch (const ToolError&) {
    }
  }
}

void ReadAsVersion(const std::vector<uint8_t>& bytes) {
  try {
    const setup_pack::VersionInfo info = setup_pack::ReadVersionResource(bytes.data(), bytes.size());
    const std::vector<uint8_t> written = setup_pack::VersionResourceBytes(info);
    const setup_pack::VersionInfo again =
        setup_pack::ReadVersionResource(written.data(), written.size());
    Require(again.strings == info.strings && again.file_version == info.file_version &&
            again.product_version == info.product_version);
  } catch (const ToolError&) {
  }
}

void ReadAsIconFile(const std::vector<uint8_t>& bytes) {
  try {
    const setup_pack::Icon icon = setup_pack::ReadIconFile(bytes.data(), bytes.size());
    const std::vector<uint8_t> written = setup_pack::IconFileBytes(icon);
    Require(setup_pack::ReadIconFile(written.data(), written.size()) == icon);
  } catch (const ToolError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so ASan sees any read past them.
  const std::vector<uint8_t> bytes(data, data + size);
  ReadAsSection(bytes);
  ReadAsVersion(bytes);
  ReadAsIconFile(bytes);
  return 0;
}
