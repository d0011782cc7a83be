// embed and build give an installer the vendor's icon and version information (or version
// information of its own) by writing its resource section anew: that section, the last in the
// image, grows, and nothing else moves in memory. Bad options are refused before anything is
// written; verify reports an icon that is no icon and a version that is not four numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/support/icon_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/pack_fixture.h"
#include "tests/tools/pe_image.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/version_resource.h"

// A namespace of its own: the tool's tests are compiled as one file.
namespace pack_testing::vendor_resources {
namespace {

using namespace std::string_literals;
using setup_pack::Resource;

// These are the alignments the assertions expect the built image to use: raw section sizes round
// to kFileAlignment, and the image size rounds to kSectionAlignment.
constexpr size_t kFileAlignment = 0x200;
constexpr size_t kSectionAlignment = 0x1000;

// Rounds up to a multiple of alignment, which must not be zero. For example, 0x1234 with 0x200
// gives (0x1234 + 0x1FF) / 0x200 = 10, times 0x200 = 0x1400; a value already aligned stays as it
// is.
size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// These are the four PE section header fields that the tests compare, named as in the format:
// VirtualSize, VirtualAddress, SizeOfRawData and PointerToRawData.
struct SectionHeader {
  uint32_t virtual_size = 0;
  uint32_t address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

SectionHeader Section(const std::vector<uint8_t>& image, size_t index) {
  // Each section header is 40 bytes, and the four fields sit at offsets 8, 12, 16 and 20 within
  // it.
  const size_t header = kPeSectionTableOffset + 40 * index;
  return {ReadLittleEndian32At(image, header + 8), ReadLittleEndian32At(image, header + 12),
          ReadLittleEndian32At(image, header + 16), ReadLittleEndian32At(image, header + 20)};
}

constexpr size_t kResourceSection = 2;  // ".rsrc", after ".data" and ".package"

// The resources of a built hand-made image, read from its resource section.
std::vector<Resource> ResourcesOf(const std::vector<uint8_t>& image) {
  // The section's bytes go along with its memory address, since PE resource data entries point by
  // image address rather than by file offset. The size passed is the virtual size, not the rounded
  // raw size.
  const SectionHeader section = Section(image, kResourceSection);
  return setup_pack::ReadResourceDirectory(image.data() + section.raw_offset,
                                           section.virtual_size, section.address);
}

// Matches numeric ids only and returns the first match, or null. The pointer points into
// `resources`, so it is valid only while that vector lives.
const Resource* Find(const std::vector<Resource>& resources, uint16_t type, uint16_t name) {
  for (const Resource& resource : resources) {
    if (resource.type.id == type && resource.name.id == name) return &resource;
  }
  return nullptr;
}

setup_pack::VersionInfo VersionOf(const std::vector<uint8_t>& image) {
  const std::vector<Resource> resources = ResourcesOf(image);
  // The pointer points into the local `resources`, so the data is read before this function
  // returns. A missing version resource throws, so the test fails instead of dereferencing null.
  const Resource* const version = Find(resources, setup_pack::kResourceTypeVersion, 1);
  if (!version) throw std::runtime_error("no version information");
  return setup_pack::ReadVersionResource(version->data.data(), version->data.size());
}

// Parses an .ico file held in memory, so an icon read from a built image can be compared with the
// file it came from.
setup_pack::Icon IconOf(const std::vector<uint8_t>& file) {
  return setup_pack::ReadIconFile(file.data(), file.size());
}

using Strings = std::vector<std::pair<std::u16string, std::u16string>>;

// Every option, as a vendor gives them.
std::vector<std::string> VendorOptions(const std::string& icon) {
  // Gives each vendor option once; kVendorStrings is what they must yield when the output is named
  // Vexilor-Setup.exe.
  return {"--icon", icon, "--company", "Vexilor Software", "--product", "Vexilor Components",
          "--product-version", "2.4.0.17", "--description", "Vexilor Components 2.4 Setup",
          "--copyright", "Copyright 2024 Vexilor Software"};
}

// Written in alphabetical key order, the order the built resource is compared in. OriginalFilename
// comes from the output's name, not from any option.
const Strings kVendorStrings = {{u"CompanyName", u"Vexilor Software"},
                                {u"FileDescription", u"Vexilor Components 2.4 Setup"},
                                {u"FileVersion", u"2.4.0.17"},
                                {u"LegalCopyright", u"Copyright 2024 Vexilor Software"},
                                {u"OriginalFilename", u"Vexilor-Setup.exe"},
                                {u"ProductName", u"Vexilor Components"},
                                {u"ProductVersion", u"2.4.0.17"}};

class VendorResourcesTest : public PackToolTest {
 protected:
  // The template has a resource directory, which the tool needs before it can add an icon or
  // version information.
  void SetUp() override {
    template_ = HandMadeInstallerImage(HandMadeResources::kResourceDirectory);
    WriteBytes(Path("template.exe"), template_);
    // This vendor icon has four images; verify is expected to list them as 16x16, 32x32, 48x48 and
    // a 256x256 PNG.
    WriteBytes(Path("vendor.ico"), testing_support::IconFileOf(testing_support::VendorIconImages()));
    PackageEntry p;
    p.name = "P";
    p.folder = true;
    PackageEntry setup;
    setup.name = "P\\Setup.exe";
    // A folder entry plus one file of 2000 bytes, which is why list ends with "2 entries, 2000
    // data bytes".
    setup.data = ProgramBytes(2000, 's');
    setup.modified = DosDateTime(2024, 3, 4, 5, 6, 8);
    WriteTree(temp_.Sub("tree"), {p, setup});
    // The output folder exists before any build; BadOptionsAreRefusedAndNothingIsWritten checks
    // that it stays empty.
    host::CreateFolderWithParents(temp_.Sub("out"));
  }

