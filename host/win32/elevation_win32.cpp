#include "format/names.h"
#include "host/elevation.h"

#include <vector>

#include "host/files.h"
#include "host/helpers.h"
#include "host/host_error.h"
#include "host/win32/win32.h"

// After the door header: the lean Windows headers leave the security descriptor API out.
#include <aclapi.h>
#include <sddl.h>

namespace host {
namespace {

// Read and execute: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
constexpr char kReadAndExecute[] = "0x1200a9";

bool ProcessIsElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const win32::UniqueHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

HostError ErrorFor(const char* what, const std::string& path, DWORD error) {
  return HostError(std::string(what) + " \"" + path + "\". " + win32::ErrorText(error));
}

// The process's user, as a SID string ("S-1-5-21-...").
std::string UserSidText() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    throw HostError("Cannot read the user of this process. " + win32::ErrorText(GetLastError()));
  }
  const win32::UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  wchar_t* text = nullptr;
  if (size == 0 ||
      !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    throw HostError("Cannot read the user of this process. " + win32::ErrorText(GetLastError()));
  }
  std::string sid = win32::Narrow(text);
  LocalFree(text);
  return sid;
}

// A security descriptor made from its text form, freed with LocalFree.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const std::string& sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::Widen(sddl).data(),
                                                              SDDL_REVISION_1, &descriptor_,
                                                              nullptr)) {
      throw HostError("Cannot make an access list. " + win32::ErrorText(GetLastError()));
    }
  }
  ~SecurityDescriptor() { LocalFree(descriptor_); }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  PSID Owner() const {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
    return owner;
  }
  PACL Dacl() const {
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
    return dacl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Owner: administrators. The access list is protected (it inherits nothing from the temporary
// folder, where the user has full control) and passed on to files and folders made below.
std::string ProtectedFolderSddl() {
  return std::string("O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;") + kReadAndExecute +
         ";;;" + UserSidText() + ")";
}

// Gives the item at `path`, opened as itself, the descriptor's owner and access list.
void ApplyTo(const std::string& path, const SecurityDescriptor& descriptor) {
  const win32::UniqueHandle item(CreateFileW(
      win32::Widen(path).data(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!item.valid()) throw ErrorFor("Cannot protect", path, GetLastError());
  const DWORD error = SetSecurityInfo(
      item.get(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      descriptor.Owner(), nullptr, descriptor.Dacl(), nullptr);
  if (error != ERROR_SUCCESS) throw ErrorFor("Cannot protect", path, error);
}

// What the folder still holds (what DeleteTree left: read-only files, names beginning with a
// dot) gets the same, item by item. A link is left as it is (Wine would give its target the
// list): nothing is ever written through it, as every writer checks the folders it writes into.
void ApplyToContents(const std::string& folder, const SecurityDescriptor& descriptor) {
  std::vector<FolderItem> items;
  ListFolder(folder, [&items](const FolderItem& item) {
    if (item.name != "." && item.name != "..") items.push_back(item);
  });
  for (const FolderItem& item : items) {
    if (item.is_link) continue;
    const std::string path = format::AddBackslash(folder) + item.name;
    ApplyTo(path, descriptor);
    if ((item.attributes & kAttributeDirectory) != 0) ApplyToContents(path, descriptor);
  }
}

}  // namespace

// Wine runs every program with an elevated token, so this runs in every Wine test of a job below
// the temporary folder. Wine keeps the access list with the folder but never enforces it (and
// shows administrators as the user, whom it makes one), so there it changes nothing that a test
// can see.
void ProtectFolderWhenElevated(const std::string& raw_folder) {
  if (!ProcessIsElevated()) return;
  const std::string folder = WithoutTrailingBackslashes(raw_folder);
  const SecurityDescriptor descriptor(ProtectedFolderSddl());
  DWORD creation_error = ERROR_PATH_NOT_FOUND;
  if (!FolderExists(folder)) {
    const size_t separator = folder.find_last_of('\\');
    if (separator != std::string::npos) CreateFolderWithParents(folder.substr(0, separator));
    // Made with the access list, so that there is no moment in which the user may change it.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (!CreateDirectoryW(win32::Widen(folder).data(), &attributes)) {
      creation_error = GetLastError();
    }
  }
  // Held while it is protected: it cannot be swapped for a link meanwhile.
  const std::optional<HeldFolder> held = HeldFolder::Open(folder);
  if (!held) throw ErrorFor("Cannot create the folder", folder, creation_error);
  ApplyTo(folder, descriptor);
  ApplyToContents(folder, descriptor);
}

}  // namespace host
