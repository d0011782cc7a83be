// A vendor's installer under Wine, read as Windows reads it: its version information through
// GetFileVersionInfoW and VerQueryValueW (every string, the fixed versions, the translation), its
// icon through ExtractIconExW and the resource functions (the vendor's images, each drawn in its
// own colour), its checksum through the image helper; and it still installs, signed or not.
//   vendor_e2e_tests --setup=Setup.exe --pack=setup-pack.exe --child=fake_setup.exe
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window/installer_form_controls.h"
#include "app/window/resources/resource_ids.h"
#include "host/unicode_text.h"
#include "tests/e2e/driver_support.h"
#include "tests/e2e/package_fixture.h"
#include "tests/e2e/suite_start.h"
#include "tests/e2e/unix_command.h"
#include "tests/support/icon_fixture.h"
#include "tests/support/temp_folder.h"

// After the door header: the lean Windows headers leave these out.
#include <imagehlp.h>
#include <shellapi.h>
#include <winver.h>

namespace e2e {
namespace {

// Opening of the report box's text; the box separates lines with "\r", so Install appends the
// folder and "\r\rQuillon setup will start now".
constexpr char kUnpackedTo[] = "All files are unpacked to:\r";

// A failed conversion yields an empty path rather than an error, so the Windows call it feeds
// fails in turn; each UTF-16 unit becomes one wchar_t.
std::wstring WidePath(const std::string& text) {
  const std::u16string units = host::NativeToUtf16(text).value_or(std::u16string());
  return std::wstring(units.begin(), units.end());
}

// The vendor's options, every one given.
std::string VendorOptions(const std::string& icon) {
  return "--icon " + Quote(icon) +
         " --company \"Vexilor Software\" --product \"Vexilor Components\""
         " --product-version 2.4.0.17 --description \"Vexilor Components 2.4 Setup\""
         " --copyright \"Copyright 2024 Vexilor Software\"";
}

// The version information of a file as Windows reads it.
class FileVersion {
 public:
  // A size of 0 means the file has no readable version resource and leaves data_ empty. A failed
  // second read clears the buffer, so read() is false and every query below returns nothing rather
  // than looking at partial data.
  explicit FileVersion(const std::string& path) {
    const std::wstring wide = WidePath(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, data_.data())) data_.clear();
  }
  bool read() const { return !data_.empty(); }

