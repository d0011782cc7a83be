// Prints the header facts that the checks of a built installer template (check_setup_image.sh)
// need, read by the PE layout that the installer and setup-pack share, one "name value" line
// each. Runs on the build machine.
//
// usage: pe-facts IMAGE   (exit status 1, saying why, for a file that is no PE image)
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "format/pe_layout.h"

namespace {

uint32_t EntrySize(const format::PeLayout& layout, format::PeDirectory which) {
  const std::optional<format::PeDirectoryEntry> entry = layout.Entry(which);
  return entry ? entry->size : 0;
}

void PrintFacts(const format::PeLayout& layout) {
  const auto fact = [](const char* name, const auto& value) {
    std::cout << name << ' ' << value << '\n';
  };
  fact("magic", layout.magic);
  fact("time_stamp", layout.time_stamp);
  fact("characteristics", layout.characteristics);
  fact("dll_characteristics", layout.dll_characteristics);
  fact("symbol_table", layout.symbol_table);
  fact("symbol_count", layout.symbol_count);
  fact("delay_import_size", EntrySize(layout, format::PeDirectory::kDelayImport));
  fact("base_relocation_size", EntrySize(layout, format::PeDirectory::kBaseRelocation));

  // The section that holds the resource directory, and whether setup-pack can grow it.
  const std::optional<format::PeResources> resources = layout.Resources();
  fact("resource_address", resources ? resources->address : 0);
  if (resources && resources->section) {
    const format::PeSection& section = layout.sections[*resources->section];
    fact("resource_section_address", section.virtual_address);
    fact("resource_section_end", section.raw_end());
  } else {
    fact("resource_section_address", "none");
    fact("resource_section_end", "none");
  }
  fact("resources_growable", resources && resources->growable ? "yes" : "no");
  uint32_t last_address = 0;
  for (const format::PeSection& section : layout.sections) {
    last_address = std::max(last_address, section.virtual_address);
  }
  fact("last_address", last_address);
  fact("sections_end", layout.raw_end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pe-facts IMAGE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> head(format::kPeHeadBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  format::PeLayout layout;
  switch (format::ReadPeLayout(head.data(), head.size(), layout)) {
    case format::PeHeaders::kRead:
      PrintFacts(layout);
      return 0;
    case format::PeHeaders::kNoPeImage:
      std::cerr << argv[1] << ": no PE signature, or an optional header of no known magic\n";
      return 1;
    case format::PeHeaders::kBeyondHead:
      std::cerr << argv[1] << ": the PE headers reach beyond the first " << head.size()
                << " bytes\n";
      return 1;
  }
  return 1;
}
