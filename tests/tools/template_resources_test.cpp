// The installer programs of the Windows builds, packed natively with the vendor's icon and version
// information and read back by tools that are not ours: icoutils' wrestool lists and extracts
// the icon group and the version resource, osslsigncode signs and verifies the installer. The
// code and data of each template keep their places and bytes. Needs both templates (the win32
// and win64 presets build them; scripts/test.sh builds them first) and wrestool
// (scripts/install-toolchain.sh installs icoutils).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "format/settings_record.h"
#include "host/files.h"
#include "tests/support/built_programs.h"
#include "tests/support/icon_fixture.h"
#include "tests/tools/pack_fixture.h"

namespace pack_testing {
namespace {

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  // Little-endian read. at() throws std::out_of_range on a short buffer, so a read past the end
  // fails the test instead of reading outside the vector.
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  // The low half comes first, as in every little-endian field of the image.
  return uint32_t{U16(bytes, at)} | uint32_t{U16(bytes, at + 2)} << 16;
}

// The fields are the section header's values at offsets 8, 12, 16 and 20.
struct PeSection {
  std::string name;
  uint32_t virtual_size = 0;
  uint32_t address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

// The section table, read here (not by the tool's own reader).
std::vector<PeSection> Sections(const std::vector<uint8_t>& image) {
  // The value at 0x3C is the offset of the PE signature, and the 4 added bytes skip the signature
  // to reach the COFF header.
  const size_t coff = U32(image, 0x3C) + 4;
  // The section table follows the 20-byte COFF header and the optional header, whose size is at
  // COFF+16.
  const size_t table = coff + 20 + U16(image, coff + 16);
  std::vector<PeSection> sections;
  // The section count is at COFF+2, and each section header is 40 bytes.
  for (size_t index = 0; index < U16(image, coff + 2); ++index) {
    const size_t header = table + 40 * index;
    PeSection section;
    section.name.assign(reinterpret_cast<const char*>(&image.at(header)), 8);
    // The name is padded with NULs to 8 bytes. For an all-NUL name, npos + 1 wraps to 0 and the
    // whole name is erased.
    section.name.erase(section.name.find_last_not_of('\0') + 1);
    section.virtual_size = U32(image, header + 8);
    section.address = U32(image, header + 12);
    section.raw_size = U32(image, header + 16);
    section.raw_offset = U32(image, header + 20);
    sections.push_back(section);
  }
  return sections;
}

std::vector<uint8_t> RawData(const std::vector<uint8_t>& image, const PeSection& section) {
  // Copies raw_size bytes from raw_offset, the section's bytes as stored in the file, padding
  // included.
  return std::vector<uint8_t>(image.begin() + section.raw_offset,
                              image.begin() + section.raw_offset + section.raw_size);
}

// One image of an icon file: its directory entry's first 12 bytes and its data.
struct IconFileImage {
  // The first 12 bytes of an icon directory entry are the image's size, colour counts, planes, bit
  // count and data length. The data offset is left out, so the same images in files laid out
  // differently still compare equal.
  std::vector<uint8_t> entry;
  std::vector<uint8_t> data;
  bool operator==(const IconFileImage& other) const {
    return entry == other.entry && data == other.data;
  }
};

std::vector<IconFileImage> IconImages(const std::vector<uint8_t>& file) {
  std::vector<IconFileImage> images;
  // The image count is at offset 4 of the 6-byte header, and each entry is 16 bytes. For index 1,
  // the entry is at 22, its data length at 30 and its data offset at 34.
  for (size_t index = 0; index < U16(file, 4); ++index) {
    const size_t entry = 6 + 16 * index;
    const size_t offset = U32(file, entry + 12);
    images.push_back({std::vector<uint8_t>(file.begin() + entry, file.begin() + entry + 12),
                      std::vector<uint8_t>(file.begin() + offset,
                                           file.begin() + offset + U32(file, entry + 8))});
  }
  return images;
}

// Each ASCII character is followed by a zero byte, giving little-endian UTF-16. Only ASCII text
// converts correctly.
std::vector<uint8_t> Utf16(const std::string& ascii) {
  std::vector<uint8_t> bytes;
  for (const char c : ascii) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  return bytes;
}

// The value that follows `key` in version information: the key's terminator, zero units to a
// 32-bit boundary, then the value up to its terminator.
std::optional<std::string> VersionValue(const std::vector<uint8_t>& data, const std::string& key) {
  // The key is searched with its terminator, so a key that is only the start of a longer key does
  // not match. Only the first match is read.
  const std::vector<uint8_t> key_bytes = Utf16(key + std::string(1, '\0'));
  const auto found = std::search(data.begin(), data.end(), key_bytes.begin(), key_bytes.end());
  if (found == data.end()) return std::nullopt;
  size_t at = static_cast<size_t>(found - data.begin()) + key_bytes.size();
  // Rounds up to a multiple of 4 from the data's start: 45 becomes 48, and 48 stays 48.
  at = (at + 3) & ~size_t{3};
  std::string value;
  // Reading stops at a zero unit or at the data's end. Each unit is narrowed to one char, so only
  // ASCII values come back intact.
  for (; at + 1 < data.size() && U16(data, at) != 0; at += 2) {
    value += static_cast<char>(U16(data, at));
  }
  return value;
}

// The same PATH search as the signing tests: entries are split on ':' and empty ones are skipped.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    std::error_code ignored;
    if (end > start && std::filesystem::is_regular_file(candidate, ignored)) return candidate;
    start = end + 1;
  }
  return {};
}

