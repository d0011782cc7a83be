#include "tests/support/platform_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/files.h"
#include "host/posix/registry_posix.h"

namespace testing_support {
namespace {

constexpr uint32_t kRegistryString = 1;  // REG_SZ

std::optional<std::string> ReadVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat info {};
  if (::stat(host::NativePath(path).c_str(), &info) != 0) return std::nullopt;
  return info;
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

void RestoreVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

std::optional<uint32_t> LastWriteLocalDosTime(const std::string& path) {
  struct stat info {};
  if (stat(host::NativePath(path).c_str(), &info) != 0) return std::nullopt;
  const time_t now = time(nullptr);
  struct tm now_local {};
  localtime_r(&now, &now_local);
  const time_t local_seconds = info.st_mtime + now_local.tm_gmtoff;
  struct tm t {};
  if (gmtime_r(&local_seconds, &t) == nullptr || t.tm_year < 80 || t.tm_year > 207) {
    return std::nullopt;
  }
  return DosDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool IsReadOnly(const std::string& path) {
  struct stat info {};
  return stat(host::NativePath(path).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

ScopedTempEnvironment::ScopedTempEnvironment(const std::string& folder) {
  saved_.emplace_back("TMPDIR", ReadVariable("TMPDIR"));
  setenv("TMPDIR", host::NativePath(folder).c_str(), 1);
}

ScopedTempEnvironment::~ScopedTempEnvironment() {
  for (const auto& [name, value] : saved_) RestoreVariable(name, value);
}

ScopedRegistryKey::ScopedRegistryKey(host::RegistryRoot root, std::string path,
                                     RegistryView view)
    : root_(root), view_(view), path_(std::move(path)) {
  host::fake_registry::CreateKey(root_, path_);
}

ScopedRegistryKey::~ScopedRegistryKey() { DeleteTree(); }

void ScopedRegistryKey::SetValue(const std::string& subkey, const std::string& name,
                                 uint32_t /*type*/, const std::string& bytes) {
  host::fake_registry::SetValue(root_, subkey.empty() ? path_ : path_ + "\\" + subkey, name,
                                bytes);
}

void ScopedRegistryKey::SetString(const std::string& subkey, const std::string& name,
                                  const std::string& text) {
  SetValue(subkey, name, kRegistryString, text + '\0');
}

void ScopedRegistryKey::DeleteTree() { host::fake_registry::Clear(); }

bool IsWindows() { return false; }

std::string OwnProgramFolder() {
  char buffer[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  const std::string program(buffer, static_cast<size_t>(length));
  return program.substr(0, program.find_last_of('/'));
}

std::optional<int64_t> LastWriteUtcSeconds(const std::string& path) {
  const std::optional<struct stat> info = StatOf(path);
  if (!info) return std::nullopt;
  return static_cast<int64_t>(info->st_mtim.tv_sec);
}

std::optional<FileTimes> TimesOf(const std::string& path) {
  const std::optional<struct stat> info = StatOf(path);
  if (!info) return std::nullopt;
  FileTimes times;
  times.access = Nanoseconds(info->st_atim);
  times.write = Nanoseconds(info->st_mtim);
  return times;
}

host::NativeFile OpenNativeFile(const std::string& path) {
  return ::open(host::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
}

bool IsNativeFileOpen(host::NativeFile file) { return ::fcntl(file, F_GETFD) != -1; }

bool IsWriteProtected(const std::string& path) {
  const std::optional<struct stat> info = StatOf(path);
  return info && (info->st_mode & 0222) == 0;
}

bool WriteProtectionBinds(const std::string& folder) {
  const std::string probe = host::NativePath(folder) + "/write-protection-probe";
  const int created = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
  if (created < 0) return true;
  ::close(created);
  const int reopened = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
  const bool binds = reopened < 0 && errno == EACCES;
  if (reopened >= 0) ::close(reopened);
  ::unlink(probe.c_str());
  return binds;
}

bool MakeFolderLink(const std::string& link, const std::string& target, std::string& why_not) {
  if (::symlink(host::NativePath(target).c_str(), host::NativePath(link).c_str()) == 0) return true;
  why_not = std::string("symlink failed: ") + std::strerror(errno);
  return false;
}

// glibc's localtime_r does not look at TZ again by itself; tzset makes the change take effect.
ScopedTimeZone::ScopedTimeZone(const std::string& zone)
    : supported_(true), saved_(ReadVariable("TZ")) {
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  RestoreVariable("TZ", saved_);
  ::tzset();
}

// The read end is inherited by the child (no close-on-exec); the write end is not, so closing the
// test's write end is what the child's read sees as the end of the pipe.
ChildGate::ChildGate() {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) return;
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  read_end_ = ends[0];
  write_end_ = ends[1];
  parameter_ = std::to_string(ends[0]);
}

ChildGate::~ChildGate() {
  Open();
  if (read_end_ >= 0) ::close(static_cast<int>(read_end_));
}

void ChildGate::Open() {
  if (write_end_ >= 0) ::close(static_cast<int>(write_end_));
  write_end_ = -1;
}

ShellMessageCatcher::ShellMessageCatcher() = default;
ShellMessageCatcher::~ShellMessageCatcher() = default;

}  // namespace testing_support
