/*
 * Builds package trees on disk for the end-to-end tests, reads and inspects what an installer
 * leaves behind, runs the packing tool, and creates an IDE's RootDir in the registry for as long
 * as an object lives. Paths are UTF-8 strings. They reach the wide Win32 calls through Widen and
 * the streams through u8path, so names outside the ANSI code page survive. WriteTree creates each
 * entry directly and never makes parents, so the items must list a folder before what it holds.
 * IdeRegistration writes its value in the constructor and removes its keys in the destructor.
 */
#include "tests/e2e/package_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "format/package_block.h"
#include "tests/e2e/driver_support.h"

namespace e2e {
namespace {

using host::win32::Widen;

// Paths are UTF-8, as in the programs under test; files are opened through the wide calls.
std::filesystem::path PathOf(const std::string& path) { return std::filesystem::u8path(path); }

// DelphiRegistration joins this key and its version below the machine-wide 32-bit view.
constexpr char kDelphiKey[] = "SOFTWARE\\Borland\\Delphi";

// The high 16 bits of `local_dos` are the DOS date and the low 16 bits are the DOS time. The value
// is converted from local time to UTC because file times are stored in UTC. Only the last-write
// time is set. Failures are not reported.
void SetModified(const std::string& path, uint32_t local_dos) {
  FILETIME local_time{};
  FILETIME utc{};
  DosDateTimeToFileTime(static_cast<WORD>(local_dos >> 16), static_cast<WORD>(local_dos & 0xFFFF),
                        &local_time);
  LocalFileTimeToFileTime(&local_time, &utc);
  // FILE_WRITE_ATTRIBUTES is the only access needed to set a time, and it is granted even on a
  // read-only file.
  host::win32::UniqueHandle file(CreateFileW(Widen(path).data(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) SetFileTime(file.get(), nullptr, nullptr, &utc);
}

}  // namespace

PackageEntry Folder(const std::string& path) {
  PackageEntry item;
  item.name = path;
  item.folder = true;
  return item;
}

PackageEntry File(const std::string& path, const std::string& contents, uint32_t modified,
                  bool read_only) {
  PackageEntry item;
  item.name = path;
  item.data = contents;
  item.modified = modified;
  item.read_only = read_only;
  return item;
}

void WriteTree(const std::string& root, const std::vector<PackageEntry>& items) {
  CreateDirectoryW(Widen(root).data(), nullptr);
  for (const PackageEntry& item : items) {
    // Item names are relative to `root` and use backslashes, so an item named "C\\lib" lands in
    // root\\C\\lib.
    const std::string path = root + "\\" + item.name;
    if (item.folder) {
      CreateDirectoryW(Widen(path).data(), nullptr);
      continue;
    }
    {
      std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
      out << item.data;
    }
    SetModified(path, item.modified);
    // SetFileAttributesW replaces every attribute, so a read-only file ends up with
    // FILE_ATTRIBUTE_READONLY alone.
    if (item.read_only) SetFileAttributesW(Widen(path).data(), FILE_ATTRIBUTE_READONLY);
  }
}

std::string ReadFileBytes(const std::string& path) {
  // If the file cannot be opened, no bytes are inserted, so the result is an empty string.
  std::ifstream in(PathOf(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The result is false when opening, writing or flushing failed.
  return static_cast<bool>(out.flush());
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).data());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> FolderContents(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The "\\*" pattern matches every entry of the folder. An invalid handle (missing folder) yields
  // the empty list.
  host::win32::UniqueFind find(FindFirstFileW(Widen(folder + "\\*").data(), &found));
  if (!find.valid()) return names;
  do {
    const std::string name = host::win32::Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find.get(), &found));
  return names;
}

std::string RunPackTool(const std::string& arguments) {
  std::string output;
  const int code = RunProgram(Quote(Paths().pack_tool) + " " + arguments, output);
  // An empty string means success, so callers can test it with empty() and print it as the failure
  // text otherwise.
  if (code == 0) return {};
  std::ostringstream failure;
  failure << "setup-pack " << arguments << " exited with " << code << ":\n" << output;
  return failure.str();
}

bool PatchCaptionLength(const std::string& installer, uint8_t length) {
  std::string image = ReadFileBytes(installer);
  const std::string marker(reinterpret_cast<const char*>(format::kPackageMarker),
                           format::kMarkerFieldSize);
  const size_t at = image.find(marker);
  // The patch is refused when the marker is missing or appears more than once, because then the
  // block's position is not certain.
  if (at == std::string::npos || image.find(marker, at + 1) != std::string::npos) return false;
  // The byte written is the first byte of the caption field, counted from the marker's start using
  // the layout of format::PackageBlock.
  image[at + offsetof(format::PackageBlock, caption)] = static_cast<char>(length);
  std::ofstream out(PathOf(installer), std::ios::binary | std::ios::trunc);
  out << image;
  return static_cast<bool>(out);
}

IdeRegistration::IdeRegistration(Scope scope, const std::string& key_path,
                                 const std::string& root_dir)
    : root_(scope == Scope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER),
      key_path_(key_path) {
  HKEY raw = nullptr;
  // KEY_WOW64_32KEY places the key in the 32-bit view. The destructor has to pass the same flag to
  // delete it.
  if (RegCreateKeyExW(root_, Widen(key_path_).data(), 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &raw, nullptr) != ERROR_SUCCESS) {
    return;
  }
  host::win32::UniqueKey key(raw);
  const host::win32::WideText root = Widen(root_dir);
  // The size counts one wide character more than the text, for the terminator that REG_SZ data
  // carries. For example, "C:\\D" (4 characters) gives 10 bytes.
  ok_ = RegSetValueExW(key.get(), L"RootDir", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(root.data()),
                       static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

IdeRegistration::~IdeRegistration() {
  // The key, then each parent below SOFTWARE. Deleting a key that still has subkeys fails, so
  // keys others use stay.
  for (std::string key = key_path_; key.find('\\') != std::string::npos;
       key.erase(key.rfind('\\'))) {
    // For "SOFTWARE\\Borland\\Delphi\\<version>" this deletes the version key, then Delphi, then
    // Borland. The loop stops at "SOFTWARE" because that name has no backslash left.
    RegDeleteKeyExW(root_, Widen(key).data(), KEY_WOW64_32KEY, 0);
  }
}

DelphiRegistration::DelphiRegistration(const std::string& version, const std::string& root_dir)
    : IdeRegistration(Scope::kMachine, std::string(kDelphiKey) + "\\" + version, root_dir) {}

}  // namespace e2e