struct TemplateCase {
  const char* name;
  std::string path;
};

// Every test runs the same checks on both templates, in this order.
std::vector<TemplateCase> Templates() {
  return {{"win32", testing_support::Win32TemplateProgram()},
          {"win64", testing_support::Win64TemplateProgram()}};
}

class TemplateResourcesTest : public PackToolTest {
 protected:
  void SetUp() override {
    // Both templates must exist. A fatal failure in SetUp skips the test body, with a message
    // saying how to build the missing one.
    for (const TemplateCase& row : Templates()) {
      ASSERT_TRUE(std::filesystem::is_regular_file(row.path))
          << "no " << row.name << " installer template at " << row.path << " (cmake --preset "
          << row.name << " && cmake --build --preset " << row.name
          << "; scripts/test.sh builds it)";
    }
    wrestool_ = FindOnPath("wrestool");
    ASSERT_FALSE(wrestool_.empty())
        << "needs wrestool (Debian icoutils; scripts/install-toolchain.sh installs it)";
    // The icon file built from the vendor's images is the one --icon passes. The tests read it
    // back to compare against what wrestool extracts.
    WriteBytes(Path("vendor.ico"), testing_support::IconFileOf(testing_support::VendorIconImages()));
    PackageEntry p;
    p.name = "P";
    p.folder = true;
    PackageEntry setup;
    setup.name = "P\\Setup.exe";
    setup.data = ProgramBytes(200, 's');
    setup.modified = DosDateTime(2024, 3, 4, 5, 6, 8);
    // The application job gets a tree with a single P part holding one program file.
    WriteTree(temp_.Sub("tree"), {p, setup});
  }

  // The installer built from `template_path` with `options` into `out`.
  std::vector<uint8_t> Build(const std::string& template_path,
                             const std::vector<std::string>& options, const std::string& out) {
    // Creates the folder part of `out`, for example "win32" for "win32\\Setup.exe", or
    // "win32\\again" with its parents for the rebuild.
    host::CreateFolderWithParents(temp_.Sub(out.substr(0, out.rfind('\\'))));
    std::vector<std::string> arguments = {"build", "--job", "application", "--caption",
                                          "Vexilor Components 2.4"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {template_path, Path("tree"), Path(out)});
    const ProgramResult build = Pack(arguments);
    // Only EXPECTs success, since the caller needs the bytes. A failed build still fails the test,
    // and its comparisons fail after it.
    EXPECT_EQ(build.exit_code, 0) << build.err;
    return ReadBytes(Path(out));
  }

  ProgramResult Wrestool(const std::vector<std::string>& arguments) {
    return RunProgram(wrestool_, arguments, temp_.path());
  }

  std::vector<std::string> VendorOptions() const {
    return {"--icon", Path("vendor.ico"), "--company", "Vexilor Software", "--product",
            "Vexilor Components", "--product-version", "2.4.0.17", "--description",
            "Vexilor Components 2.4 Setup", "--copyright", "Copyright 2024 Vexilor Software"};
  }

  std::string wrestool_;
};