  // The root path "\\" yields the fixed block; a block shorter than VS_FIXEDFILEINFO counts as
  // absent, so callers may read every field of a non-null result.
  const VS_FIXEDFILEINFO* Fixed() const {
    void* value = nullptr;
    UINT length = 0;
    if (!read() || !VerQueryValueW(data_.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // The table's language and code page, as the translation names them.
  std::optional<std::pair<WORD, WORD>> Translation() const {
    void* value = nullptr;
    UINT length = 0;
    // Fewer than 4 bytes is less than one language/code-page pair; only the first pair is
    // returned.
    if (!read() ||
        !VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < 4) {
      return std::nullopt;
    }
    const WORD* words = static_cast<const WORD*>(value);
    return std::make_pair(words[0], words[1]);
  }

  std::optional<std::wstring> String(const std::wstring& key) const {
    void* value = nullptr;
    UINT length = 0;
    // Only the table for language 0x0409 and code page 0x04B0 (1200) is searched, the pair the
    // vendor test expects from Translation(); strings kept under any other table read as absent.
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + key;
    if (!read() || !VerQueryValueW(data_.data(), path.c_str(), &value, &length)) {
      return std::nullopt;
    }
    const auto* text = static_cast<const wchar_t*>(value);
    // wcsnlen stops at the reported length, so a value without a terminator is not read past its
    // end.
    return std::wstring(text, wcsnlen(text, length));
  }

 private:
  // The whole version resource as GetFileVersionInfoW filled it; empty when reading failed.
  mutable std::vector<uint8_t> data_;
};

// An icon's size and the colour at its middle (0xRRGGBB), as Windows draws it.
struct IconLook {
  int size = 0;
  uint32_t colour = 0;
};

// Non-square pictures and pictures without width give nothing. The sample is the centre pixel,
// (16, 16) for a 32x32 icon, so a one-colour test image reads as its colour.
std::optional<IconLook> Look(HICON icon) {
  const Picture picture = IconPicture(icon);
  if (picture.width == 0 || picture.width != picture.height) return std::nullopt;
  const COLORREF colour = picture.At(picture.width / 2, picture.height / 2);
  return IconLook{picture.width, uint32_t{GetRValue(colour)} << 16 |
                                     uint32_t{GetGValue(colour)} << 8 | GetBValue(colour)};
}

// A program file's resources, read without running it.
class ResourceFile {
 public:
  // Loaded as a data file and image resource, the program's code is not run; module_ stays null
  // when loading fails, which callers check through get().
  explicit ResourceFile(const std::string& path)
      : module_(LoadLibraryExW(WidePath(path).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceFile() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module twice.
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;
  HMODULE get() const { return module_; }

  // The data of a resource, or nothing.
  std::vector<uint8_t> Data(const wchar_t* type, int id) const {
    HRSRC found = module_ ? FindResourceW(module_, MAKEINTRESOURCEW(id), type) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) return {};
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// read is false when CheckSumMappedFile found no image headers; the other fields are then not
// meaningful.
struct ImageFacts {
  bool read = false;
  DWORD stored_checksum = 0;
  DWORD computed_checksum = 0;
  DWORD signature_size = 0;
};

// The bytes are copied into a writable buffer because CheckSumMappedFile takes a non-const base.
// signature_size is the security directory's size, which stays 0 until a signature is appended.
ImageFacts ReadImageFacts(const std::string& path) {
  ImageFacts facts;
  const std::string bytes = ReadFileBytes(path);
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  const IMAGE_NT_HEADERS* headers = CheckSumMappedFile(
      copy.data(), static_cast<DWORD>(copy.size()), &facts.stored_checksum,
      &facts.computed_checksum);
  if (headers) {
    facts.read = true;
    facts.signature_size =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size;
  }
  return facts;
}

// The version setup-pack reports, as four numbers ("1.0.0" -> "1.0.0.0").
std::string ToolVersion() {
  std::string output;
  RunProgram(Quote(Paths().pack_tool) + " --version", output);
  std::string version = output.substr(output.find(' ') + 1);
  version.erase(version.find_last_not_of("\r\n") + 1);
  while (std::count(version.begin(), version.end(), '.') < 3) version += ".0";
  return version;
}

// Each test gets its own temporary root holding tree (the package source), run (built installers),
// tmp (the installer's TMP and TEMP) and vendor.ico.
class VendorInstallerTest : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    tree_ = root_ + "\\tree";
    run_ = root_ + "\\run";
    tmp_ = root_ + "\\tmp";
    // tree is left to WriteTree.
    for (const std::string* folder : {&run_, &tmp_}) CreateDirectoryA(folder->c_str(), nullptr);
    icon_ = root_ + "\\vendor.ico";
    // The vendor's images are 16, 32, 48 and 256 pixels wide, each in its own colour, as the icon
    // test's colours map lists them.
    const std::vector<uint8_t> icon = testing_support::IconFileOf(testing_support::VendorIconImages());
    ASSERT_TRUE(WriteFileBytes(icon_, std::string(icon.begin(), icon.end())));
    // The package's Setup.exe is the fake child, so running the package's setup lets ChildSignals
    // see it start; readme.txt's content is what Install later reads back from the unpacked
    // folder.
    WriteTree(tree_,
              {Folder("P"), File("P\\readme.txt", "Vexilor\r\n", DosDateTime(2024, 3, 4, 5, 6, 8)),
               File("P\\Setup.exe", ReadFileBytes(Paths().fake_setup),
                    DosDateTime(2024, 3, 4, 5, 6, 8))});
  }

  // setup-pack build of the application tree with `options` into run\<name>.
  std::string Build(const std::string& options, const std::string& name) {
    // RunPackTool returns failure text, empty on success. An empty path is returned on failure, so
    // tests stop with ASSERT_FALSE(installer.empty()) before using it.
    const std::string installer = run_ + "\\" + name;
    const std::string failure =
        RunPackTool("build --job application --caption \"Vexilor Components 2.4\" " + options +
                    " " + Quote(Paths().setup_template) + " " + Quote(tree_) + " " +
                    Quote(installer));
    EXPECT_EQ(failure, "");
    return failure.empty() ? installer : std::string();
  }

  // Runs the installer to its end as a user would: OK, the report, OK; the package's setup
  // starts and the installer ends.
  void Install(const std::string& installer) {
    // The child's signalling environment lets WaitStarted see the package's setup start.
    const ChildSignals child(root_, false);
    std::map<std::string, std::string> environment = child.Environment();
    // With TMP and TEMP both set to tmp_, unpacking lands in tmp_\Quillon, the folder the box text
    // and the readme check expect.
    environment["TMP"] = environment["TEMP"] = tmp_;
    InstallerRun run(installer, environment);
    ASSERT_TRUE(run.started());
    ASSERT_NE(run.WaitForForm(), nullptr);
    // OK is clicked only once enabled; a click on a disabled button would do nothing.
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(run.Control(app::kOkButtonId)) != FALSE; },
                        run.process()));
    ASSERT_TRUE(run.Click(run.Control(app::kOkButtonId)));
    const std::optional<SeenMessageBox> box = run.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    const std::string quillon = tmp_ + "\\Quillon";
    EXPECT_EQ(box->text, kUnpackedTo + quillon + "\r\rQuillon setup will start now");
    EXPECT_EQ(ReadFileBytes(quillon + "\\readme.txt"), "Vexilor\r\n");
    ASSERT_TRUE(run.Click(GetDlgItem(box->handle, IDOK)));
    EXPECT_TRUE(child.WaitStarted());
    // The installer must end with exit code 0 after the setup starts.
    EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
  }

  std::string root_, tree_, run_, tmp_, icon_;
};

TEST_F(VendorInstallerTest, WindowsReadsEveryStringAndTheFixedVersions) {
  const std::string installer = Build(VendorOptions(icon_), "Vexilor-Setup.exe");
  ASSERT_FALSE(installer.empty());
  const FileVersion version(installer);
  ASSERT_TRUE(version.read()) << GetLastError();
  const VS_FIXEDFILEINFO* fixed = version.Fixed();
  ASSERT_NE(fixed, nullptr);
  // The fixed block's well-known signature, proving the block is not garbage.
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020004u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020004u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(version.Translation(), std::make_optional(std::make_pair(WORD{0x0409}, WORD{1200})));
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"Vexilor Software"},
      {L"ProductName", L"Vexilor Components"},
      {L"ProductVersion", L"2.4.0.17"},
      {L"FileVersion", L"2.4.0.17"},
      {L"FileDescription", L"Vexilor Components 2.4 Setup"},
      {L"LegalCopyright", L"Copyright 2024 Vexilor Software"},
      {L"OriginalFilename", L"Vexilor-Setup.exe"},
  };
  for (const auto& [key, value] : strings) {
    // Keys are ASCII, so each wide character converts one to one for the trace.
    SCOPED_TRACE(std::string(key, key + wcslen(key)));
    EXPECT_EQ(version.String(key), std::optional<std::wstring>(value));
  }
  // The checksum the tool gives is the one Windows computes.
  const ImageFacts facts = ReadImageFacts(installer);
  ASSERT_TRUE(facts.read);
  // A stored checksum of 0 would differ from the computed one, so the tool must write it.
  EXPECT_EQ(facts.stored_checksum, facts.computed_checksum);
}

