// Writes the small seed corpora of the fuzz targets with the project's own archive and resource
// writers:
//   fuzz_make_seeds OUTPUT_FOLDER
// makes OUTPUT_FOLDER/<target>/seed-*. The seeds are kept in the repository; run this again only
// when the format's fixtures should change.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "format/entry_header.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/version_resource.h"

namespace {

namespace fs = std::filesystem;

// Creates the target folder on every call and truncates any seed already there, so a rerun
// replaces the corpus files.
void WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the string's bytes exactly, embedded NULs included, with no terminator added.
std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each entry takes the next seeds from the generator passed in, so the order of the Spec calls
// decides which seeds each entry gets. The modification time is one fixed value for every entry.
archive::EntrySpec Spec(const std::string& name, uint32_t attributes,
                        archive::SeedGenerator& seeds) {
  archive::EntrySpec spec;
  spec.name = name;
  spec.attributes = attributes;
  spec.modified = 0x5A2B6C3Du;
  spec.seeds = seeds.Next();
  return spec;
}

// Each folder is added before the entries named inside it. 0x10 marks the folder entries, and 0x21
// sets the read-only bit on top of 0x20 (Windows attribute flags).
std::vector<uint8_t> LibraryPackage() {
  archive::SeedGenerator seeds;
  archive::MemoryArchive package;
  auto& writer = package.writer();
  writer.AddFile(Spec("id.txt", 0x20, seeds),
                 "S Target IDE:  D7\r\nD Folder:      Vexilor\r\n");
  writer.AddFolder(Spec("C", 0x10, seeds));
  writer.AddFolder(Spec("C\\Source", 0x10, seeds));
  writer.AddFile(Spec("C\\Source\\Unit1.pas", 0x20, seeds), "unit Unit1;\r\ninterface\r\nend.\r\n");
  // At 1200 bytes this entry passes the first 1000-byte block, so the block stream length set by
  // the archive targets applies to part of its data.
  writer.AddFile(Spec("C\\ReadOnly.txt", 0x21, seeds), std::string(1200, 'r'));
  // An entry with zero data bytes.
  writer.AddFile(Spec("C\\Empty.txt", 0x20, seeds), "");
  writer.AddFolder(Spec("S", 0x10, seeds));
  writer.AddFile(Spec("S\\Setup.ini", 0x20, seeds), "[Setup]\r\n");
  return package.bytes();
}

// A good entry followed by a raw header declaring size -5, so readers must refuse a negative size
// after they have already accepted one entry.
std::vector<uint8_t> NegativeSizeAfterEntry() {
  archive::SeedGenerator seeds;
  archive::MemoryArchive package;
  package.writer().AddFile(Spec("P\\a.txt", 0x20, seeds), "abc");
  format::EntryHeader header{};
  format::SetEntryName(header, "P\\b.txt");
  header.size = -5;
  package.writer().AddRawHeader(header);
  return package.bytes();
}

// An icon of one image: a 1x1 32-bit bitmap (its header, one pixel, one row of mask).
setup_pack::Icon TinyIcon() {
  setup_pack::IconImage image;
  image.width = 1;
  image.height = 1;
  image.planes = 1;
  image.bit_count = 32;
  image.bytes = {40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0};
  // Zero-pads the header bytes to 40. The four pixel bytes and the four-byte mask row follow, 48
  // bytes in all.
  image.bytes.resize(40, 0);
  image.bytes.insert(image.bytes.end(), {0x20, 0x40, 0x80, 0xFF, 0, 0, 0, 0});
  return {image};
}

setup_pack::VersionInfo SomeVersion() {
  setup_pack::VersionInfo info;
  info.file_version = {2, 4, 0, 17};
  info.product_version = {2, 4, 0, 0};
  // The ProductVersion string spells the same numbers as product_version.
  info.strings = {{u"CompanyName", u"Vexilor Software"}, {u"ProductVersion", u"2.4.0.0"}};
  return info;
}

// A resource section as an installer's: a manifest, a named resource, an icon, the version.
std::vector<uint8_t> ResourceSection() {
  using setup_pack::Resource;
  using setup_pack::ResourceKey;
  const std::string manifest = "<requestedExecutionLevel level=\"asInvoker\"/>";
  // Mixes numeric type and name IDs with a string type and name (no ID) and two language values,
  // so both key forms get written.
  std::vector<Resource> resources = {
      {ResourceKey::Id(setup_pack::kResourceTypeManifest), ResourceKey::Id(1), 0x0409, 0,
       TextBytes(manifest)},
      {ResourceKey{std::nullopt, u"PNG"}, ResourceKey{std::nullopt, u"Logo"}, 0x0407, 0,
       TextBytes("logo")},
      {ResourceKey::Id(setup_pack::kResourceTypeVersion), ResourceKey::Id(1), 0x0409, 0,
       setup_pack::VersionResourceBytes(SomeVersion())},
  };
  setup_pack::ReplaceProgramIcon(resources, TinyIcon());
  // 0x1000 is the same section address the resources fuzz target reads at.
  return setup_pack::WriteResourceDirectory(resources, 0x1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds OUTPUT_FOLDER\n";
    // Exit code 2 on wrong usage, with nothing written.
    return 2;
  }
  const fs::path out = argv[1];
  const auto library = LibraryPackage();
  const auto negative = NegativeSizeAfterEntry();
  // The two archive seeds go to each of the three targets that read archives.
  for (const char* target : {"fuzz_archive_memory", "fuzz_archive_file", "fuzz_setup_pack"}) {
    WriteSeed(out / target, "seed-library", library);
    WriteSeed(out / target, "seed-negative-size", negative);
  }
  WriteSeed(out / "fuzz_manifest", "seed-crlf", TextBytes("S Target IDE:  D7\r\nD Folder:      Vexilor\r\n"));
  WriteSeed(out / "fuzz_manifest", "seed-targets",
            TextBytes("S target:      D7, BDS6,BDS23\r\nD folder:      Quantix Grid\r\n"));
  WriteSeed(out / "fuzz_manifest", "seed-mixed",
            TextBytes("S             C5\rD\nd lower:       x\r\n\r\nD Nested:      Vendor\\Product"));
  WriteSeed(out / "fuzz_resources", "seed-section", ResourceSection());
  WriteSeed(out / "fuzz_resources", "seed-icon", setup_pack::IconFileBytes(TinyIcon()));
  WriteSeed(out / "fuzz_resources", "seed-version", setup_pack::VersionResourceBytes(SomeVersion()));
  static const char kWithNul[] = "S xx          D6\0D yy          Z";
  // std::string(pointer, length) keeps the embedded NUL; sizeof - 1 drops only the literal's
  // terminating NUL. Building the string from the pointer alone would stop at the first NUL.
  WriteSeed(out / "fuzz_manifest", "seed-nul", TextBytes(std::string(kWithNul, sizeof kWithNul - 1)));
  return 0;
}
