// Small operations on folders that the reader, the IDE lookup and the jobs share.
#pragma once

#include <string>

namespace host {

// A temporary folder ending in a backslash: the user's temporary folder (asked with a buffer of
// 144 characters), else the first existing one of "c:\Windows\Temp\", "c:\Temp\", "c:\tmp\",
// else "c:\" untested. Always returns a path.
std::string GetTempFolder();

// The fallback chain of GetTempFolder applied to a folder the caller already asked for: `asked`
// when a folder exists there, else the fallbacks above.
std::string TempFolderOrFallback(const std::string& asked);

// `path` without trailing backslashes, except right after a drive ("c:\" stays: "c:" alone means
// the drive's current folder, not its root). A path so spelled names the item itself: a trailing
// separator leads through a link to what it points at.
std::string WithoutTrailingBackslashes(std::string path);

// Deletes what it can of the folder and everything below it. Items whose names begin with a dot
// are skipped; a file is deleted without changing its attributes first (so a read-only file
// stays, and then its folder stays too); a sub-folder that is a link (symbolic link, junction,
// any reparse point) is removed as a link and never entered, so nothing outside the folder is
// deleted. A folder that is itself a link is removed as a link, its target never listed. Every
// failure is ignored.
void DeleteTree(const std::string& folder);

}  // namespace host
