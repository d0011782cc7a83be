// The registry stand-in and the reading of one value as text, natively.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/LibraryInstall.h"
#include "host/posix/registry_posix.h"
#include "tests/support/platform_support.h"

namespace host {
namespace {

using testing_support::kMachine;
using testing_support::kUser;

// A value stored as Windows stores a string: its characters and the closing NUL.
std::string StoredString(const std::string& text) { return text + std::string(1, '\0'); }

// Every test starts and ends with an empty fake registry, so keys and values set by one test never
// reach the next, and nothing is left behind for later suites in the same program.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_registry::Clear(); }
  void TearDown() override { fake_registry::Clear(); }
};

TEST_F(RegistryTest, OpensKeysLikeTheRegistryDoes) {
  // Setting a value creates the key "SOFTWARE\Vendor\Tool\1.0" under the machine root. The cases
  // below expect its ancestors to open as well, though none of them was created on its own.
  fake_registry::SetValue(kMachine, "SOFTWARE\\Vendor\\Tool\\1.0", "RootDir", StoredString("x"));
  fake_registry::CreateKey(kUser, "Software\\Empty");
  // With this key present, "SOFTWARE\Vendor" must still be found as a parent of
  // "SOFTWARE\Vendor\Tool\1.0", even though the key name that directly follows it in sorted order
  // does not begin with "SOFTWARE\Vendor\".
  fake_registry::CreateKey(kMachine, "SOFTWARE\\Vendor!");  // sorts between a key and its children
  struct Case {
    const char* name;
    RegistryRoot root;
    const char* path;
    bool opens;
  };
  // Lookup ignores case. A path opens when it names a key or any ancestor of one, and the empty
  // path opens the root itself. Matching goes by whole path components: "SOFTWARE\Vend" is a
  // prefix of "SOFTWARE\Vendor" but names no key.
  const Case cases[] = {
      {"exact path", kMachine, "SOFTWARE\\Vendor\\Tool\\1.0", true},
      {"other case", kMachine, "software\\VENDOR\\tool\\1.0", true},
      {"parent of a created key", kMachine, "SOFTWARE\\Vendor", true},
      {"grandparent of a created key", kMachine, "SOFTWARE", true},
      {"key created without values", kUser, "Software\\Empty", true},
      {"the root itself", kUser, "", true},
      {"a name that only begins like a key", kMachine, "SOFTWARE\\Vend", false},
      {"a child that was never created", kMachine, "SOFTWARE\\Vendor\\Tool\\1.0\\Library", false},
      {"same path under the other root", kUser, "SOFTWARE\\Vendor\\Tool\\1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether the key opens is checked; the opened key is dropped at once.
    EXPECT_EQ(RegistryKey::OpenForReading(c.root, c.path).has_value(), c.opens);
  }
}

// QueryValueBytes returns the stored bytes unchanged up to kRegistryValueBufferSize. A value one
// byte longer gives nullopt, not a truncated copy.
TEST_F(RegistryTest, QueriesRawBytesUpToTheBufferSize) {
  const std::string key = "SOFTWARE\\Vendor\\Tool\\1.0";
  const std::string fits(kRegistryValueBufferSize, 'f');
  const std::string too_large(kRegistryValueBufferSize + 1, 'g');
  // The length 4 is passed explicitly because building the string from the literal alone would
  // stop at its first NUL.
  const std::string with_nuls("a\0b\0", 4);
  fake_registry::SetValue(kMachine, key, "Fits", fits);
  fake_registry::SetValue(kMachine, key, "TooLarge", too_large);
  fake_registry::SetValue(kMachine, key, "WithNuls", with_nuls);
  // An empty value name stores the key's unnamed value, which is read back with "".
  fake_registry::SetValue(kMachine, key, "", StoredString("default"));
  struct Case {
    const char* name;
    const char* value_name;
    // nullopt stands for a query that finds nothing or a value that does not fit the buffer.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"exactly the buffer size", "Fits", fits},
      {"one byte more than the buffer", "TooLarge", std::nullopt},
      {"NUL bytes kept", "WithNuls", with_nuls},
      {"value name in other case", "withnuls", with_nuls},
      {"the unnamed value", "", StoredString("default")},
      {"missing value", "Absent", std::nullopt},
  };
  // The key is opened once and queried for every case, so the cases also show that one open key
  // serves repeated queries.
  const std::optional<RegistryKey> opened = RegistryKey::OpenForReading(kMachine, key);
  ASSERT_TRUE(opened.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opened->QueryValueBytes(c.value_name), c.bytes);
  }
}

// A parent that exists only as an ancestor opens without its child's values: "RootDir" lives on
// "SOFTWARE\Vendor\Tool", not on "SOFTWARE\Vendor".
TEST_F(RegistryTest, ParentKeyHoldsNoValuesOfItsChildren) {
  fake_registry::SetValue(kMachine, "SOFTWARE\\Vendor\\Tool", "RootDir", StoredString("x"));
  const std::optional<RegistryKey> parent =
      RegistryKey::OpenForReading(kMachine, "SOFTWARE\\Vendor");
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(parent->QueryValueBytes("RootDir"), std::nullopt);
}

TEST_F(RegistryTest, ResolveKeyTakesBackslashKeysRelativeToTheKeyPath) {
  const TComponentInstall install = TComponentInstall::Create("Delphi", 7);
  struct Case {
    const char* name;
    const char* key;
    const char* resolved;
  };
  // A key beginning with a backslash is appended as it is to the install's key path, which is
  // "SOFTWARE\Borland\Delphi\7.0" for Create("Delphi", 7). A lone "\" therefore leaves a trailing
  // backslash. Any other key, the empty one included, comes back unchanged.
  const Case cases[] = {
      {"relative key", "\\Library", "SOFTWARE\\Borland\\Delphi\\7.0\\Library"},
      {"a lone backslash", "\\", "SOFTWARE\\Borland\\Delphi\\7.0\\"},
      {"absolute key", "SOFTWARE\\Other", "SOFTWARE\\Other"},
      {"empty key", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install.ResolveKey(c.key), c.resolved);
  }
}

// ReadRegistryString cuts the value's bytes at the first NUL, or takes all of them if there is
// none. Whatever the value's type, a value longer than the buffer reads as empty rather than cut.
TEST_F(RegistryTest, ReadRegistryStringTakesBytesUpToTheFirstNulOrTheCount) {
  const std::string key = "SOFTWARE\\Borland\\Delphi\\7.0";
  // longest is kRegistryValueBufferSize bytes, the 4097 of the case names. longest.substr(1) plus
  // its NUL is exactly 4097 bytes and reads back as 4096 characters. longest plus its NUL is 4098
  // bytes, one over, so it reads as "".
  const std::string longest(kRegistryValueBufferSize, 'L');
  struct Case {
    const char* name;
    std::string stored;       // raw bytes
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"string with its closing NUL", StoredString("C:\\IDE"), "C:\\IDE"},
      {"bytes without a NUL end at the count", "C:\\IDE", "C:\\IDE"},
      {"a NUL in the middle cuts", std::string("C:\\A\0C:\\B\0", 10), "C:\\A"},
      {"expandable text stays unexpanded", StoredString("%ProgramFiles%\\IDE"),
       "%ProgramFiles%\\IDE"},
      {"a DWORD reads as its bytes", std::string("AB\0\0", 4), "AB"},
      {"a leading NUL gives empty", std::string("\0abc", 4), ""},
      {"no bytes give empty", "", ""},
      {"4097 bytes without a NUL", longest, longest},
      {"4096 characters and the NUL", StoredString(longest.substr(1)), longest.substr(1)},
      {"4097 characters and the NUL is too large", StoredString(longest), ""},
  };
  // Every case writes the same key and value name, so each reading sees only the bytes of its own
  // case.
  const TComponentInstall install = TComponentInstall::Create("Delphi", 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_registry::SetValue(kMachine, key, "Value", c.stored);
    EXPECT_EQ(install.ReadRegistryString(kMachine, key, "Value"), c.expected);
  }
}

