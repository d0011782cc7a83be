// What tests need of the platform beside the code under test, read or set through the platform's
// own calls rather than through the layer under test: what a file really carries read back, links
// made, the current folder, the temporary-folder variables and the time zone steered, registry
// values where the installer reads them, and a gate that holds a child process until the test
// releases it. One implementation file per platform.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/registry.h"
#include "tests/support/test_data.h"

namespace testing_support {

// The two registry roots, by the short names the registry tests' tables use.
constexpr host::RegistryRoot kMachine = host::RegistryRoot::kLocalMachine;
constexpr host::RegistryRoot kUser = host::RegistryRoot::kCurrentUser;
// 32 or 64: part of every key the registry tests write, so that the runs of the two Windows
// builds never share one.
constexpr int32_t kBuildBits = static_cast<int32_t>(sizeof(void*) * 8);
// The key of an IDE's version, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER alike.
inline std::string BorlandKey(const std::string& environment, int32_t version) {
  return "SOFTWARE\\Borland\\" + environment + "\\" + std::to_string(version) + ".0";
}

// The file's last-write time as a local DOS date-time, converted with the time-zone offset in
// force now: the rule the installer writes by (Windows: FileTimeToLocalFileTime, then
// FileTimeToDosDateTime). None when it cannot be read or lies outside the DOS era.
std::optional<uint32_t> LastWriteLocalDosTime(const std::string& path);

// True when the file carries the read-only attribute (POSIX: no write permission for the owner).
bool IsReadOnly(const std::string& path);

// Points the variables the user's temporary folder comes from (POSIX: TMPDIR; Windows: TMP and
// TEMP, which GetTempPathA asks in that order) at `folder`, in installer spelling, for the
// object's lifetime.
class ScopedTempEnvironment {
 public:
  explicit ScopedTempEnvironment(const std::string& folder);
  ~ScopedTempEnvironment();
  ScopedTempEnvironment(const ScopedTempEnvironment&) = delete;
  ScopedTempEnvironment& operator=(const ScopedTempEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The registry views of 64-bit Windows. The POSIX stand-in has one view only.
enum class RegistryView { kThirtyTwoBit, kSixtyFourBit };

// A registry key for one test, where the installer's registry layer reads it: the real registry
// on Windows (the Wine prefix's under Wine), by default in the 32-bit view; the in-process
// stand-in on POSIX. Whatever an earlier, interrupted run left under the key is removed first,
// and the key goes with everything below it when the object does. (The stand-in belongs to the
// test process alone and is emptied whole then.) A key that cannot be written fails the test.
class ScopedRegistryKey {
 public:
  ScopedRegistryKey(host::RegistryRoot root, std::string path,
                    RegistryView view = RegistryView::kThirtyTwoBit);
  ~ScopedRegistryKey();
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

  const std::string& path() const { return path_; }

  // Sets a value in the key or in `subkey` below it (created as needed; empty for the key
  // itself) with a Windows value type (REG_SZ = 1, ...) and raw bytes, as the ANSI registry
  // functions store them (a text type's bytes in the ANSI code page). The stand-in keeps the
  // bytes only, as the installer reads every type.
  void SetValue(const std::string& subkey, const std::string& name, uint32_t type,
                const std::string& bytes);
  // A string value of UTF-8 text: its characters and the closing NUL, as Windows stores one.
  void SetString(const std::string& subkey, const std::string& name, const std::string& text);

 private:
  void DeleteTree();

  host::RegistryRoot root_;
  RegistryView view_;
  std::string path_;
};

// True in the Windows builds.
bool IsWindows();

// The folder holding the running test program, without a trailing separator.
std::string OwnProgramFolder();

// ---- Files ----

// The file's last-write time in whole seconds since 1970-01-01 UTC.
std::optional<int64_t> LastWriteUtcSeconds(const std::string& path);

// The three times a file carries, in the platform's finest unit. `creation` is none where the
// platform keeps no creation time (POSIX, and Wine, which makes one up from the Unix times).
struct FileTimes {
  std::optional<int64_t> creation;
  int64_t access = 0;
  int64_t write = 0;
};
std::optional<FileTimes> TimesOf(const std::string& path);

// True when the item is write-protected on disk: the read-only attribute on Windows, no write
// permission bit at all on POSIX.
bool IsWriteProtected(const std::string& path);
// True when write protection stops this process from opening a protected file for writing.
// False on POSIX for root, whose open() ignores permissions. `folder` is a scratch folder.
bool WriteProtectionBinds(const std::string& folder);

// Opens an existing file for reading with the platform's own call (POSIX open, Windows
// CreateFileW), for a test of what owns the open file; kNoNativeFile when it cannot.
host::NativeFile OpenNativeFile(const std::string& path);
// Whether `file` is open in this process (POSIX: a descriptor in use; Windows: a handle the
// process holds).
bool IsNativeFileOpen(host::NativeFile file);

// Makes `link` a link to the folder `target`: a symbolic link on POSIX; on Windows a directory
// symbolic link, else a junction. False with the reason when the platform cannot make one.
bool MakeFolderLink(const std::string& link, const std::string& target, std::string& why_not);

// ---- Environment ----

// Makes `folder` the current folder for the object's lifetime.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : saved_(host::GetCurrentFolder()) {
    host::SetCurrentFolder(folder);
  }
  ~ScopedCurrentFolder() {
    try {
      host::SetCurrentFolder(saved_);
    } catch (const std::exception&) {
      // The folder the test started in is gone; nothing better to return to.
    }
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string saved_;
};

// Sets the process's time zone (a POSIX TZ value) for the object's lifetime. supported() is false
// on Windows, where the zone is a system setting and not the process's own.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  bool supported() const { return supported_; }

 private:
  bool supported_ = false;
  std::optional<std::string> saved_;
};

// ---- Processes ----

// Something a child process blocks on until the test opens it: an inherited pipe whose write end
// the test closes (POSIX), or a named event the test sets (Windows). parameter() is what the test
// child needs on its command line to find it.
class ChildGate {
 public:
  ChildGate();
  ~ChildGate();
  ChildGate(const ChildGate&) = delete;
  ChildGate& operator=(const ChildGate&) = delete;

  const std::string& parameter() const { return parameter_; }
  void Open();

 private:
  std::string parameter_;
  intptr_t read_end_ = -1;
  intptr_t write_end_ = -1;
};

// While it lives, message boxes that the shell opens on this thread are recorded and closed at
// once (Windows); nothing is ever shown on POSIX.
class ShellMessageCatcher {
 public:
  ShellMessageCatcher();
  ~ShellMessageCatcher();
  ShellMessageCatcher(const ShellMessageCatcher&) = delete;
  ShellMessageCatcher& operator=(const ShellMessageCatcher&) = delete;

  // The texts of the boxes closed so far.
  const std::vector<std::string>& texts() const { return texts_; }
  void Record(std::string text) { texts_.push_back(std::move(text)); }

 private:
  void* hook_ = nullptr;
  std::vector<std::string> texts_;
};

}  // namespace testing_support
