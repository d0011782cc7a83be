/*
 * The registry is looked up here for one development environment and major version, and the result
 * is kept in a value object. Create works out the key path, reads the root folder (from HKLM,
 * falling back to HKCU where the environment may be installed per user), then the package output
 * folder and the version text. The version text is read from the same root where the root folder
 * was found. Each reading goes through ReadRegistryString, which turns every failure into an empty
 * string.
 */
#include "host/LibraryInstall.h"

#include <exception>

#include "format/ide_targets.h"
#include "format/names.h"
#include "host/helpers.h"

namespace host {

TComponentInstall TComponentInstall::Create(const std::string& environment_name,
                                            int32_t version_number) {
  TComponentInstall install;
  install.environment_name_ = environment_name;
  install.version_number_ = version_number;
  // The environment name is upper-cased before the comparison, so "delphi" and "Delphi" both
  // match.
  install.is_delphi_ = format::UpperCaseAscii(environment_name) == "DELPHI";
  const bool is_bds = format::IsBdsEnvironment(environment_name);
  install.key_path_ = format::IdeKeyPath(environment_name, version_number);

  const std::string& key_path = install.key_path_;
  install.root_folder_ =
      install.ReadRegistryString(RegistryRoot::kLocalMachine, key_path, "RootDir");
  // The environment's own values lie where its root folder was found.
  RegistryRoot settings_root = RegistryRoot::kLocalMachine;
  // HKCU is consulted only when HKLM gave no root folder. settings_root switches only when HKCU
  // actually has one.
  if (install.root_folder_.empty() && format::MayBeInstalledPerUser(environment_name)) {
    install.root_folder_ =
        install.ReadRegistryString(RegistryRoot::kCurrentUser, key_path, "RootDir");
    if (!install.root_folder_.empty()) settings_root = RegistryRoot::kCurrentUser;
  }
  // The package output folder is always read from HKCU, wherever the root folder was found.
  install.package_output_folder_ = install.ReadRegistryString(
      RegistryRoot::kCurrentUser, key_path + "\\Library", "Package DPL Output");
  if (install.package_output_folder_.empty()) {
    install.package_output_folder_ = format::AddBackslash(install.root_folder_) + "Lib";
  }
  // Installed means only that a root folder was found. The other readings have no effect on it.
  install.installed_ = !install.root_folder_.empty();
  // Only C++Builder 1 to 3 name their edition in "SKU".
  const bool has_version_value = install.is_delphi_ || is_bds || version_number > 3;
  install.version_text_ = install.ReadRegistryString(settings_root, key_path,
                                                     has_version_value ? "Version" : "SKU");
  // BDS is tested first, so it gets $(BDS) at any version. Other environments at version 3 or
  // below keep an empty macro.
  if (is_bds) {
    install.path_macro_ = "$(BDS)";
  } else if (version_number > 3) {
    install.path_macro_ = install.is_delphi_ ? "$(DELPHI)" : "$(BCB)";
  }
  return install;
}

std::string TComponentInstall::ResolveKey(const std::string& key) const {
  // Only the first character is checked. For example, "\\Library" becomes key_path_ + "\\Library",
  // while an empty key is returned empty.
  if (!key.empty() && key.front() == '\\') return key_path_ + key;
  return key;
}

std::string TComponentInstall::ReadRegistryString(RegistryRoot root, const std::string& key,
                                                  const std::string& value_name) const {
  try {
    const std::optional<RegistryKey> opened = RegistryKey::OpenForReading(root, ResolveKey(key));
    if (!opened) return std::string();
    const std::optional<std::string> bytes = opened->QueryValueBytes(value_name);
    if (!bytes) return std::string();
    // If there is no NUL, find returns npos and the whole value is kept.
    return bytes->substr(0, bytes->find('\0'));
  } catch (const std::exception&) {
    // Registry readings report nothing; a failure (out of memory included) reads as empty.
    return std::string();
  }
}

}  // namespace host