TEST_F(TemplateResourcesTest, WrestoolReadsTheVendorsIconAndVersionInformation) {
  for (const TemplateCase& row : Templates()) {
    SCOPED_TRACE(row.name);
    // Each template builds into its own subfolder, so the outputs of the two templates never
    // overwrite each other.
    const std::string out = std::string(row.name) + "\\Vexilor-Setup.exe";
    Build(row.path, VendorOptions(), out);

    const ProgramResult list = Wrestool({"-l", Path(out)});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    // Resource type 14 is an icon group and 16 is version information, and language 1033 is U.S.
    // English. Both must sit at the names the installer's resources use.
    EXPECT_NE(list.out.find("--type=14 --name=201 --language=1033 [type=group_icon"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("--type=16 --name=1 --language=1033 [type=version"), std::string::npos)
        << list.out;

    // The icon group, extracted as an icon file, holds the given images in order.
    const std::string extracted = Path(std::string(row.name) + "\\extracted.ico");
    const ProgramResult icon =
        Wrestool({"-x", "--type=14", "--name=201", "-o", extracted, Path(out)});
    ASSERT_EQ(icon.exit_code, 0) << icon.err;
    const std::vector<IconFileImage> given = IconImages(ReadBytes(Path("vendor.ico")));
    const std::vector<IconFileImage> found = IconImages(ReadBytes(extracted));
    ASSERT_EQ(found.size(), given.size());
    for (size_t index = 0; index < given.size(); ++index) {
      SCOPED_TRACE(index);
      EXPECT_TRUE(found[index] == given[index]);
    }

    // The version resource: the fixed part after the root's key, and every string.
    const std::string version_file = Path(std::string(row.name) + "\\version.bin");
    const ProgramResult version =
        Wrestool({"-x", "--raw", "--type=16", "--name=1", "-o", version_file, Path(out)});
    ASSERT_EQ(version.exit_code, 0) << version.err;
    const std::vector<uint8_t> data = ReadBytes(version_file);
    // 92 bytes reach to the end of the fixed part, which starts at 40 and is 52 bytes long.
    ASSERT_GE(data.size(), 92u);
    // The resource's first 16-bit field is its total length.
    EXPECT_EQ(U16(data, 0), data.size());
    const std::vector<uint8_t> root_key = Utf16("VS_VERSION_INFO");
    // The key follows three 16-bit fields: the length, the value's length and the type.
    EXPECT_TRUE(std::equal(root_key.begin(), root_key.end(), data.begin() + 6));
    // The 32-byte key with its terminator ends at 38, and padding to 40 brings the fixed part's
    // signature.
    EXPECT_EQ(U32(data, 40), 0xFEEF04BDu);
    // After the signature at 40 and the structure version at 44 come the file version's high and
    // low words, then the product version's. 0x00020004 encodes 2 and 4, and 0x00000011 encodes 0
    // and 17.
    EXPECT_EQ(U32(data, 48), 0x00020004u);  // file version 2.4
    EXPECT_EQ(U32(data, 52), 0x00000011u);  // .0.17
    EXPECT_EQ(U32(data, 56), 0x00020004u);  // product version 2.4
    EXPECT_EQ(U32(data, 60), 0x00000011u);  // .0.17
    // One string table, U.S. English in UTF-16.
    EXPECT_TRUE(VersionValue(data, "StringFileInfo").has_value());
    const std::vector<uint8_t> table_key = Utf16("040904B0");
    EXPECT_TRUE(std::search(data.begin(), data.end(), table_key.begin(), table_key.end()) !=
                data.end());
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"CompanyName", "Vexilor Software"},
        {"ProductName", "Vexilor Components"},
        {"ProductVersion", "2.4.0.17"},
        {"FileVersion", "2.4.0.17"},
        {"FileDescription", "Vexilor Components 2.4 Setup"},
        {"LegalCopyright", "Copyright 2024 Vexilor Software"},
        {"OriginalFilename", "Vexilor-Setup.exe"}};
    for (const auto& [key, value] : strings) {
      SCOPED_TRACE(key);
      EXPECT_EQ(VersionValue(data, key), std::optional<std::string>(value));
    }
  }
}

// Without --icon, the built installer keeps the template's icon group 201 image for image.
TEST_F(TemplateResourcesTest, WithoutTheIconOptionOurIconStays) {
  for (const TemplateCase& row : Templates()) {
    SCOPED_TRACE(row.name);
    const std::string out = std::string(row.name) + "\\Setup.exe";
    Build(row.path, {"--company", "Vexilor Software"}, out);
    const std::string ours = Path(std::string(row.name) + "\\ours.ico");
    const std::string kept = Path(std::string(row.name) + "\\kept.ico");
    ASSERT_EQ(Wrestool({"-x", "--type=14", "--name=201", "-o", ours, row.path}).exit_code, 0);
    ASSERT_EQ(Wrestool({"-x", "--type=14", "--name=201", "-o", kept, Path(out)}).exit_code, 0);
    EXPECT_TRUE(IconImages(ReadBytes(ours)) == IconImages(ReadBytes(kept)));
    // Non-empty, so the equality above did not compare two empty lists.
    EXPECT_FALSE(IconImages(ReadBytes(kept)).empty());
  }
}

