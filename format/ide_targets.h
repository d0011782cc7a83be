// The IDEs a library package is for: the manifest's S value read as a list of targets, and where
// each target's installation is looked up in the registry. The installer's library job and the
// packing tool read the value with the same functions here, so that what setup-pack shows and
// passes is what the installer does.
//
// A target, and the key its settings live under (below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER):
//   Dn      Delphi n (one digit)       SOFTWARE\Borland\Delphi\n.0
//   Cn      C++Builder n (one digit)   SOFTWARE\Borland\C++Builder\n.0
//   BDSn    BDS n.0 (n from 3 to 37)   SOFTWARE\<company>\BDS\n.0
// where <company> is the one that released that version and under whose name it registers:
// Borland for 3.0 to 5.0 (Delphi 2005 to 2007), CodeGear for 6.0 and 7.0 (2009, 2010),
// Embarcadero from 8.0 (XE) on (23.0 is RAD Studio 12, 37.0 RAD Studio 13).
// Delphi and C++Builder keep their root folder in HKEY_LOCAL_MACHINE alone; a BDS version
// installed for one user keeps it in HKEY_CURRENT_USER alone, so that is read when the machine's
// key has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace format {

// The environment names the lookup is made for.
inline constexpr char kDelphiEnvironment[] = "Delphi";
inline constexpr char kCppBuilderEnvironment[] = "C++Builder";
inline constexpr char kBdsEnvironment[] = "BDS";

constexpr int32_t kFirstBdsVersion = 3;
constexpr int32_t kLastBdsVersion = 37;

// One IDE that an S value names.
struct IdeTarget {
  const char* environment = "";  // one of the names above, or "" (an old value naming none)
  int32_t version = 0;           // the major version
};

// The S value's name of a target: "D7", "C6", "BDS23"; the version alone for one that names no
// environment.
std::string TargetName(const IdeTarget& target);

// True for "BDS" with its letters in any case.
bool IsBdsEnvironment(const std::string& environment_name);

// The company whose name BDS version `version` registered under (see above).
const char* BdsCompany(int32_t version);

// The key of an environment's version below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER:
// "SOFTWARE\" + BdsCompany(version) + "\" + name + "\" + version + ".0" for BDS,
// "SOFTWARE\Borland\" + name + "\" + version + ".0" for any other name, the empty one included.
// The name is used as given.
std::string IdeKeyPath(const std::string& environment_name, int32_t version);

// Whether an installation of the environment may keep its root folder in HKEY_CURRENT_USER
// alone (BDS; see above).
inline bool MayBeInstalledPerUser(const std::string& environment_name) {
  return IsBdsEnvironment(environment_name);
}

// The S value as a list of targets: one or more of the targets above, separated by commas,
// characters of codes 0 to 32 allowed around each ("D7, BDS23"). Empty unless every item is a
// target ("D7,", "BDS2", "BDS023" and "d7" are none). A target listed twice is kept twice.
std::vector<IdeTarget> ParseIdeTargetList(const std::string& value);

// The targets the library job installs into, in the S value's order: the list, when the value is
// one; any other value is read as it always has been, by its first two characters (the value
// followed by "00"): D names Delphi, C C++Builder, anything else no environment, and the second
// character is the version digit. Empty when that second character is no decimal digit: the job
// then ends before it deletes or extracts anything.
std::vector<IdeTarget> LibraryTargetsOf(const std::string& ide_spec);

// Where the lookup reads the target's root folder, for people: the value RootDir of the key in
// HKEY_LOCAL_MACHINE's 32-bit view, and for BDS, else of the key in HKEY_CURRENT_USER.
std::string DescribeRootFolderLookup(const IdeTarget& target);

}  // namespace format