// Without options the tool fills in only a description, a product name, a file version from its
// own version and the file name; the product version fields stay zero.
TEST_F(VendorInstallerTest, WithoutOptionsTheInstallerHasVersionInformationOfItsOwn) {
  const std::string installer = Build("", "Setup.exe");
  ASSERT_FALSE(installer.empty());
  const FileVersion version(installer);
  ASSERT_TRUE(version.read());
  const std::string tool = ToolVersion();
  const std::pair<const wchar_t*, std::optional<std::wstring>> strings[] = {
      {L"FileDescription", std::wstring(L"Setup Vexilor Components 2.4")},
      {L"ProductName", std::wstring(L"Vexilor Components 2.4")},
      {L"FileVersion", WidePath(tool)},
      {L"OriginalFilename", std::wstring(L"Setup.exe")},
      {L"CompanyName", std::nullopt},
      {L"ProductVersion", std::nullopt},
      {L"LegalCopyright", std::nullopt},
  };
  for (const auto& [key, value] : strings) {
    SCOPED_TRACE(std::string(key, key + wcslen(key)));
    EXPECT_EQ(version.String(key), value);
  }
  const VS_FIXEDFILEINFO* fixed = version.Fixed();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwProductVersionMS, 0u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  // The tool's version is never all zeros, unlike the product version.
  EXPECT_NE(fixed->dwFileVersionMS | fixed->dwFileVersionLS, 0u);
}