TEST_F(TemplateResourcesTest, CodeAndDataKeepTheirPlacesAndTheSameInputsGiveTheSameBytes) {
  for (const TemplateCase& row : Templates()) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> original = ReadBytes(row.path);
    const std::vector<uint8_t> image =
        Build(row.path, VendorOptions(), std::string(row.name) + "\\Vexilor-Setup.exe");
    const std::vector<PeSection> before = Sections(original);
    const std::vector<PeSection> after = Sections(image);
    ASSERT_EQ(after.size(), before.size());
    // The resource section is last, so it can grow without moving any section before it.
    ASSERT_EQ(before.back().name, ".rsrc") << "the resources are the template's last section";
    // The settings record is the one part of the data that a build sets.
    const std::vector<uint8_t> marker(std::begin(format::kSettingsMarker),
                                      std::end(format::kSettingsMarker));
    for (size_t index = 0; index < before.size(); ++index) {
      SCOPED_TRACE(before[index].name);
      EXPECT_EQ(after[index].name, before[index].name);
      EXPECT_EQ(after[index].address, before[index].address);
      if (before[index].name == ".rsrc") {
        // The resources grow with the vendor's icon and version information and still end exactly
        // at the file's end.
        EXPECT_GT(after[index].virtual_size, before[index].virtual_size);
        EXPECT_EQ(after[index].raw_offset + after[index].raw_size, image.size());
        continue;
      }
      EXPECT_EQ(after[index].virtual_size, before[index].virtual_size);
      // The package section's size is checked above, but its bytes are the package and are not
      // compared.
      if (before[index].name == ".package") continue;  // the package's head and archive
      std::vector<uint8_t> was = RawData(original, before[index]);
      std::vector<uint8_t> is = RawData(image, after[index]);
      // The settings record is found by its marker in the original. Its bytes are zeroed at the
      // same offset in both copies, and only its first occurrence is zeroed.
      const auto record = std::search(was.begin(), was.end(), marker.begin(), marker.end());
      if (record != was.end()) {
        const size_t at = static_cast<size_t>(record - was.begin());
        std::fill(was.begin() + at, was.begin() + at + sizeof(format::SettingsRecord), 0);
        std::fill(is.begin() + at, is.begin() + at + sizeof(format::SettingsRecord), 0);
      }
      // Everything else in the section must be byte for byte the template's.
      EXPECT_TRUE(is == was) << "the section's bytes changed";
    }
    // Built again into a file of the same name elsewhere: the same bytes.
    const std::string again = std::string(row.name) + "\\again\\Vexilor-Setup.exe";
    // The output's folder leaves no trace in the image, so a second build into another folder
    // gives identical bytes.
    EXPECT_TRUE(Build(row.path, VendorOptions(), again) == image);
  }
}

// One certificate serves both templates. Each vendor installer must be signed and verified by
// osslsigncode and then still pass the tool's own verify.
TEST_F(TemplateResourcesTest, OsslsigncodeSignsAndVerifiesTheVendorsInstaller) {
  const std::string osslsigncode = FindOnPath("osslsigncode");
  const std::string openssl = FindOnPath("openssl");
  if (osslsigncode.empty() || openssl.empty()) GTEST_SKIP() << "needs osslsigncode and openssl";
  const ProgramResult certificate =
      RunProgram(openssl,
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=Setup test signer", "-keyout", Path("key.pem"), "-out", Path("cert.pem")},
                 temp_.path());
  ASSERT_EQ(certificate.exit_code, 0) << certificate.err;
  for (const TemplateCase& row : Templates()) {
    SCOPED_TRACE(row.name);
    const std::string out = std::string(row.name) + "\\Vexilor-Setup.exe";
    const std::string signed_out = std::string(row.name) + "\\Vexilor-Setup-signed.exe";
    Build(row.path, VendorOptions(), out);
    const ProgramResult signing = RunProgram(
        osslsigncode, {"sign", "-certs", Path("cert.pem"), "-key", Path("key.pem"), "-n",
                       "Vexilor Components", "-in", Path(out), "-out", Path(signed_out)},
        temp_.path());
    ASSERT_EQ(signing.exit_code, 0) << signing.out << signing.err;
    const ProgramResult verified = RunProgram(
        osslsigncode, {"verify", "-CAfile", Path("cert.pem"), "-in", Path(signed_out)},
        temp_.path());
    EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
    const ProgramResult verify = Pack({"verify", Path(signed_out)});
    EXPECT_EQ(verify.exit_code, 0) << verify.out;
    EXPECT_NE(verify.out.find("Authenticode signature: present"), std::string::npos) << verify.out;
    // The newlines on both sides make this match a whole line with exactly this value.
    EXPECT_NE(verify.out.find("\nProductVersion: 2.4.0.17\n"), std::string::npos) << verify.out;
  }
}

}  // namespace
}  // namespace pack_testing
