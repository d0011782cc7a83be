// One description of a package's entries for every test, and packages built from it in memory by
// the project's own writer. The tools tests also write the same description to disk as a tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "tests/support/test_data.h"

namespace testing_support {

// An entry's data. Some fixtures carry file contents as text and others as bytes; both convert.
struct EntryData : std::string {
  EntryData() = default;
  EntryData(std::string text) : std::string(std::move(text)) {}
  EntryData(const char* text) : std::string(text) {}
  EntryData(const Bytes& bytes) : std::string(bytes.begin(), bytes.end()) {}
};

// One entry of a package, in the order the archive stores it: a folder, or a file with its data.
struct PackageEntry {
  std::string name;  // archive spelling: relative, backslashes
  bool folder = false;
  EntryData data;
  bool read_only = false;
  uint32_t modified = kSampleDate;  // DOS date-time, local time
};

// The attribute bits an entry is stored with: the folder bit for a folder; for a file the archive
// bit, which Windows sets on every file it writes, and the read-only bit when it is read-only.
uint32_t AttributesOf(const PackageEntry& entry);

// How a package is scrambled: the installer's key and block stream length unless a test picks
// its own, and the seeds of each entry drawn in order from `seeds`.
struct PackageOptions {
  uint32_t key = archive::kDefaultArchiveKey;
  int32_t block_stream_length = archive::kInstallerBlockStreamLength;
  archive::SeedGenerator seeds = archive::SeedGenerator();
};

// The archive of `entries`, in their order.
Bytes BuildPackage(const std::vector<PackageEntry>& entries, const PackageOptions& options = {});

// A manifest line: the key letter, the free text `label` and blanks up to the value's column, the
// value, CR LF.
std::string ManifestLine(char key, const std::string& value, const std::string& label = "");
// An id.txt as a vendor writes one: an S line giving `ide_spec` and a D line giving `folder_name`
// (even when that is empty), each labelled in its free text.
std::string ManifestText(const std::string& ide_spec, const std::string& folder_name);

}  // namespace testing_support