  // build --job application with `options` from `template_name` into `out` (below the
  // temporary folder).
  ProgramResult Build(const std::vector<std::string>& options, const std::string& out,
                      const std::string& template_name = "template.exe") {
    // This caption becomes ProductName and the tail of the default FileDescription, "Setup Vexilor
    // Components 2.4", whenever the vendor gives neither.
    std::vector<std::string> arguments = {"build", "--job", "application", "--caption",
                                          "Vexilor Components 2.4"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The template, tree and output paths come last, after every option.
    arguments.insert(arguments.end(), {Path(template_name), Path("tree"), Path(out)});
    return Pack(arguments);
  }

  // Kept in memory so tests can compare section headers against the input and derive damaged
  // templates from it.
  std::vector<uint8_t> template_;
};

TEST_F(VendorResourcesTest, TheResourceSectionGrowsAndNothingElseMoves) {
  const ProgramResult build = Build(VendorOptions(Path("vendor.ico")), "out\\Vexilor-Setup.exe");
  ASSERT_EQ(build.exit_code, 0) << build.err;
  EXPECT_EQ(build.err, "");
  const std::vector<uint8_t> image = ReadBytes(Path("out\\Vexilor-Setup.exe"));

  // The sections keep their addresses; ".data" and the package's keep their sizes in memory.
  for (size_t index = 0; index < kHandMadeSectionCount; ++index) {
    SCOPED_TRACE(index);
    // Every section keeps its address, and only the resource section may change its virtual size;
    // this holds because it is the last section.
    EXPECT_EQ(Section(image, index).address, Section(template_, index).address);
    if (index != kResourceSection) {
      EXPECT_EQ(Section(image, index).virtual_size, Section(template_, index).virtual_size);
    }
  }
  // The resource section follows the stored part of the package's, ends the file, and the
  // headers that sum up the image describe it.
  const SectionHeader package = Section(image, 1);
  const SectionHeader resources = Section(image, kResourceSection);
  // The vendor's icon and version information must make the resource section larger than the
  // template's.
  EXPECT_GT(resources.virtual_size, Section(template_, kResourceSection).virtual_size);
  // No gap follows the package section's stored bytes, and nothing follows the resource section's
  // rounded raw size.
  EXPECT_EQ(resources.raw_offset, package.raw_offset + package.raw_size);
  EXPECT_EQ(resources.raw_size, AlignUp(resources.virtual_size, kFileAlignment));
  EXPECT_EQ(image.size(), resources.raw_offset + resources.raw_size);
  // The resource data directory entry gives exactly the section's address and virtual size, so the
  // directory starts its section, which is the condition fixed.exe below breaks.
  EXPECT_EQ(ReadLittleEndian32At(image, kPeResourceEntryOffset), resources.address);
  EXPECT_EQ(ReadLittleEndian32At(image, kPeResourceEntryOffset + 4), resources.virtual_size);
  // The resource section is the last one, so SizeOfImage is its address plus its virtual size
  // rounded to 0x1000.
  EXPECT_EQ(ReadLittleEndian32At(image, kPeImageSizeOffset),
            resources.address + AlignUp(resources.virtual_size, kSectionAlignment));
  // Initialized data is the sum of the raw sizes of all three sections.
  EXPECT_EQ(ReadLittleEndian32At(image, kPeInitializedDataOffset),
            Section(image, 0).raw_size + package.raw_size + resources.raw_size);
  // The checksum must be recomputed over the new bytes.
  EXPECT_EQ(ReadLittleEndian32At(image, kPeChecksumOffset), ImageChecksum(image));

  // The template's resources are there, the manifest asking for the level the job needs, and
  // the vendor's icon and version information.
  const std::vector<Resource> read = ResourcesOf(image);
  const std::vector<Resource> ours = HandMadeResourceList();
  const Resource* const bitmap = Find(read, setup_pack::kResourceTypeBitmap, 101);
  ASSERT_NE(bitmap, nullptr);
  // Template resources the options do not touch, such as bitmap 101, are carried over byte for
  // byte.
  EXPECT_EQ(bitmap->data, Find(ours, setup_pack::kResourceTypeBitmap, 101)->data);
  const Resource* const manifest = Find(read, setup_pack::kResourceTypeManifest, 1);
  ASSERT_NE(manifest, nullptr);
  // The whole manifest text is compared, the twelve blanks included, so any change in how it is
  // laid out fails here.
  EXPECT_EQ(std::string(manifest->data.begin(), manifest->data.end()),
            "<requestedPrivileges><requestedExecutionLevel level=\"asInvoker\"" +
                std::string(12, ' ') + "uiAccess=\"false\"/></requestedPrivileges>");
  const std::optional<setup_pack::Icon> icon = setup_pack::ReadProgramIcon(read);
  ASSERT_TRUE(icon.has_value());
  EXPECT_TRUE(*icon == IconOf(ReadBytes(Path("vendor.ico"))));
  // The vendor's icon replaces the images but stays under the template's group id 201.
  EXPECT_NE(Find(read, setup_pack::kResourceTypeGroupIcon, 201), nullptr) << "the group keeps its id";
  const setup_pack::VersionInfo version = VersionOf(image);
  EXPECT_EQ(version.file_version, (setup_pack::FourPartVersion{2, 4, 0, 17}));
  EXPECT_EQ(version.product_version, (setup_pack::FourPartVersion{2, 4, 0, 17}));
  EXPECT_EQ(version.strings, kVendorStrings);

  // The package is read as before; list and verify show the version information.
  const ProgramResult list = Pack({"list", Path("out\\Vexilor-Setup.exe")});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const std::vector<std::string> version_lines = {
      "file version: 2.4.0.17",
      "product version: 2.4.0.17",
      "CompanyName: Vexilor Software",
      "FileDescription: Vexilor Components 2.4 Setup",
      "FileVersion: 2.4.0.17",
      "LegalCopyright: Copyright 2024 Vexilor Software",
      "OriginalFilename: Vexilor-Setup.exe",
      "ProductName: Vexilor Components",
      "ProductVersion: 2.4.0.17"};
  std::vector<std::string> listed = Lines(list.out);
  // Making sure there are more lines than the version block keeps the slice of 9
  // (version_lines.size()) in range and leaves room for the totals line.
  ASSERT_GT(listed.size(), version_lines.size());
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 9), version_lines);
  EXPECT_EQ(listed.back(), "2 entries, 2000 data bytes");
  const ProgramResult verify = Pack({"verify", Path("out\\Vexilor-Setup.exe")});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  const std::vector<std::string> facts = Lines(verify.out);
  EXPECT_NE(std::find(facts.begin(), facts.end(), "icon: 4 images (16x16, 32x32, 48x48, 256x256 PNG)"),
            facts.end())
      << verify.out;
  // std::search requires the version lines to appear as one unbroken run in verify's output, in
  // this order.
  EXPECT_NE(std::search(facts.begin(), facts.end(), version_lines.begin(), version_lines.end()),
            facts.end())
      << verify.out;
  EXPECT_NE(std::find(facts.begin(), facts.end(), "requested execution level: asInvoker"),
            facts.end())
      << verify.out;
}

TEST_F(VendorResourcesTest, WithoutOptionsTheInstallerKeepsOurIconAndHasVersionInformationOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool vendor_icon;
    Strings strings;
  };
  // The tool's version text with a fourth number, 0, appended is what FileVersion must read.
  const std::string version = SETUP_PACK_VERSION ".0";
  // Widening one byte at a time is right only because the version text is ASCII.
  const std::u16string tool_version(version.begin(), version.end());
  // Only --icon changes the icon, and it leaves the strings as they are without options. A UTF-8
  // argument must arrive as the matching UTF-16 character, and "--product=" gives an empty
  // product, which drops ProductName.
  const std::vector<Case> cases = {
      {"no options", {}, false,
       {{u"FileDescription", u"Setup Vexilor Components 2.4"},
        {u"FileVersion", tool_version},
        {u"OriginalFilename", u"Setup.exe"},
        {u"ProductName", u"Vexilor Components 2.4"}}},
      {"the icon only", {"--icon", Path("vendor.ico")}, true,
       {{u"FileDescription", u"Setup Vexilor Components 2.4"},
        {u"FileVersion", tool_version},
        {u"OriginalFilename", u"Setup.exe"},
        {u"ProductName", u"Vexilor Components 2.4"}}},
      {"a company with a letter beyond ASCII", {"--company", "Caf\xC3\xA9 Software"}, false,
       {{u"CompanyName", u"Caf\u00e9 Software"},
        {u"FileDescription", u"Setup Vexilor Components 2.4"},
        {u"FileVersion", tool_version},
        {u"OriginalFilename", u"Setup.exe"},
        {u"ProductName", u"Vexilor Components 2.4"}}},
      {"an empty product leaves ProductName out", {"--product="}, false,
       {{u"FileDescription", u"Setup Vexilor Components 2.4"},
        {u"FileVersion", tool_version},
        {u"OriginalFilename", u"Setup.exe"}}},
  };
  int row_number = 0;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own numbered folder: the first builds out\0\Setup.exe. row_number is
    // already incremented here, so the next line uses row_number - 1 to create that same folder.
    const std::string out = "out\\" + std::to_string(row_number++) + "\\Setup.exe";
    host::CreateFolderWithParents(temp_.Sub("out\\" + std::to_string(row_number - 1)));
    const ProgramResult build = Build(row.options, out);
    ASSERT_EQ(build.exit_code, 0) << build.err;
    const std::vector<uint8_t> image = ReadBytes(Path(out));
    const std::optional<setup_pack::Icon> icon = setup_pack::ReadProgramIcon(ResourcesOf(image));
    ASSERT_TRUE(icon.has_value());
    // Without --icon, the image must carry the icon from OurIconFile.
    EXPECT_TRUE(*icon == IconOf(row.vendor_icon ? ReadBytes(Path("vendor.ico")) : OurIconFile()));
    const setup_pack::VersionInfo info = VersionOf(image);
    EXPECT_EQ(setup_pack::VersionText(info.file_version), version);
    // In every row the product version stays all zeros, while FileVersion is the tool's, and
    // OriginalFilename follows the output's name, Setup.exe.
    EXPECT_EQ(info.product_version, (setup_pack::FourPartVersion{0, 0, 0, 0}));
    EXPECT_EQ(info.strings, row.strings);
  }
}

