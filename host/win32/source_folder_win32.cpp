#include "format/names.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/source_folder.h"
#include "host/win32/win32.h"

#include <string_view>

namespace host {
namespace {

using format::Quoted;

// The bits SetFileAttributesW restores; the others (compressed, sparse, reparse point, ...)
// describe the source disk rather than the product.
constexpr DWORD kPackedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::string LastErrorText() { return win32::ErrorText(GetLastError()); }

// Seconds since 1970 of a file time (100-nanosecond steps since 1601), rounded down.
int64_t UtcSecondsOf(const FILETIME& time) {
  const int64_t steps = static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  return steps / 10'000'000 - 11'644'473'600;
}

SourceItem DescribeItem(const std::string& folder, const WIN32_FIND_DATAW& found) {
  const std::string name = win32::Narrow(found.cFileName);
  const std::string path = JoinNativePath(folder, name);
  DWORD attributes = GetFileAttributesW(win32::Widen(path).data());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw HostError("Cannot read " + Quoted(path) + ". " + LastErrorText());
  }
  SourceItem item;
  item.native_name = name;
  item.modified = LocalDosDateTimeOf(UtcSecondsOf(found.ftLastWriteTime));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw HostError("Cannot pack " + Quoted(path) + ". It is a link to a folder; links to folders are not followed.");
    }
    item.is_folder = true;
    item.attributes = (attributes & kPackedAttributes) | FILE_ATTRIBUTE_DIRECTORY;
  } else {
    item.size = uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
    item.attributes = attributes & kPackedAttributes;
  }
  return item;
}

}  // namespace

void RequireSourceFolder(const std::string& native_path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(native_path).data());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw HostError("Cannot read the folder " + Quoted(native_path) + ". " + LastErrorText());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw HostError("Cannot read the folder " + Quoted(native_path) + ". It is not a folder.");
  }
}

std::vector<SourceItem> ListSourceFolder(const std::string& native_folder) {
  WIN32_FIND_DATAW found{};
  win32::UniqueFind find(
      FindFirstFileW(win32::Widen(JoinNativePath(native_folder, "*")).data(), &found));
  if (!find.valid()) {
    throw HostError("Cannot list the folder " + Quoted(native_folder) + ". " + LastErrorText());
  }
  std::vector<SourceItem> items;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") items.push_back(DescribeItem(native_folder, found));
  } while (FindNextFileW(find.get(), &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    throw HostError("Cannot list the folder " + Quoted(native_folder) + ". " + LastErrorText());
  }
  return items;
}

std::string JoinNativePath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

}  // namespace host
