/*
 * Sets up the reader tests' archive source and walks it with the reader's own calls. The
 * constructor resets the reader's global state, so every test starts with no open archive, no
 * memory area and the default key and block stream length. The destructor closes the archive and
 * drops the memory area again. UseSource installs the archive as a zero-padded area_ or as a
 * temporary file, and Open passes archive_file_, which stays empty for the memory source.
 * WalkNames and ExtractAll run the OpenArchive-then-FindNextEntry loop and close the archive
 * afterwards.
 */
#include "tests/archive/reader_fixture.h"

#include <algorithm>

namespace archive_testing {

std::string SourceName(const ::testing::TestParamInfo<SourceKind>& info) {
  return info.param == SourceKind::kMemory ? "Memory" : "File";
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

ReaderTest::ReaderTest() {
  archive::CloseArchive();
  archive::SetArchiveMemory(nullptr, 0);
  archive::SetArchiveKey(archive::kDefaultArchiveKey);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
}

ReaderTest::~ReaderTest() {
  archive::CloseArchive();
  archive::SetArchiveMemory(nullptr, 0);
}

archive::EntrySpec ReaderTest::Spec(const std::string& name, uint32_t attributes,
                                    uint32_t modified) {
  archive::EntrySpec spec;
  spec.name = name;
  spec.attributes = attributes;
  spec.modified = modified;
  spec.seeds = seeds_.Next();
  return spec;
}

void ReaderTest::UseSource(const Bytes& archive, size_t memory_size) {
  if (GetParam() == SourceKind::kMemory) {
    area_ = archive;
    // Pads with zeros but never cuts the archive: a 100-byte archive with memory_size 0 stays 100
    // bytes, with no zeros to stop the walk.
    area_.resize(std::max(archive.size(), memory_size), 0);
    archive::SetArchiveMemory(area_.data(), static_cast<int32_t>(area_.size()));
    // An empty name makes Open select the memory area instead of a file.
    archive_file_.clear();
  } else {
    archive_file_ = temp_.Sub("archive.bin");
    testing_support::WriteTextFile(archive_file_, std::string(archive.begin(), archive.end()));
  }
}

void ReaderTest::UseSource(const Bytes& archive) { UseSource(archive, archive.size() + kZeroTail); }

bool ReaderTest::Open(const std::string& prefix, format::EntryHeader& header) {
  return archive::OpenArchive(archive_file_, prefix, header);
}

std::vector<std::string> ReaderTest::WalkNames(const std::string& prefix) {
  std::vector<std::string> names;
  format::EntryHeader header;
  for (bool found = Open(prefix, header); found; found = archive::FindNextEntry(header)) {
    names.push_back(format::EntryName(header));
  }
  archive::CloseArchive();
  return names;
}

bool ReaderTest::ExtractAll(const std::string& prefix, const std::string& target) {
  format::EntryHeader header;
  bool ok = true;
  for (bool found = Open(prefix, header); found; found = archive::FindNextEntry(header)) {
    // The first failed entry stops the loop, so later entries are left unwritten.
    if (!archive::ExtractEntry(header, target)) {
      ok = false;
      break;
    }
  }
  // Closing here lets the next Open begin at the archive's start.
  archive::CloseArchive();
  return ok;
}

}  // namespace archive_testing