TEST_F(VendorResourcesTest, TheSameInputsGiveTheSameBytes) {
  host::CreateFolderWithParents(temp_.Sub("out\\again"));
  host::CreateFolderWithParents(temp_.Sub("out\\rebuilt"));
  ASSERT_EQ(Build(VendorOptions(Path("vendor.ico")), "out\\Vexilor-Setup.exe").exit_code, 0);
  // The folder differs but the file name is the same, so the output's path must not affect the
  // bytes.
  ASSERT_EQ(Build(VendorOptions(Path("vendor.ico")), "out\\again\\Vexilor-Setup.exe").exit_code, 0);
  const std::vector<uint8_t> first = ReadBytes(Path("out\\Vexilor-Setup.exe"));
  EXPECT_TRUE(ReadBytes(Path("out\\again\\Vexilor-Setup.exe")) == first);
  // A built installer as the template: its resources (the vendor's icon, its version
  // information) are written anew just the same.
  const ProgramResult rebuilt = Build(VendorOptions(Path("vendor.ico")),
                                      "out\\rebuilt\\Vexilor-Setup.exe", "out\\Vexilor-Setup.exe");
  ASSERT_EQ(rebuilt.exit_code, 0) << rebuilt.err;
  // Byte-for-byte equality with the first build shows the earlier icon and version information are
  // replaced rather than added to.
  EXPECT_TRUE(ReadBytes(Path("out\\rebuilt\\Vexilor-Setup.exe")) == first);
}

