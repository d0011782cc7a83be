// Shared pieces of the setup-pack tests: running the tool and the test image, describing a
// package tree in memory, writing it to disk with its dates and attributes, and what `list` must
// print for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "tests/support/package_builder.h"
#include "tests/support/platform_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_data.h"
#include "tests/tools/run_program.h"

namespace pack_testing {

std::string SetupPackPath();
std::string TestImagePath();

using testing_support::DosDateTime;
using testing_support::ManifestText;
using testing_support::PackageEntry;

// The attribute bits a plain file reports on this platform (Windows adds the archive bit).
uint32_t PlainFileAttributes();

// An entry for an archive written in memory: its name, attributes and date, and the same
// scrambling seeds for every entry.
archive::EntrySpec EntrySpecOf(const std::string& name, uint32_t attributes = 0,
                               uint32_t modified = 0);

// Writes the entries below `root` (installer spelling; created when missing), files with their
// data, modification times and read-only bits.
void WriteTree(const std::string& root, const std::vector<PackageEntry>& entries);

// The lines `setup-pack list` prints for an archive of `entries`: the lines of the manifest's
// targets, `target_lines`, then the entries and the count line. A folder's line ends after its
// attributes: a folder's date is whatever the disk says.
std::vector<std::string> ExpectedListing(const std::vector<PackageEntry>& entries,
                                         const std::vector<std::string>& target_lines);
// Checks `listing` line by line against ExpectedListing; a folder line is compared up to its date.
void ExpectListing(const std::string& listing, const std::vector<PackageEntry>& entries,
                   const std::vector<std::string>& target_lines);

// A tree of a few thousand entries in the three parts plus id.txt, files of many sizes (some
// spanning several 32 KiB chunks), different dates, every seventh file read-only.
std::vector<PackageEntry> LargeTree();
// What `setup-pack list` says of the target of LargeTree's id.txt (S value D7).
const std::vector<std::string>& LargeTreeTargetLines();

// `size` bytes (at least 68) that read as a Windows program: the offset stored at 0x3C of the
// header leads to "PE\0\0"; the rest is `fill`.
std::string ProgramBytes(size_t size, char fill = 'p');

std::vector<std::string> Lines(const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
// Makes `link` (installer spelling) a symbolic link to `target`. Programs cannot make links under
// Wine: then false, with the reason.
bool MakeLink(const std::string& target, const std::string& link, std::string& why_not);

class PackToolTest : public testing_support::TempFolderTest {
 protected:
  // temp_.Sub(relative) in the platform's spelling, as a user would type it.
  std::string Path(const std::string& relative) const;
  ProgramResult Pack(const std::vector<std::string>& arguments);
  ProgramResult RunImage(const std::string& image, const std::vector<std::string>& arguments = {});

 private:
  std::string CaptureFolder();
  std::string capture_folder_;
};

}  // namespace pack_testing