// A missing key, a missing value and a value under the other root all read as "", which cannot be
// told apart from an empty stored string.
TEST_F(RegistryTest, ReadRegistryStringGivesEmptyWhereNothingIsFound) {
  fake_registry::SetValue(kMachine, "SOFTWARE\\Borland\\Delphi\\7.0", "RootDir", StoredString("M"));
  // The value sits in a child key under the user root. The "relative key" case reaches it through
  // "\Library", so ResolveKey and the chosen root work together.
  fake_registry::SetValue(kUser, "SOFTWARE\\Borland\\Delphi\\7.0\\Library", "Package DPL Output",
                          StoredString("U"));
  const TComponentInstall install = TComponentInstall::Create("Delphi", 7);
  struct Case {
    const char* name;
    RegistryRoot root;
    const char* key;
    const char* value_name;
    const char* expected;
  };
  const Case cases[] = {
      {"machine value", kMachine, "SOFTWARE\\Borland\\Delphi\\7.0", "RootDir", "M"},
      {"names in other case", kMachine, "software\\borland\\DELPHI\\7.0", "rootdir", "M"},
      {"relative key", kUser, "\\Library", "Package DPL Output", "U"},
      {"missing value", kMachine, "SOFTWARE\\Borland\\Delphi\\7.0", "Version", ""},
      {"missing key", kMachine, "SOFTWARE\\Borland\\Delphi\\8.0", "RootDir", ""},
      {"value of the other root", kUser, "SOFTWARE\\Borland\\Delphi\\7.0", "RootDir", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install.ReadRegistryString(c.root, c.key, c.value_name), c.expected);
  }
}

}  // namespace
}  // namespace host