TEST_F(VendorResourcesTest, BadOptionsAreRefusedAndNothingIsWritten) {
  const std::vector<uint8_t> icon = testing_support::IconFileOf(testing_support::VendorIconImages());
  std::vector<uint8_t> cursor = icon;
  // In an ICO header the 16-bit type at offset 2 is 1 for icons and 2 for cursors.
  cursor[2] = 2;
  WriteBytes(Path("cursor.cur"), cursor);
  // Dropping the last 100 bytes cuts into the final, 256x256 image, which the expected message
  // names.
  WriteBytes(Path("cut.ico"), std::vector<uint8_t>(icon.begin(), icon.end() - 100));
  WriteBytes(Path("empty.ico"), {});
  WriteBytes(Path("text.ico"), std::vector<uint8_t>(100, 'x'));
  std::vector<uint8_t> huge = icon;
  // One byte over the limit, padded with zeros; the expected message gives 1048577 against
  // 1048576.
  huge.resize(setup_pack::kMaxIconFileSize + 1, 0);
  WriteBytes(Path("huge.ico"), huge);
  // Built without HandMadeResources::kResourceDirectory, so it has no resources at all.
  WriteBytes(Path("plain.exe"), HandMadeInstallerImage());
  // Resources where they cannot grow: the directory does not start its section.
  std::vector<uint8_t> fixed = template_;
  // Moving the data directory entry 16 bytes past the section's start means the directory no
  // longer starts its section.
  WriteLittleEndian32At(fixed, kPeResourceEntryOffset,
                        ReadLittleEndian32At(fixed, kPeResourceEntryOffset) + 16);
  WriteBytes(Path("fixed.exe"), fixed);
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> options;
    std::string message;
    std::string template_name = "template.exe";
  };
  // The rows alternate between build and embed, so both commands are shown to check every option.
  const std::vector<Case> cases = {
      {"icon missing", "build", {"--icon", Path("missing.ico")}, "--icon: "},
      {"icon empty", "build", {"--icon", Path("empty.ico")}, "empty.ico\" (--icon) is empty"},
      {"icon cut short", "embed", {"--icon", Path("cut.ico")},
       "cut.ico\" (--icon) is cut short: the 4th image (256x256)"},
      {"not an icon", "build", {"--icon", Path("text.ico")}, "(--icon) is not an icon file"},
      {"a cursor", "build", {"--icon", Path("cursor.cur")}, "(--icon) is a cursor file"},
      {"icon over 1 MiB", "embed", {"--icon", Path("huge.ico")},
       "(--icon) is 1048577 bytes; an icon file of at most 1048576 bytes is taken"},
      {"company over 255 characters", "build", {"--company", std::string(256, 'c')},
       "--company is 256 characters long; version information takes at most 255"},
      {"product with a tab", "embed", {"--product", "Vexilor\tComponents"},
       "--product holds a control character (U+0009 as character 8)"},
      {"description with a line break", "build", {"--description", "Setup\nNow"},
       "--description holds a control character (U+000A"},
      {"copyright with DEL", "build", {"--copyright", "Copyright\x7F"},
       "--copyright holds a control character (U+007F"},
      {"version of five numbers", "build", {"--product-version", "1.2.3.4.5"},
       "--product-version takes up to four numbers of 0 to 65535 separated by dots (A.B.C.D), "
       "not \"1.2.3.4.5\""},
      {"version number over 65535", "embed", {"--product-version", "2.65536"},
       "not \"2.65536\""},
      {"version with a letter", "build", {"--product-version", "2.4b"}, "not \"2.4b\""},
      {"version given twice", "build", {"--product-version", "1", "--product-version=2"},
       "--product-version is given twice"},
      {"template without resources", "build", {"--company", "Vexilor"},
       "has no resources, so it cannot take an icon or version information", "plain.exe"},
      {"template whose resources cannot grow", "embed", {"--icon", Path("vendor.ico")},
       "keeps its resources where they cannot grow", "fixed.exe"},
  };
  // Created once for the embed rows, which take a package where build takes the tree.
  ASSERT_EQ(Pack({"create", Path("tree"), Path("package.pak")}).exit_code, 0);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The package is an application's: the job says so, so that only the options are wrong.
    std::vector<std::string> arguments = {row.command, "--job", "application"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.insert(arguments.end(),
                     {Path(row.template_name),
                      row.command == "embed" ? Path("package.pak") : Path("tree"),
                      Path("out\\Setup.exe")});
    const ProgramResult result = Pack(arguments);
    // Refused options give exit code 2, while problems that verify finds give 1.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("setup-pack: error: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    // A refusal must leave no output at all, not even a partial file.
    EXPECT_TRUE(FolderNames(temp_.Sub("out")).empty()) << "an output was written";
  }
  // Without vendor options such templates still make installers: without resources silently,
  // with resources that cannot grow keeping them, and saying so.
  for (const char* name : {"plain.exe", "fixed.exe"}) {
    SCOPED_TRACE(name);
    const ProgramResult build = Build({}, "out\\Setup.exe", name);
    EXPECT_EQ(build.exit_code, 0) << build.err;
    EXPECT_EQ(build.err.find("warning: ") != std::string::npos, std::string(name) == "fixed.exe")
        << build.err;
  }
  // Only embed and build take them.
  const ProgramResult verify = Pack({"verify", "--icon", Path("vendor.ico"), Path("out\\Setup.exe")});
  EXPECT_EQ(verify.exit_code, 2);
  EXPECT_NE(verify.err.find("verify has no option \"--icon\""), std::string::npos) << verify.err;
}

