#include <gtest/gtest.h>

#include "host/win32.h"
#include "tests/support/platform_support.h"

namespace testing_support {
namespace {

using host::win32::Widen;

std::optional<std::string> ReadVariable(const std::string& name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(Widen(name).data(), buffer, 32768);
  if (length == 0 || length >= 32768) return std::nullopt;
  return host::win32::Narrow(buffer, static_cast<int>(length));
}

HKEY RootHandle(host::RegistryRoot root) {
  return root == host::RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

REGSAM ViewFlag(RegistryView view) {
  return view == RegistryView::kThirtyTwoBit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

host::win32::UniqueKey CreateKey(HKEY root, REGSAM view, const std::string& path) {
  HKEY key = nullptr;
  const LONG status = RegCreateKeyExW(root, Widen(path).data(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create test key " << path << ": " << host::win32::ErrorText(status);
    return host::win32::UniqueKey();
  }
  return host::win32::UniqueKey(key);
}

}  // namespace

std::optional<uint32_t> LastWriteLocalDosTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).data(), GetFileExInfoStandard, &data)) return std::nullopt;
  FILETIME local{};
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(date) << 16 | time;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

ScopedTempEnvironment::ScopedTempEnvironment(const std::string& folder) {
  for (const char* name : {"TMP", "TEMP"}) {
    saved_.emplace_back(name, ReadVariable(name));
    SetEnvironmentVariableW(Widen(name).data(), Widen(folder).data());
  }
}

ScopedTempEnvironment::~ScopedTempEnvironment() {
  for (const auto& [name, value] : saved_) {
    SetEnvironmentVariableW(Widen(name).data(), value ? Widen(*value).data() : nullptr);
  }
}

ScopedRegistryKey::ScopedRegistryKey(host::RegistryRoot root, std::string path,
                                     RegistryView view)
    : root_(root), view_(view), path_(std::move(path)) {
  DeleteTree();
  CreateKey(RootHandle(root_), ViewFlag(view_), path_);
}

ScopedRegistryKey::~ScopedRegistryKey() { DeleteTree(); }

void ScopedRegistryKey::SetValue(const std::string& subkey, const std::string& name,
                                 uint32_t type, const std::string& bytes) {
  const std::string path = subkey.empty() ? path_ : path_ + "\\" + subkey;
  const host::win32::UniqueKey key = CreateKey(RootHandle(root_), ViewFlag(view_), path);
  if (!key.get()) return;
  const LONG status =
      RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot set test value " << path << " " << name << ": "
                  << host::win32::ErrorText(status);
  }
}

void ScopedRegistryKey::SetString(const std::string& subkey, const std::string& name,
                                  const std::string& text) {
  const std::string path = subkey.empty() ? path_ : path_ + "\\" + subkey;
  const host::win32::UniqueKey key = CreateKey(RootHandle(root_), ViewFlag(view_), path);
  if (!key.get()) return;
  const host::win32::WideText wide = Widen(text);
  const LONG status =
      RegSetValueExW(key.get(), Widen(name).data(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(wide.data()),
                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot set test value " << path << " " << name << ": "
                  << host::win32::ErrorText(status);
  }
}

// RegDeleteTreeW takes no view flag, so the parent is opened in the view and the tree deleted
// below it by name.
void ScopedRegistryKey::DeleteTree() {
  HKEY parent = nullptr;
  if (RegOpenKeyExW(RootHandle(root_), Widen(ParentOf(path_)).data(), 0,
                    KEY_ALL_ACCESS | ViewFlag(view_), &parent) != ERROR_SUCCESS) {
    return;
  }
  const host::win32::UniqueKey owned(parent);
  RegDeleteTreeW(owned.get(), Widen(LeafOf(path_)).data());
}

}  // namespace testing_support