TEST_F(VendorInstallerTest, WindowsShowsTheVendorsIconImageForImage) {
  const std::string installer = Build(VendorOptions(icon_), "Vexilor-Setup.exe");
  ASSERT_FALSE(installer.empty());
  const std::wstring wide = WidePath(installer);
  // One icon, whose large and small forms are the vendor's 32x32 and 16x16 images.
  EXPECT_EQ(ExtractIconExW(wide.c_str(), -1, nullptr, nullptr, 0), 1u);
  // Asked for both forms in one call, Wine makes the small one from the large image; asked for
  // each on its own, it picks the image of each size, as Windows does either way.
  HICON large_icon = nullptr;
  HICON small_icon = nullptr;
  ASSERT_EQ(ExtractIconExW(wide.c_str(), 0, &large_icon, nullptr, 1), 1u);
  ASSERT_EQ(ExtractIconExW(wide.c_str(), 0, nullptr, &small_icon, 1), 1u);
  const std::optional<IconLook> large_look = Look(large_icon);
  const std::optional<IconLook> small_look = Look(small_icon);
  DestroyIcon(large_icon);
  DestroyIcon(small_icon);
  ASSERT_TRUE(large_look && small_look);
  // Each form must match the size the system uses for it, not only some size in the file.
  EXPECT_EQ(large_look->size, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(small_look->size, GetSystemMetrics(SM_CXSMICON));
  // at() throws for a size missing from the map, which fails the test rather than passing
  // silently.
  const std::map<int, uint32_t> colours = {{16, 0xFF0000}, {32, 0x00FF00}, {48, 0x0000FF},
                                           {256, 0xFFFF00}};
  EXPECT_EQ(large_look->colour, colours.at(large_look->size));
  EXPECT_EQ(small_look->colour, colours.at(small_look->size));

  // The group the window loads (IDI_SETUP) holds the vendor's four images, and each size comes
  // out in its own colour, the PNG-compressed 256x256 one included.
  const ResourceFile file(installer);
  ASSERT_NE(file.get(), nullptr);
  const std::vector<uint8_t> group = file.Data(MAKEINTRESOURCEW(14), IDI_SETUP);  // RT_GROUP_ICON
  // The group header is three little-endian WORDs (reserved, type, count); bytes 4 and 5 hold the
  // image count.
  ASSERT_GE(group.size(), 6u);
  EXPECT_EQ(group[4] | group[5] << 8, 4);
  for (const auto& [size, colour] : colours) {
    SCOPED_TRACE(size);
    // Asking for an exact size makes Windows pick the group's image of that size, so each of the
    // four colours must appear.
    HICON icon = static_cast<HICON>(LoadImageW(file.get(), MAKEINTRESOURCEW(IDI_SETUP), IMAGE_ICON,
                                               size, size, LR_DEFAULTCOLOR));
    const std::optional<IconLook> look = Look(icon);
    // The icon is destroyed before the asserts, so a failing size leaves no handle behind.
    if (icon) DestroyIcon(icon);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->size, size);
    EXPECT_EQ(look->colour, colour);
  }

  // Without --icon the installer keeps the template's icon.
  const std::string plain = Build("", "Setup.exe");
  ASSERT_FALSE(plain.empty());
  HICON ours = nullptr;
  HICON kept = nullptr;
  // The template's own large icon is the reference; the plain installer must show the same colour.
  ASSERT_EQ(ExtractIconExW(WidePath(Paths().setup_template).c_str(), 0, &ours, nullptr, 1), 1u);
  ASSERT_EQ(ExtractIconExW(WidePath(plain).c_str(), 0, &kept, nullptr, 1), 1u);
  const std::optional<IconLook> ours_look = Look(ours);
  const std::optional<IconLook> kept_look = Look(kept);
  DestroyIcon(ours);
  DestroyIcon(kept);
  ASSERT_TRUE(ours_look && kept_look);
  EXPECT_EQ(kept_look->colour, ours_look->colour);
  // The check would be meaningless if the template's icon happened to share the vendor's 32x32
  // colour.
  EXPECT_NE(kept_look->colour, colours.at(32));
}

