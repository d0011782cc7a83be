// The one door to <windows.h>: every Win32 source includes this header, never <windows.h>
// directly, so that the target version and the trimming macros are the same everywhere.
#pragma once

#ifndef _WIN32
#error "host/win32/win32.h is for the Windows build only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // Windows 7
#endif

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

namespace host::win32 {

// Text is UTF-8 inside the programs and UTF-16 at the Windows boundary, where every call with
// text takes its wide form. UTF-16 text, or room for the text a wide call writes, always with a
// closing NUL after its units. Neither a wide string nor a vector: their template code would
// cost the installer kilobytes for what this does.
class WideText {
 public:
  // `units` NULs, and the closing one.
  explicit WideText(size_t units = 0) : units_(new wchar_t[units + 1]()), size_(units) {}
  WideText(const wchar_t* text, size_t units) : WideText(units) {
    for (size_t i = 0; i < units; ++i) units_[i] = text[i];
  }
  wchar_t* data() { return units_.get(); }
  const wchar_t* data() const { return units_.get(); }
  // The units, without the closing NUL.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  wchar_t operator[](size_t i) const { return units_[i]; }

 private:
  std::unique_ptr<wchar_t[]> units_;
  size_t size_;
};

// UTF-8 as UTF-16 (`.data()` is what a wide call takes). Bytes that are not UTF-8 become
// U+FFFD.
WideText Widen(const std::string& utf8);
// UTF-16 as UTF-8: `length` units, or up to the first NUL when `length` is negative. An unpaired
// surrogate becomes U+FFFD.
std::string Narrow(const wchar_t* text, int length = -1);

// A cursor of the system's (IDC_WAIT, IDC_ARROW): the IDC_ names are integer resources, the
// same in the narrow and the wide call.
inline HCURSOR SystemCursor(LPCSTR id) {
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(id));
}

// The text of a Win32 error code, without the trailing line break.
std::string ErrorText(unsigned long error_code);

// True when the program runs under Wine (its ntdll exports wine_get_version). Only for working
// around a defect of Wine's that Windows does not have; Windows never takes that path.
bool RunningUnderWine();

// Closes a HANDLE when it goes out of scope.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Closes a find handle (FindFirstFileW) when it goes out of scope.
class UniqueFind {
 public:
  explicit UniqueFind(HANDLE handle) : handle_(handle) {}
  UniqueFind(const UniqueFind&) = delete;
  UniqueFind& operator=(const UniqueFind&) = delete;
  ~UniqueFind() {
    if (valid()) FindClose(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Closes a registry key when it goes out of scope.
class UniqueKey {
 public:
  explicit UniqueKey(HKEY key = nullptr) : key_(key) {}
  UniqueKey(UniqueKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  UniqueKey& operator=(UniqueKey&& other) noexcept {
    if (this != &other) {
      if (key_) RegCloseKey(key_);
      key_ = other.key_;
      other.key_ = nullptr;
    }
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace host::win32