// UTF-16 text as the version information stores it, without a terminator.
std::vector<uint8_t> Utf16(const std::string& ascii) {
  std::vector<uint8_t> bytes;
  // Each character becomes a low byte followed by a zero high byte, which is right only for ASCII.
  // Callers pass strings with the s suffix so that embedded NULs are kept.
  for (const char c : ascii) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  return bytes;
}

// Replaces the first occurrence of `from` in `image` by `to` (of the same length).
bool Replace(std::vector<uint8_t>& image, const std::vector<uint8_t>& from,
             const std::vector<uint8_t>& to) {
  // Only the first match is changed. std::copy writes to.size() bytes at the match, so only a `to`
  // of the same length keeps the image's size and layout.
  const auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
  if (at == image.end()) return false;
  std::copy(to.begin(), to.end(), at);
  return true;
}

TEST_F(VendorResourcesTest, VerifyReportsAnIconThatIsNoIconAndAVersionThatIsNotFourNumbers) {
  ASSERT_EQ(Build(VendorOptions(Path("vendor.ico")), "out\\Vexilor-Setup.exe").exit_code, 0);
  const std::vector<uint8_t> built = ReadBytes(Path("out\\Vexilor-Setup.exe"));
  // These are the first four bytes of the PNG signature; overwriting them damages the 256x256 PNG
  // image.
  const std::vector<uint8_t> png_signature = {0x89, 'P', 'N', 'G'};
  struct Case {
    const char* name;
    std::vector<uint8_t> from;
    std::vector<uint8_t> to;
    std::string problem;
  };
  // A version String starts with a 6-byte header, then the key. "FileVersion" plus its NUL is 12
  // units, ending at byte 30, so one padding unit brings the value to 32; "ProductVersion" plus
  // its NUL is 15 units, ending at byte 36, already aligned, hence a single NUL.
  const std::vector<Case> cases = {
      {"the PNG image damaged", png_signature, {'J', 'U', 'N', 'K'},
       "problem: the icon (--icon) is not an icon: it holds an image, the 4th image (256x256), "
       "that is neither a PNG file nor a bitmap"},
      // The key's terminator and a unit of padding come before the value.
      {"a FileVersion that is not four numbers", Utf16("FileVersion\0\0"s + "2.4.0.17"),
       Utf16("FileVersion\0\0"s + "2.4.0.1x"),
       "problem: the version information's FileVersion \"2.4.0.1x\" is not four numbers A.B.C.D "
       "(--product-version)"},
      {"a ProductVersion with a blank", Utf16("ProductVersion\0"s + "2.4.0.17"),
       Utf16("ProductVersion\0"s + "2.4.0 17"),
       "problem: the version information's ProductVersion \"2.4.0 17\" is not four numbers "
       "A.B.C.D (--product-version)"},
      {"a ProductVersion other than the fixed one", Utf16("ProductVersion\0"s + "2.4.0.17"),
       Utf16("ProductVersion\0"s + "2.4.0.18"),
       "problem: the version information's ProductVersion 2.4.0.18 differs from the fixed "
       "product version 2.4.0.17 (--product-version)"},
      {"damaged version information", Utf16("VS_VERSION_INFO"), Utf16("VS_VERSION_INFX"),
       "problem: the version information is damaged: it does not begin with VS_VERSION_INFO"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image = built;
    // The pattern must be found, or the row would check an undamaged image.
    ASSERT_TRUE(Replace(image, row.from, row.to));
    WriteBytes(Path("damaged.exe"), image);
    const ProgramResult verify = Pack({"verify", Path("damaged.exe")});
    EXPECT_EQ(verify.exit_code, 1) << verify.out;
    EXPECT_NE(verify.out.find(row.problem + "\n"), std::string::npos) << verify.out;
    // Exactly one problem each, so each damage is shown to be reported on its own.
    EXPECT_NE(verify.out.find("1 problems found"), std::string::npos) << verify.out;
  }
}

}  // namespace
}  // namespace pack_testing::vendor_resources