// The window shows the program's icon (window_ui_tests), the group checked above.
TEST_F(VendorInstallerTest, TheVendorsInstallerInstalls) {
  const std::string installer = Build(VendorOptions(icon_), "Vexilor-Setup.exe");
  ASSERT_FALSE(installer.empty());
  ASSERT_NO_FATAL_FAILURE(Install(installer));
}

TEST_F(VendorInstallerTest, ASignedVendorsInstallerStillInstalls) {
  const std::string built = Build(VendorOptions(icon_), "Vexilor-Setup.exe");
  ASSERT_FALSE(built.empty());
  // Named so that its message boxes are titled "Setup".
  const std::string signed_installer = run_ + "\\Setup.signed.exe";
  const std::string folder = UnixPath(root_);
  ASSERT_FALSE(folder.empty());
  // Exit status 127 when either tool is missing, the status a shell gives for an unknown command.
  // Otherwise a throwaway self-signed certificate signs the installer, and the signature is
  // verified against that same certificate before the test relies on it.
  const std::optional<int> signing = RunUnixShell(
      "command -v openssl >/dev/null && command -v osslsigncode >/dev/null || exit 127\n"
      "cd " + ShellQuote(folder) + " &&\n"
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Setup test signer' "
      "-keyout key.pem -out cert.pem 2>/dev/null &&\n"
      "osslsigncode sign -certs cert.pem -key key.pem -n 'Vexilor Components' -in " +
      ShellQuote(UnixPath(built)) + " -out " + ShellQuote(UnixPath(signed_installer)) +
      " >/dev/null &&\n"
      "osslsigncode verify -CAfile cert.pem -in " + ShellQuote(UnixPath(signed_installer)) +
      " >/dev/null");
  // Missing tools skip the test rather than fail it; any other non-zero status fails it.
  if (signing == 127) GTEST_SKIP() << "openssl or osslsigncode is not installed";
  ASSERT_EQ(signing, std::optional<int>(0));
  const ImageFacts facts = ReadImageFacts(signed_installer);
  ASSERT_TRUE(facts.read);
  // A non-empty security directory shows the signature is really in the image.
  EXPECT_GT(facts.signature_size, 0u);
  const FileVersion version(signed_installer);
  // Signing must leave the version resource readable.
  EXPECT_EQ(version.String(L"CompanyName"), std::optional<std::wstring>(L"Vexilor Software"));
  // The signed file must still unpack and start the package's setup.
  ASSERT_NO_FATAL_FAILURE(Install(signed_installer));
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  // No further path options; a returned status means the suite must not run here.
  const std::optional<int> cannot_run = e2e::StartSuite(argc, argv, "vendor_e2e_tests");
  if (cannot_run) return *cannot_run;
  return RUN_ALL_TESTS();
}
