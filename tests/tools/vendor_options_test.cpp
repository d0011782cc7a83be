// The vendor's texts as embed and build check them, and the version information an installer
// gets from them and from its caption, tested directly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/pack_fixture.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/image/vendor_resources.h"

namespace setup_pack {
namespace {

std::string Repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The limit counts characters, not bytes: 255 two-byte characters (510 bytes) are taken, and a
// four-byte sequence outside the BMP counts as one character. A refused control character is named
// by its code point and its position, counted from 1: in "Vexilor\tSoftware" the tab follows seven
// letters, so it is character 8.
TEST(VendorOptionsTest, TextsAreCheckedByCharactersAndControlCharactersAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: taken
    bool posix_only = false;  // UTF-8 arguments; Windows reads them in its ANSI code page
  };
  const std::vector<Case> cases = {
      {"255 ASCII characters", std::string(255, 'a'), ""},
      {"256 ASCII characters", std::string(256, 'a'), "is 256 characters long; version "
                                                       "information takes at most 255"},
      {"255 two-byte characters", Repeated("\xC3\xA9", 255), "", true},
      {"255 characters, one outside the BMP", Repeated("a", 254) + "\xF0\x9F\x98\x80", "", true},
      {"256 two-byte characters", Repeated("\xC3\xA9", 256), "is 256 characters long", true},
      {"empty", "", ""},
      {"a tab", "Vexilor\tSoftware", "holds a control character (U+0009 as character 8)"},
      {"a line break", "Vexilor\n", "holds a control character (U+000A"},
      {"DEL", "Vexilor\x7F", "holds a control character (U+007F"},
      {"a C1 control", "Vexilor\xC2\x85", "holds a control character (U+0085", true},
      {"not UTF-8", "Vexilor\xC3", "is not valid text", true},
  };
  for (const Case& row : cases) {
    if (row.posix_only && testing_support::IsWindows()) continue;
    SCOPED_TRACE(row.name);
    VendorOptions options;
    options.company = row.text;
    // An empty text is taken too, and company still holds a value (an empty one), so a later step
    // can tell "given empty" from "not given".
    try {
      const VendorResources vendor = CheckVendorOptions(options);
      EXPECT_EQ(row.error, "") << "taken";
      ASSERT_TRUE(vendor.company.has_value());
    } catch (const ToolError& error) {
      // rfind with position 0 only matches at the start, so the message must begin with the
      // option's name, and it must also contain the row's fragment; a refusal of a row that
      // expects to be taken fails on the EXPECT_NE above.
      const std::string message = error.what();
      EXPECT_NE(row.error, "") << message;
      EXPECT_EQ(message.rfind("--company ", 0), 0u) << message;
      EXPECT_NE(message.find(row.error), std::string::npos) << message;
    }
  }
}

TEST(VendorOptionsTest, EachOptionIsNamedInItsError) {
  struct Case {
    const char* name;
    VendorOptions options;
    std::string error;
  };
  // Sets just the one field named by the member pointer and leaves every other option unset, so
  // each row's error can come only from that option.
  const auto with = [](std::optional<std::string> VendorOptions::*field, const std::string& value) {
    VendorOptions options;
    options.*field = value;
    return options;
  };
  const std::vector<Case> cases = {
      {"product", with(&VendorOptions::product, "a\tb"), "--product holds a control character"},
      {"description", with(&VendorOptions::description, std::string(300, 'd')),
       "--description is 300 characters long"},
      {"copyright", with(&VendorOptions::copyright, "(c)\r"), "--copyright holds a control"},
      {"product version", with(&VendorOptions::product_version, "2.4.x"),
       "--product-version takes up to four numbers of 0 to 65535 separated by dots (A.B.C.D), "
       "not \"2.4.x\""},
      {"product version too large", with(&VendorOptions::product_version, "1.65536"),
       "--product-version takes"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      // Returning at all means the option was taken; ADD_FAILURE records that and lets the loop go
      // on to the next row.
      CheckVendorOptions(row.options);
      ADD_FAILURE() << "taken";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
    }
  }
}

using Strings = std::vector<std::pair<std::u16string, std::u16string>>;

// Without a vendor product version, FileVersion is the tool's version and the product version is
// all zeros. FileDescription is "Setup " plus the caption, or just "Setup" when the caption is
// empty, and ProductName is the caption, left out when it is empty. Vector equality checks order,
// so each expected list is written alphabetically by key.
TEST(VendorOptionsTest, AnInstallerHasVersionInformationOfItsOwnWhereTheVendorGivesNone) {
  // The tool's version, passed as the fourth argument, becomes FileVersion in every row that gives
  // no product version.
  const FourPartVersion tool = {1, 0, 0, 0};
  VendorResources everything;
  everything.company = u"Vexilor Software";
  everything.product = u"Vexilor Components";
  everything.description = u"Vexilor Components 2.4 Setup";
  everything.copyright = u"\u00a9 2024 Vexilor Software";
  everything.product_version = FourPartVersion{2, 4, 0, 17};
  VendorResources company_only;
  company_only.company = u"Vexilor Software";
  // Given but empty, not unset: the case below shows such texts drop FileDescription and
  // ProductName altogether rather than falling back to the caption.
  VendorResources emptied;
  emptied.product = u"";
  emptied.description = u"";
  struct Case {
    const char* name;
    VendorResources vendor;
    std::u16string caption;
    FourPartVersion file_version;
    FourPartVersion product_version;
    Strings strings;
  };
  const std::vector<Case> cases = {
      {"no options", {}, u"Vexilor Components 2.4", tool, {0, 0, 0, 0},
       {{u"FileDescription", u"Setup Vexilor Components 2.4"},
        {u"FileVersion", u"1.0.0.0"},
        {u"OriginalFilename", u"Vexilor-Setup.exe"},
        {u"ProductName", u"Vexilor Components 2.4"}}},
      {"no options, no caption", {}, u"", tool, {0, 0, 0, 0},
       {{u"FileDescription", u"Setup"},
        {u"FileVersion", u"1.0.0.0"},
        {u"OriginalFilename", u"Vexilor-Setup.exe"}}},
      {"every option", everything, u"Vexilor Components 2.4", {2, 4, 0, 17}, {2, 4, 0, 17},
       {{u"CompanyName", u"Vexilor Software"},
        {u"FileDescription", u"Vexilor Components 2.4 Setup"},
        {u"FileVersion", u"2.4.0.17"},
        {u"LegalCopyright", u"\u00a9 2024 Vexilor Software"},
        {u"OriginalFilename", u"Vexilor-Setup.exe"},
        {u"ProductName", u"Vexilor Components"},
        {u"ProductVersion", u"2.4.0.17"}}},
      {"the company only", company_only, u"Quillon", tool, {0, 0, 0, 0},
       {{u"CompanyName", u"Vexilor Software"},
        {u"FileDescription", u"Setup Quillon"},
        {u"FileVersion", u"1.0.0.0"},
        {u"OriginalFilename", u"Vexilor-Setup.exe"},
        {u"ProductName", u"Quillon"}}},
      {"empty texts leave their strings out", emptied, u"Quillon", tool, {0, 0, 0, 0},
       {{u"FileVersion", u"1.0.0.0"}, {u"OriginalFilename", u"Vexilor-Setup.exe"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The third argument is the output's file name, which every row expects back as
    // OriginalFilename.
    const VersionInfo info = InstallerVersionInfo(row.vendor, row.caption, u"Vexilor-Setup.exe", tool);
    EXPECT_EQ(info.file_version, row.file_version);
    EXPECT_EQ(info.product_version, row.product_version);
    EXPECT_EQ(info.strings, row.strings);
  }
}

TEST(VendorOptionsTest, TheOriginalFilenameIsTheOutputsName) {
  struct Case {
    const char* name;
    std::string path;
    std::string file_name;
  };
  // Forward slashes are taken as separators on every platform; the backslash path is used only on
  // Windows.
  const std::vector<Case> cases = {
      {"bare name", "Setup.exe", "Setup.exe"},
      {"below folders", !testing_support::IsWindows() ? "out/dist/Vexilor-Setup.exe"
                                                : "out\\dist\\Vexilor-Setup.exe",
       "Vexilor-Setup.exe"},
      {"forward slashes", "out/Vexilor-Setup.exe", "Vexilor-Setup.exe"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NativeFileName(row.path), row.file_name);
  }
}

}  // namespace
}  // namespace setup_pack
