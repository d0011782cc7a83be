// Names here are text (UTF-8), decoded from the package's code page where they are read.
//
// What a package must look like for the installer to take it without tripping: the parts it knows,
// names Windows can create, destinations that fit in kMaxPathLength characters, a manifest whose
// values the jobs can use. The installer's reader and jobs apply the rules they depend on from
// here; the packing tool applies all of them (create refuses, verify reports, extract refuses
// before writing), so that the two cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/entry_header.h"

namespace format {

// Destinations are judged below a typical target folder: a root of 60 characters including its
// trailing backslash (room for "C:\Users\" + a user name of up to 31 characters +
// "\AppData\Local\Temp\", and for any usual IDE root such as
// "C:\Program Files (x86)\Borland\Delphi7\"), then the folder of the part's job: the manifest's
// D value (or "Vexilor" without one) for C and S, "Quillon" for P, then a backslash and the
// entry's path below its part folder.
constexpr size_t kTypicalRootLength = 60;
inline constexpr char kDefaultLibraryFolder[] = "Vexilor";
inline constexpr char kApplicationFolder[] = "Quillon";

// The name of the manifest entry at the archive root.
inline constexpr char kManifestName[] = "id.txt";
// The manifest's columns: the key letter in column 1 (compared with case), the value from column
// 16 (offset 15), at most 100 characters, leading and trailing characters of codes 0 to 32
// removed.
constexpr size_t kManifestValueColumn = 15;
constexpr size_t kMaxManifestValueLength = 100;

std::vector<std::string> SplitPath(const std::string& path, const std::string& separators);

// The first backslash-separated component, upper-cased (a to z only).
std::string PartOf(const std::string& name);
// True for "C", "S" and "P".
bool IsKnownPart(const std::string& part);
// True for "id.txt" in any mix of case.
bool IsManifestName(const std::string& name);
// True for an entry that the installer's manifest read would take: the read looks for the first
// entry matching the walk prefix "id.txt" (any case), which is "id.txt" itself or anything below
// a folder of that name.
bool IsManifestEntry(const std::string& name);
// What the tool says of a name at the archive root that is neither a part nor the manifest.
inline constexpr auto kExtractedByNoJobText = JoinedText(
    "is outside the parts C, S and P and is not ", kManifestName, "; no job extracts it");

// Why one path component cannot name a file or folder on Windows: empty, made of dots and blanks
// only (".", ".." and the like), holding a character Windows refuses in names (codes below 32
// and < > : " / \ | ? *), a device name (see EscapeProblem), or ending in a dot or a blank,
// which Windows drops ("x." is the file "x"). None for a plain name.
std::optional<std::string> ComponentProblem(const std::string& component);

// The first ComponentProblem among the components of `path`, split at any of `separators`.
std::optional<std::string> ComponentsProblem(const std::string& path,
                                             const std::string& separators = "\\");

// True when `relative_path` reaches its file below a folder by no other name than itself in
// another case of the letters a to z: printable ASCII only, no "~" (a short name such as
// "PROGRA~1" reaches a file whose own name is longer), and backslash-separated components that
// pass ComponentProblem (no slash, no stream, no trailing dot). Two such paths can name one file
// only when UpperCaseAscii makes them equal. What is written by several threads at once is
// limited to these names, so that a file's turn among the entries can be told from its name.
bool IsPlainAsciiPath(const std::string& relative_path);

// A name (UTF-8) as Windows compares names, without case: the letters of the Latin, Greek and
// Cyrillic scripts folded to their upper-case forms. Two names with the same folded form are one
// file on Windows.
std::string FoldCaseAsWindows(const std::string& name);

// Why a path below a destination folder would leave it or cannot be written: an empty component
// (also a leading separator: an absolute path), a component of dots and blanks only (".."), a
// colon (a drive letter), a device name of Windows (CON, NUL, COM0 to COM9, COM¹, ... also with
// an extension), which Windows opens as the device instead of a file in the folder, or a
// component ending in a dot or a blank, which Windows drops so that it names another file. Both
// backslash and slash separate, as they do on Windows. An empty path is allowed: it names the
// destination itself.
std::optional<std::string> EscapeProblem(const std::string& relative_path);

// The length of an entry's destination below the typical target of its part (see above), or none
// for a name outside the parts C, S and P. `library_folder` is the manifest's D value, empty for
// the default.
std::optional<size_t> TypicalDestinationLength(const std::string& name,
                                               const std::string& library_folder);
// Why that destination does not fit in kMaxPathLength characters ("would be installed at a path
// of 300 characters below a typical target folder; the limit is 255"), or none when it does.
std::optional<std::string> TypicalDestinationProblem(const std::string& name,
                                                     const std::string& library_folder);

// One manifest line as the columns want it: the key letter, then `label` after a blank as the
// free text of columns 2 to 15 (cut or padded with blanks to fill them), then the value from
// column 16, and CR LF.
std::string ManifestLineOf(char key, const std::string& label, const std::string& value);

// Splits text into lines at CR, LF or CR LF, stopping at the first NUL byte; a last line without
// an ending counts.
std::vector<std::string> SplitManifestLines(const std::string& text);

// The manifest's two values, read as the installer reads them: by column, the last line wins; a
// value no line gives stays none.
struct ManifestValues {
  std::optional<std::string> ide_spec;     // S
  std::optional<std::string> folder_name;  // D
};
ManifestValues ParseManifestLines(const std::vector<std::string>& lines);
ManifestValues ParseManifestText(const std::string& text);

// The first part of the rule for the library job's folder name (the D value, "Vexilor" when
// empty; IsProductFolderName below is the whole rule):
// a relative path of one or more components separated by backslashes or slashes, none empty,
// none made only of dots and characters of codes 0 to 32 ("." and ".." included), and no colon
// anywhere (no drive, no stream). "Vendor\Product" and "Vendor/Product" pass; ".", "x\..\..",
// "\x", "c:\x", "x:" and "x\\y" do not. Anything else could make the job clear its root
// folder itself or a folder outside it.
bool IsPlainRelativeFolderName(const std::string& name);

// The folders an IDE installs right below its root folder. The library job clears its product
// folder before it fills it, so a D value whose first folder is one of these would clear (a part
// of) the IDE itself: delphi32.exe and dcc32.exe in Bin, the run-time libraries in Lib.
inline constexpr const char* kIdeOwnedFolders[] = {
    "Bin",     "Bin64",   "Lib",      "Include", "Imports", "Source", "Help",  "Demos",
    "Examples", "Samples", "ObjRepos", "Projects", "Ocx",   "Redist", "Images", "Database",
    "Doc",     "Rave5"};
// The IDE-owned folder that the first component of `folder_name` names (letters a to z compared
// without case, as Windows compares them), spelled as the list spells it; none otherwise.
std::optional<std::string> IdeOwnedFolderOf(const std::string& folder_name);

// The installer's whole rule for the library job's folder name: IsPlainRelativeFolderName, and
// no IDE-owned folder first. Anything else could make the job clear a folder that is not the
// product's own.
bool IsProductFolderName(const std::string& name);

// The S value must be a list of targets (format/ide_targets.h: D or C and a digit, or BDS and a
// version from 3 to 37, separated by commas), none of them twice, and no longer than the 100
// characters the installer reads. (Defined in ide_target_checks.cpp, with the tool's other words
// about targets.)
std::optional<std::string> IdeSpecProblem(const std::string& value);
// The D value, when not empty, must pass the job's rule (IsProductFolderName) and name folders
// Windows can create: every component passing ComponentProblem.
std::optional<std::string> FolderNameProblem(const std::string& value);

// Whether the text of an id.txt entry reads as a manifest at all: text up to its first NUL byte
// holds no control characters but tab, CR, LF and the end-of-file mark (26). Data unscrambled
// with another key than the one it was made with comes out as random bytes, which hold control
// characters within the first few dozen.
bool ReadsAsManifestText(const std::string& text);

// The file names that must hold Windows programs (.exe, .dll, .bpl, .ocx, in any case).
bool IsProgramFileName(const std::string& name);
// How many leading bytes of a program file `ReadsAsWindowsProgram` needs: the offset at 0x3C of
// its header, then the four bytes there. None while `head` is too short to say.
std::optional<size_t> ProgramHeadNeeded(const std::vector<uint8_t>& head);
// Whether `head`, the first bytes of a file (at least what ProgramHeadNeeded asks), is a Windows
// program: the four bytes at the offset stored at 0x3C are "PE\0\0". "MZ" at the start proves
// nothing: the first bytes of an entry come out alike under every archive key.
bool ReadsAsWindowsProgram(const std::vector<uint8_t>& head, size_t file_size);

}  // namespace format
