// The folder an elevated job fills below the temporary folder, taken out of the reach of the
// user's unelevated programs.
#include "host/elevation.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/files.h"
#include "host/win32/win32.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"

// After the door header: the lean Windows headers leave the security descriptor API out.
#include <aclapi.h>
#include <sddl.h>

namespace {

using testing_support::TempFolderTest;
using testing_support::WriteTextFile;

constexpr char kSystem[] = "S-1-5-18";
constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr ACCESS_MASK kFullControl = FILE_ALL_ACCESS;
constexpr ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

bool Elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
      elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return {};
  std::string result(text);
  LocalFree(text);
  return result;
}

std::string UserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<BYTE> buffer(512);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  CloseHandle(token);
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// What the item's access list says: whether it is protected from inheritance, and its allowing
// entries as (SID, access mask).
struct AccessList {
  bool is_protected = false;
  std::set<std::pair<std::string, ACCESS_MASK>> allowed;
};

AccessList AccessListOf(const std::string& path) {
  AccessList list;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the access list of " << path;
    return list;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    list.allowed.emplace(SidText(const_cast<DWORD*>(&allowed->SidStart)), allowed->Mask);
  }
  LocalFree(descriptor);
  return list;
}

// Whether the system keeps the access list a folder is given. Wine (8.0) does not: it turns the
// list into Unix permission bits, as far as they go, and reads back a list made up from those
// bits, never a protected one.
bool KeepsAccessLists(const std::string& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)(A;;FA;;;BA)",
                                                            SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryA(folder.c_str(), &attributes) != FALSE;
  LocalFree(descriptor);
  return made && AccessListOf(folder).is_protected;
}

using ProtectedFolderTest = TempFolderTest;

TEST_F(ProtectedFolderTest, AnElevatedJobsFolderAndWhatItHoldsAreClosedToOtherPrograms) {
  if (!Elevated()) GTEST_SKIP() << "this program runs unelevated: nothing is protected";
  if (!KeepsAccessLists(temp_.Sub("probe"))) {
    GTEST_SKIP() << "this system does not keep the access lists of folders (Wine)";
  }
  const std::string user = UserSid();
  struct Case {
    const char* name;
    bool exists_before;
  };
  const Case cases[] = {{"made new", false}, {"there before, with a file left in it", true}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp_.Sub("job" + std::to_string(row++) + "\\Quillon");
    std::vector<std::string> items = {folder};
    if (c.exists_before) {
      ASSERT_TRUE(host::CreateFolderWithParents(folder + "\\sub"));
      WriteTextFile(folder + "\\sub\\left.txt", "left by an earlier run");
      items.push_back(folder + "\\sub");
      items.push_back(folder + "\\sub\\left.txt");
    }

    host::ProtectFolderWhenElevated(folder);

    ASSERT_TRUE(host::FolderExists(folder));
    for (const std::string& item : items) {
      SCOPED_TRACE(item);
      const AccessList list = AccessListOf(item);
      EXPECT_TRUE(list.is_protected);
      EXPECT_EQ(list.allowed.count({kSystem, kFullControl}), 1u);
      EXPECT_EQ(list.allowed.count({user, kReadAndExecute}), 1u);
      EXPECT_EQ(list.allowed.count({kAdministrators, kFullControl}), 1u);
      EXPECT_EQ(list.allowed.size(), 3u) << "nobody else may do anything";
    }
  }
}

}  // namespace
