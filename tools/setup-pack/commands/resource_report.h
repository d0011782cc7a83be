// An installer's icon and version information as list and verify show them, and what verify
// finds wrong with them, named by the option that sets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace setup_pack {

struct ResourceReport {
  // "icon: 4 images (16x16, 32x32, 48x48, 256x256 PNG)"
  std::vector<std::string> icon;
  // "file version: A.B.C.D", "product version: A.B.C.D", then "NAME: TEXT" for each string.
  std::vector<std::string> version;
  std::vector<std::string> problems;
};

// The report on the PE image `file` (`size` bytes); empty for a file that is no PE image or has
// no resources.
ResourceReport ReportResources(const uint8_t* file, size_t size);

}  // namespace setup_pack
