#include "format/names.h"
#include "host/files.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "format/dos_time.h"
#include "host/helpers.h"
#include "host/host_error.h"
#include "host/unique_name.h"
#include "host/win32/win32.h"

// RtlGenRandom (advapi32, which the installer imports anyway).
#include <ntsecapi.h>

namespace host {
namespace {

// ReadFile and WriteFile count in DWORDs; larger requests are cut into pieces of this size.
constexpr size_t kMaxTransfer = 1u << 30;

HostError ErrorFor(const char* what, const std::string& path, DWORD error) {
  return HostError(std::string(what) + " \"" + path + "\". " + win32::ErrorText(error));
}

bool CreateWithParents(const std::string& path) {
  if (CreateDirectoryW(win32::Widen(path).data(), nullptr)) return true;
  if (GetLastError() == ERROR_PATH_NOT_FOUND) {
    const std::string parent = ParentFolderOf(path);
    // A drive ("c:") is not a folder that can be created.
    if (!parent.empty() && parent.back() != ':' && CreateWithParents(parent) &&
        CreateDirectoryW(win32::Widen(path).data(), nullptr)) {
      return true;
    }
  }
  return FolderExists(path);
}

}  // namespace

void CloseNativeFile(NativeFile file) { CloseHandle(file); }

std::string NativePath(const std::string& path) { return path; }

std::string FromNativePath(const std::string& native) { return native; }

// ---- OutputFile ----

OutputFile OutputFile::CreateReplacing(const std::string& path) {
  HANDLE file = CreateFileW(win32::Widen(path).data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ErrorFor("Cannot create file", path, GetLastError());
  return OutputFile(file, path, GetLastError() != ERROR_ALREADY_EXISTS);
}

std::optional<OutputFile> OutputFile::CreateNew(const std::string& path) {
  HANDLE file = CreateFileW(win32::Widen(path).data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return OutputFile(file, path, true);
}

OutputFile OutputFile::CreateUnique(const std::string& folder, const std::string& stem) {
  // The system's own generator, which the C runtime's rand_s calls too; called directly, it
  // spares the installer the runtime's code that looks for rand_s.
  const auto entropy = [] {
    uint32_t value = 0;
    RtlGenRandom(&value, sizeof value);
    return value;
  };
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kUniqueNameAttempts &&
                        (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
       ++attempt) {
    const std::string path =
        format::AddBackslash(folder) + stem + HexDigits(entropy(), entropy()) + ".tmp";
    // CREATE_NEW fails on any existing name, a link included.
    HANDLE file = CreateFileW(win32::Widen(path).data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return OutputFile(file, path, true);
    error = GetLastError();
  }
  throw ErrorFor("Cannot create a new file in", folder, error);
}

OutputFile OutputFile::OpenAppending(const std::string& path) {
  // With FILE_APPEND_DATA and without FILE_WRITE_DATA, every write lands at the end of the file,
  // so that programs sharing the file for writing add their lines one after another.
  HANDLE file = CreateFileW(win32::Widen(path).data(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ErrorFor("Cannot open file", path, GetLastError());
  return OutputFile(file, path, GetLastError() != ERROR_ALREADY_EXISTS);
}

// Windows images carry no permission bits of their own.
bool OutputFile::CopyPermissionsFrom(const std::string&) { return true; }

void OutputFile::Write(const void* data, size_t count) {
  const char* next = static_cast<const char*>(data);
  while (count > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(count, kMaxTransfer));
    DWORD written = 0;
    if (!WriteFile(file_.get(), next, piece, &written, nullptr)) {
      throw ErrorFor("Cannot write file", path_, GetLastError());
    }
    if (written == 0) throw ErrorFor("Cannot write file", path_, ERROR_DISK_FULL);
    next += written;
    count -= written;
  }
}

bool OutputFile::SetLastWriteTime(uint32_t dos_date_time) {
  FILETIME local{};
  FILETIME utc{};
  // LocalFileTimeToFileTime applies the bias in force now, not the one of the stored date.
  return DosDateTimeToFileTime(HIWORD(dos_date_time), LOWORD(dos_date_time), &local) &&
         LocalFileTimeToFileTime(&local, &utc) &&
         SetFileTime(file_.get(), nullptr, nullptr, &utc);
}

uint32_t LocalDosDateTimeOf(int64_t utc_seconds) {
  // FILETIME counts 100-nanosecond steps from 1601-01-01; anything before that is 1601.
  constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  const int64_t steps = std::max<int64_t>(utc_seconds + kSecondsFrom1601To1970, 0) * 10'000'000;
  const FILETIME utc{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
  FILETIME local{};
  SYSTEMTIME fields{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &fields)) {
    return format::DosDateTimeFromCivil({});
  }
  return format::DosDateTimeFromCivil(
      {fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond});
}

void OutputFile::Close() {
  HANDLE file = file_.Release();
  if (file != kNoNativeFile && !CloseHandle(file)) {
    throw ErrorFor("Cannot write file", path_, GetLastError());
  }
}

// Windows gives a new file attribute bits of its own (the archive bit), so the stored ones are
// always applied. As SetFileAttributes does, the normal bit is added: alone it means none, and
// beside others it is ignored (0 would mean "leave them as they are"). Times of 0 stay as they
// are.
bool OutputFile::ApplyAttributes(uint32_t attributes) {
  FILE_BASIC_INFO information{};
  information.FileAttributes = attributes | FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file_.get(), FileBasicInfo, &information,
                                    sizeof information) != 0;
}

// ---- InputFile ----

InputFile InputFile::OpenReadOnly(const std::string& path) {
  HANDLE file = CreateFileW(win32::Widen(path).data(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ErrorFor("Cannot open file", path, GetLastError());
  return InputFile(file, path);
}

void InputFile::Seek(int64_t position) {
  LARGE_INTEGER distance{};
  distance.QuadPart = position;
  LARGE_INTEGER reached{};
  if (!SetFilePointerEx(file_.get(), distance, &reached, FILE_BEGIN)) {
    throw ErrorFor("Cannot seek in file", path_, GetLastError());
  }
  position_ = reached.QuadPart;
}

size_t InputFile::Read(void* buffer, size_t count) {
  char* next = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < count) {
    const DWORD piece = static_cast<DWORD>(std::min(count - total, kMaxTransfer));
    DWORD got = 0;
    if (!ReadFile(file_.get(), next + total, piece, &got, nullptr)) {
      throw ErrorFor("Cannot read file", path_, GetLastError());
    }
    if (got == 0) break;
    total += got;
  }
  position_ += static_cast<int64_t>(total);
  return total;
}

int64_t InputFile::Position() const { return position_; }

int64_t InputFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size)) {
    throw ErrorFor("Cannot read the size of file", path_, GetLastError());
  }
  return size.QuadPart;
}

// ---- Names ----

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(win32::Widen(path).data(), attributes) != FALSE;
}

bool CreateFolderWithParents(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty()) return false;
  return CreateWithParents(folder);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A handle for reading the attributes of the item at `path`; `flags` add to
// FILE_FLAG_BACKUP_SEMANTICS, which folders need.
win32::UniqueHandle OpenForAttributes(const std::string& path, DWORD flags = 0) {
  return win32::UniqueHandle(CreateFileW(
      win32::Widen(path).data(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path, DWORD flags) {
  const win32::UniqueHandle item = OpenForAttributes(path, flags);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!item.valid() || !GetFileInformationByHandle(item.get(), &information)) return std::nullopt;
  return information;
}

FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& information) {
  return FileIdentity{information.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) |
                          information.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = InformationOf(path, 0);
  if (!information) return std::nullopt;
  return IdentityIn(*information);
}

namespace {

// Whether the name itself carries the reparse-point attribute. Wine opens a link's target even
// when asked for the link, so a handle shows the target's attributes there; only the name's own
// attributes show a link to a folder (a link to a file shows none at all). On Windows both
// answers are the link's own.
bool NameIsReparsePoint(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::optional<ItemOnDisk> LookAt(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      InformationOf(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!information) return std::nullopt;
  return ItemOnDisk{(information->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                        NameIsReparsePoint(path),
                    IdentityIn(*information)};
}

bool ListFolder(const std::string& folder, const std::function<void(const FolderItem&)>& visit) {
  WIN32_FIND_DATAW found{};
  const win32::UniqueFind find(
      FindFirstFileW(win32::Widen(format::AddBackslash(folder) + "*.*").data(), &found));
  if (!find.valid()) return false;
  FolderItem item;
  do {
    item.name = win32::Narrow(found.cFileName);
    item.attributes = found.dwFileAttributes;
    item.is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    visit(item);
  } while (FindNextFileW(find.get(), &found));
  return true;
}

namespace {

using win32::WideText;

// The handle's path on its volume (no drive), as the file system names the opened item.
WideText VolumePathOf(HANDLE item) {
  // Room for the longest path the volume can hold.
  std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + 32'768 * sizeof(WCHAR)) / sizeof(DWORD));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(item, FileNameInfo, info,
                                    static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
    return WideText();
  }
  size_t units = info->FileNameLength / sizeof(WCHAR);
  while (units > 0 && info->FileName[units - 1] == L'\\') --units;
  return WideText(info->FileName, units);
}

bool SameNameOrdinal(const wchar_t* a, size_t a_units, const WideText& b) {
  return a_units == b.size() &&
         CompareStringOrdinal(a, static_cast<int>(a_units), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Wine (8.0) follows a symbolic link in every open, FILE_FLAG_OPEN_REPARSE_POINT notwithstanding,
// and shows no reparse-point attribute on a link to a file: a handle opened on such a link is its
// target's, and a delete through it removes the target. Windows opens the link itself, so this
// check runs under Wine only. There the handle's path is the resolved one, and the item opened as
// itself exactly when that path is its parent's resolved path followed by its own name.
bool WineOpenedTheItemItself(HANDLE item, const std::string& path) {
  std::string parent_path = ParentFolderOf(path);
  if (parent_path.empty()) return false;
  // "c:" alone is the drive's current folder; the parent of an item right below its root is "c:\".
  if (parent_path.back() == ':') parent_path += '\\';
  const win32::UniqueHandle parent = OpenForAttributes(parent_path);
  if (!parent.valid()) return false;
  // The item's path is the parent's, a backslash and the item's name.
  const WideText item_path = VolumePathOf(item);
  const WideText parent_volume_path = VolumePathOf(parent.get());
  const WideText name = win32::Widen(path.substr(path.find_last_of('\\') + 1));
  const size_t parent_units = parent_volume_path.size();
  return !item_path.empty() && item_path.size() == parent_units + 1 + name.size() &&
         item_path[parent_units] == L'\\' &&
         SameNameOrdinal(item_path.data(), parent_units, parent_volume_path) &&
         SameNameOrdinal(item_path.data() + parent_units + 1, name.size(), name);
}

// Not declared by the headers for Windows 7: the extended disposition of Windows 10 (1709) and
// later. FileDispositionInfoEx is 21 in FILE_INFO_BY_HANDLE_CLASS.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
struct DispositionInfoEx {
  DWORD Flags;
};

// Marks the opened item for deletion. With POSIX semantics, where the file system has them, the
// name goes at once when the handle closes, even while another program (a virus scanner) still
// holds the file open with delete sharing; in the plain form the name would stay, "delete
// pending", until that program lets go, and creating the same name again would fail meanwhile.
// Where the extended form is refused (older Windows, other file systems; Wine answers "invalid
// parameter") the plain form is asked for. The flag that deletes a read-only file regardless is
// never given: a read-only file stays unless its owner cleared the bit first.
bool MarkForDeletion(HANDLE item) {
  DispositionInfoEx extended{kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(item, kFileDispositionInfoEx, &extended, sizeof extended)) {
    return true;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(item, FileDispositionInfo, &disposition,
                                    sizeof disposition) != FALSE;
}

enum class ReadOnlyBit { kRefuses, kCleared };

// Deletes the item named by `path` itself, a folder when `folder` is set and a file otherwise:
// it is opened without following a link (a link opens as the link) and deleted through that
// handle, so what is deleted is the very item opened, wherever a link may lead. The platform
// refuses a folder that is not empty, and a read-only file unless `read_only` says to clear the
// bit first, through the same handle.
bool DeleteItemItself(const std::string& raw_path, bool folder, ReadOnlyBit read_only) {
  const std::string path = WithoutTrailingBackslashes(raw_path);
  const DWORD access = DELETE | FILE_READ_ATTRIBUTES |
                       (read_only == ReadOnlyBit::kCleared ? FILE_WRITE_ATTRIBUTES : 0);
  const win32::UniqueHandle item(CreateFileW(
      win32::Widen(path).data(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!item.valid()) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(item.get(), &information)) return false;
  const bool is_folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (is_folder != folder) return false;
  if (win32::RunningUnderWine() && !WineOpenedTheItemItself(item.get(), path)) return false;
  if (read_only == ReadOnlyBit::kCleared &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        (information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(item.get(), FileBasicInfo, &basic, sizeof basic)) return false;
  }
  return MarkForDeletion(item.get());
}

}  // namespace

std::optional<HeldFolder> HeldFolder::Open(const std::string& raw_path) {
  const std::string path = WithoutTrailingBackslashes(raw_path);
  // Listing access takes part in the sharing checks (an open for attributes alone would not), so
  // leaving out FILE_SHARE_DELETE refuses every later open for renaming or removing the folder.
  HANDLE folder = CreateFileW(win32::Widen(path).data(),
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw ErrorFor("Cannot open the folder", path, error);
  }
  HeldFolder held(folder, path);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder, &information)) {
    throw ErrorFor("Cannot read the attributes of", path, GetLastError());
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      NameIsReparsePoint(path)) {
    throw HostError(LinkedFolderText(path));
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw HostError("Cannot write into \"" + path + "\": it is a file, not a folder.");
  }
  return held;
}

void RenameReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExW(win32::Widen(from).data(), win32::Widen(to).data(),
                   MOVEFILE_REPLACE_EXISTING)) {
    throw ErrorFor("Cannot replace file", to, GetLastError());
  }
}

bool DeleteFileAt(const std::string& path) {
  return DeleteItemItself(path, false, ReadOnlyBit::kRefuses);
}

bool DeleteOwnFile(const std::string& path) {
  return DeleteItemItself(path, false, ReadOnlyBit::kCleared);
}

bool RemoveFolder(const std::string& path) {
  return DeleteItemItself(path, true, ReadOnlyBit::kRefuses);
}

std::string GetCurrentFolder() {
  for (DWORD capacity = MAX_PATH + 1;;) {
    win32::WideText buffer(capacity);
    const DWORD length = GetCurrentDirectoryW(capacity, buffer.data());
    if (length == 0) throw ErrorFor("Cannot read the current folder", ".", GetLastError());
    if (length < capacity) return win32::Narrow(buffer.data(), static_cast<int>(length));
    capacity = length + 1;
  }
}

void SetCurrentFolder(const std::string& path) {
  if (!SetCurrentDirectoryW(win32::Widen(path).data())) {
    throw ErrorFor("Cannot change the current folder to", path, GetLastError());
  }
}

// The buffer counts characters (UTF-16 units), as it always has.
std::optional<std::string> PlatformTempPath(size_t buffer_chars) {
  const DWORD capacity = static_cast<DWORD>(std::min<size_t>(buffer_chars, MAXDWORD));
  win32::WideText buffer(std::max<DWORD>(capacity, 1));
  // The answer is its length without the NUL, or the size needed (NUL included) when the buffer
  // is too small; only a length below the capacity is a path that fit.
  const DWORD length = GetTempPathW(capacity, buffer.data());
  if (length == 0 || length >= capacity) return std::nullopt;
  return win32::Narrow(buffer.data(), static_cast<int>(length));
}

}  // namespace host
