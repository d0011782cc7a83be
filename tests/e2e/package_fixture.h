// Package trees on disk for the end-to-end tests, the packing tool run on them, and the registry
// entry of an installed development environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/win32.h"
#include "tests/support/package_builder.h"

namespace e2e {

using testing_support::DosDateTime;
using testing_support::PackageEntry;

// An item of a package tree: a folder, or a file with its contents, its last-write time (a local
// DOS date-time) and whether it is read-only.
PackageEntry Folder(const std::string& path);
PackageEntry File(const std::string& path, const std::string& contents, uint32_t modified,
                  bool read_only = false);

// Writes the items below `root` in order (a folder before what it holds).
void WriteTree(const std::string& root, const std::vector<PackageEntry>& items);

// An IDE that no test registers: a library package for it lands below the temporary folder.
inline constexpr char kUnregisteredIde[] = "C1";

using testing_support::ManifestLine;
using testing_support::PatternText;
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The names in a folder, without . and ..; empty for a missing folder.
std::vector<std::string> FolderContents(const std::string& folder);

// Runs setup-pack with `arguments` (already quoted where needed). Empty on success, else the
// tool's output and exit code for the failure message.
std::string RunPackTool(const std::string& arguments);

// Sets the length byte of the package block's caption field in a built installer.
bool PatchCaptionLength(const std::string& installer, uint8_t length);

// An IDE's RootDir under `key_path` (SOFTWARE\...): in HKEY_LOCAL_MACHINE's 32-bit registry view,
// as a 32-bit IDE installs it for every user, or in HKEY_CURRENT_USER, where an installation for
// one user keeps it. Removed again at the end, with its parent keys below SOFTWARE when no other
// key is left below them.
class IdeRegistration {
 public:
  enum class Scope { kMachine, kUser };
  IdeRegistration(Scope scope, const std::string& key_path, const std::string& root_dir);
  ~IdeRegistration();
  IdeRegistration(const IdeRegistration&) = delete;
  IdeRegistration& operator=(const IdeRegistration&) = delete;
  bool ok() const { return ok_; }

 private:
  HKEY root_;
  std::string key_path_;
  bool ok_ = false;
};

// HKLM\SOFTWARE\Borland\Delphi\<version> with RootDir, in the 32-bit registry view.
class DelphiRegistration : public IdeRegistration {
 public:
  DelphiRegistration(const std::string& version, const std::string& root_dir);
};

}  // namespace e2e
