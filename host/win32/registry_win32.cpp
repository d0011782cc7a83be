// The registry layer over the Win32 registry, always in its 32-bit view.
#include <algorithm>
#include <utility>
#include <vector>

#include "host/registry.h"
#include "host/system_ansi.h"
#include "host/win32/win32.h"

namespace host {
namespace {

// The development environments register themselves as 32-bit programs, so their keys under
// HKLM\SOFTWARE live in the 32-bit view. A 32-bit build sees that view by default (WOW64
// redirects it); a 64-bit build must ask for it.
constexpr REGSAM kThirtyTwoBitView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;
constexpr REGSAM kReadAccess = KEY_READ | kThirtyTwoBitView;

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

HKEY RootHandle(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

struct RegistryKey::Impl {
  win32::UniqueKey key;
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::OpenForReading(RegistryRoot root,
                                                       const std::string& key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootHandle(root), win32::Widen(key_path).data(), 0, kReadAccess, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  auto impl = std::make_unique<Impl>();
  impl->key = win32::UniqueKey(key);
  return RegistryKey(std::move(impl));
}

// Text values come as UTF-16 and are handed on as UTF-8, up to their first NUL. The buffer
// holds kRegistryValueBufferSize characters of text, so a text value fits exactly when it fitted
// the ANSI query's buffer of that many bytes. Other types come as their bytes, which the lookup
// takes as text in the ANSI code page, as it always did, within kRegistryValueBufferSize bytes.
std::optional<std::string> RegistryKey::QueryValueBytes(const std::string& value_name) const {
  win32::WideText buffer(kRegistryValueBufferSize);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(kRegistryValueBufferSize * sizeof(wchar_t));
  const LONG status =
      RegQueryValueExW(impl_->key.get(), win32::Widen(value_name).data(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (IsTextType(type)) {
    const wchar_t* begin = buffer.data();
    const wchar_t* end = begin + size / sizeof(wchar_t);
    return win32::Narrow(begin, static_cast<int>(std::find(begin, end, L'\0') - begin));
  }
  if (size > kRegistryValueBufferSize) return std::nullopt;
  const char* bytes = reinterpret_cast<const char*>(buffer.data());
  return SystemAnsiToUtf8(std::string(bytes, std::find(bytes, bytes + size, '\0')));
}

}  // namespace host
