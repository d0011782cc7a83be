// The IDE lookup for real versions under their own keys: BDS versions below the company that
// registered each one, machine-wide and for one user, and Delphi beside them. Windows: the real
// registry (the Wine prefix's under Wine, in a session of the program's own, since the
// end-to-end suites register IDEs under these keys); POSIX: the in-process stand-in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/LibraryInstall.h"
#include "host/registry.h"
#include "tests/support/platform_support.h"

namespace host {
namespace {

using testing_support::kMachine;
using testing_support::kUser;
using testing_support::ScopedRegistryKey;

// Version keys whose company part differs from one version to another; KeyPath must return exactly
// the key for the version asked.
constexpr char kBds3[] = "SOFTWARE\\Borland\\BDS\\3.0";
constexpr char kBds5[] = "SOFTWARE\\Borland\\BDS\\5.0";
constexpr char kBds6[] = "SOFTWARE\\CodeGear\\BDS\\6.0";
constexpr char kBds7[] = "SOFTWARE\\CodeGear\\BDS\\7.0";
constexpr char kBds23[] = "SOFTWARE\\Embarcadero\\BDS\\23.0";
constexpr char kDelphi7[] = "SOFTWARE\\Borland\\Delphi\\7.0";

// One string value to write: root picks machine-wide or per-user, and subkey is empty for the
// version key itself.
struct KeyedRegistryString {
  RegistryRoot root;
  std::string key;
  std::string subkey;  // below the key
  std::string name;
  std::string text;
};

// Writes the values, each key once, and removes the keys again when it goes.
class RegisteredValues {
 public:
  // Values that share a root and a key are written through one ScopedRegistryKey instead of
  // opening a second one on the same path.
  explicit RegisteredValues(const std::vector<KeyedRegistryString>& values) {
    for (const KeyedRegistryString& value : values) {
      KeyFor(value).SetString(value.subkey, value.name, value.text);
    }
  }

 private:
  // Linear search by root and path; a key is added only when none matches. The returned reference
  // stays valid as keys_ grows, since each key lives behind its own unique_ptr.
  ScopedRegistryKey& KeyFor(const KeyedRegistryString& value) {
    for (const auto& key : keys_) {
      if (key.first == value.root && key.second->path() == value.key) return *key.second;
    }
    keys_.emplace_back(value.root, std::make_unique<ScopedRegistryKey>(value.root, value.key));
    return *keys_.back().second;
  }

