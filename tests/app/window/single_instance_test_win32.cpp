// The one-installer lock against locks that exist already: another installer of this user holds
// it, or an elevated installer holds it under an access list that keeps this program out.
#include <string>

#include <gtest/gtest.h>

#include "app/window/single_instance_win32.h"

// After the door header: the lean Windows headers leave the security descriptor API out.
#include <sddl.h>

namespace {

// A lock name of this test process's own, so that no installer running meanwhile meets it.
std::string LockName(int row) {
  return "Local\\Setup.Test." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(row);
}

// Creates the lock `name` as another installer would, with the access list `sddl` (the default
// one when empty). The handle stays open for the rest of the test program's run.
bool HoldLockAs(const std::string& name, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (sddl[0] != '\0' && !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                             sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE lock = CreateMutexA(descriptor ? &attributes : nullptr, FALSE, name.c_str());
  LocalFree(descriptor);
  return lock != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

TEST(InstallerLockTest, ALockThatExistsIsAnotherInstallersEvenWhenItMayNotBeOpened) {
  struct Case {
    const char* name;
    const char* held_with;  // the access list of a lock held before; null: none held
    bool acquired;
  };
  const Case cases[] = {
      {"no other installer", nullptr, true},
      {"another installer of the same user", "", false},
      // What an unelevated start meets when an elevated installer made the lock: the default
      // access list of an elevated process admits only administrators and the system. An empty
      // list admits nobody, which is the same to this program.
      {"an elevated installer, whose lock this program may not open", "D:P", false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = LockName(row++);
    if (c.held_with) {
      ASSERT_TRUE(HoldLockAs(name, c.held_with));
    }
    EXPECT_EQ(app::AcquireLockNamed(host::win32::Widen(name).data()), c.acquired);
  }
}

}  // namespace
