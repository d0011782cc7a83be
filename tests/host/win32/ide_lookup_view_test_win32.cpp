// The lookup of a BDS version reads HKEY_LOCAL_MACHINE in the 32-bit view only: an installation
// registered in the 64-bit view alone is not found there, and the user's key is read next.
#include <string>

#include <gtest/gtest.h>

#include "host/LibraryInstall.h"
#include "tests/support/platform_support.h"

namespace host {
namespace {

using testing_support::kMachine;
using testing_support::kUser;
using testing_support::RegistryView;
using testing_support::ScopedRegistryKey;

constexpr char kBds23Key[] = "SOFTWARE\\Embarcadero\\BDS\\23.0";

TEST(IdeLookupViewTest, TheMachinesSixtyFourBitViewIsNotRead) {
  struct Case {
    const char* name;
    bool per_user;  // the user's key holds a root folder as well
    const char* root_folder;
  };
  const Case cases[] = {
      {"64-bit view alone: not installed", false, ""},
      {"64-bit view and the user's key: the user's installation", true, "C:\\User"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRegistryKey machine64(kMachine, kBds23Key, RegistryView::kSixtyFourBit);
    machine64.SetString("", "RootDir", "C:\\SixtyFour");
    machine64.SetString("", "Version", "64");
    ScopedRegistryKey user(kUser, kBds23Key);
    if (c.per_user) user.SetString("", "RootDir", "C:\\User");
    const TComponentInstall install = TComponentInstall::Create("BDS", 23);
    EXPECT_EQ(install.RootFolder(), c.root_folder);
    EXPECT_EQ(install.VersionText(), "");
  }
}

}  // namespace
}  // namespace host