  // Owns every key opened; all of them go when the object does.
  std::vector<std::pair<RegistryRoot, std::unique_ptr<ScopedRegistryKey>>> keys_;
};

TEST(IdeLookupTest, FindsEachVersionUnderItsCompanyMachineWideOrForOneUser) {
  struct Case {
    std::string name;
    std::string environment;
    int32_t version;
    std::vector<KeyedRegistryString> registry;
    std::string key_path;
    std::string root_folder;
    std::string package_output_folder;
    std::string version_text;
    std::string path_macro;
  };
  // The rows show that root folder and version come together from the machine's key when it holds
  // RootDir, and from the user's key otherwise. A key under the wrong company part is ignored,
  // kDelphi7 is read from the machine root alone, and the package output folder comes from the
  // user's Library subkey. Without that value it is the root folder plus \Lib, or plain Lib when
  // nothing is installed.
  const std::vector<Case> cases = {
      {"BDS 3 (Delphi 2005) under Borland, with Version although it is 3",
       "BDS",
       3,
       {{kMachine, kBds3, "", "RootDir", "C:\\Program Files\\Borland\\BDS\\3.0"},
        {kMachine, kBds3, "", "Version", "9.0"},
        {kMachine, kBds3, "", "SKU", "not read"}},
       kBds3,
       "C:\\Program Files\\Borland\\BDS\\3.0",
       "C:\\Program Files\\Borland\\BDS\\3.0\\Lib",
       "9.0",
       "$(BDS)"},
      {"BDS 5 (Delphi 2007) under Borland, with its package output folder",
       "BDS",
       5,
       {{kMachine, kBds5, "", "RootDir", "C:\\RAD5"},
        {kMachine, kBds5, "", "Version", "11.0"},
        {kUser, kBds5, "Library", "Package DPL Output", "$(BDSCOMMONDIR)\\Bpl"}},
       kBds5,
       "C:\\RAD5",
       "$(BDSCOMMONDIR)\\Bpl",
       "11.0",
       "$(BDS)"},
      {"BDS 6 (Delphi 2009) under CodeGear",
       "BDS",
       6,
       {{kMachine, kBds6, "", "RootDir", "C:\\CodeGear\\RAD Studio\\6.0"},
        {kMachine, kBds6, "", "Version", "12.0"}},
       kBds6,
       "C:\\CodeGear\\RAD Studio\\6.0",
       "C:\\CodeGear\\RAD Studio\\6.0\\Lib",
       "12.0",
       "$(BDS)"},
      {"BDS 7 (Delphi 2010) under CodeGear",
       "BDS",
       7,
       {{kMachine, kBds7, "", "RootDir", "C:\\RAD7"}},
       kBds7,
       "C:\\RAD7",
       "C:\\RAD7\\Lib",
       "",
       "$(BDS)"},
      {"BDS 23 (RAD Studio 12) under Embarcadero",
       "BDS",
       23,
       {{kMachine, kBds23, "", "RootDir", "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0"},
        {kMachine, kBds23, "", "Version", "29.0"}},
       kBds23,
       "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0",
       "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\Lib",
       "29.0",
       "$(BDS)"},
      {"BDS 23 installed for one user: root folder and version from the user's key",
       "BDS",
       23,
       {{kUser, kBds23, "", "RootDir", "C:\\Users\\me\\Studio\\23.0"},
        {kUser, kBds23, "", "Version", "29.0 for me"},
        {kMachine, kBds23, "", "Version", "not read"}},
       kBds23,
       "C:\\Users\\me\\Studio\\23.0",
       "C:\\Users\\me\\Studio\\23.0\\Lib",
       "29.0 for me",
       "$(BDS)"},
      {"BDS 23 in both roots: the machine's installation wins",
       "BDS",
       23,
       {{kMachine, kBds23, "", "RootDir", "C:\\Machine"},
        {kMachine, kBds23, "", "Version", "machine"},
        {kUser, kBds23, "", "RootDir", "C:\\User"},
        {kUser, kBds23, "", "Version", "user"}},
       kBds23,
       "C:\\Machine",
       "C:\\Machine\\Lib",
       "machine",
       "$(BDS)"},
      {"BDS 23 under another company's name is not it",
       "BDS",
       23,
       {{kMachine, "SOFTWARE\\Borland\\BDS\\23.0", "", "RootDir", "C:\\Wrong"},
        {kUser, "SOFTWARE\\CodeGear\\BDS\\23.0", "", "RootDir", "C:\\Wrong"}},
       kBds23,
       "",
       "Lib",
       "",
       "$(BDS)"},
      {"BDS 23 absent", "BDS", 23, {}, kBds23, "", "Lib", "", "$(BDS)"},
      {"Delphi 7 keeps its root folder in the machine's key alone",
       "Delphi",
       7,
       {{kUser, kDelphi7, "", "RootDir", "C:\\User"}, {kUser, kDelphi7, "", "Version", "user"}},
       kDelphi7,
       "",
       "Lib",
       "",
       "$(DELPHI)"},
      {"Delphi 7 beside them, as always",
       "Delphi",
       7,
       {{kMachine, kDelphi7, "", "RootDir", "C:\\Borland\\Delphi7"},
        {kMachine, kDelphi7, "", "Version", "7.0"}},
       kDelphi7,
       "C:\\Borland\\Delphi7",
       "C:\\Borland\\Delphi7\\Lib",
       "7.0",
       "$(DELPHI)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each row's keys are gone before the next row writes its own.
    const RegisteredValues registered(c.registry);
    // Created after the values are written, so the lookup sees them.
    const TComponentInstall install = TComponentInstall::Create(c.environment, c.version);
    EXPECT_EQ(install.KeyPath(), c.key_path);
    EXPECT_EQ(install.RootFolder(), c.root_folder);
    // Installed is true exactly when a root folder was found, so the rows with no values or with
    // values under the wrong key report not installed.
    EXPECT_EQ(install.Installed(), !c.root_folder.empty());
    EXPECT_EQ(install.PackageOutputFolder(), c.package_output_folder);
    EXPECT_EQ(install.VersionText(), c.version_text);
    EXPECT_EQ(install.PathMacro(), c.path_macro);
    // Both IsDelphi and PathMacro follow the environment name: $(DELPHI) for kDelphi7, $(BDS) for
    // every BDS version shown.
    EXPECT_EQ(install.IsDelphi(), c.environment == "Delphi");
    EXPECT_EQ(install.EnvironmentName(), c.environment);
    EXPECT_EQ(install.VersionNumber(), c.version);
  }
}

}  // namespace
}  // namespace host
