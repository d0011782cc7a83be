// A fixture for reader tests: puts an archive made by the writer into the memory source (a
// zero-padded area, like the package block) or into a file, and walks it the way the jobs do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_data.h"

namespace archive_testing {

using testing_support::Bytes;
using testing_support::PatternBytes;

enum class SourceKind { kMemory, kFile };
std::string SourceName(const ::testing::TestParamInfo<SourceKind>& info);

Bytes Concat(std::initializer_list<Bytes> parts);

class ReaderTest : public ::testing::TestWithParam<SourceKind> {
 protected:
  ReaderTest();
  ~ReaderTest() override;

  // A spec with the next seeds of the fixture's generator.
  archive::EntrySpec Spec(const std::string& name, uint32_t attributes = 0x20,
                          uint32_t modified = kDefaultModified);

  // Makes `archive` the reader's source of the parameter's kind. The memory source is padded with
  // zeros to `memory_size` bytes (never shorter than the archive); a file holds the archive only.
  // A test that needs the package block's whole area passes format::kArchiveCapacity.
  void UseSource(const Bytes& archive, size_t memory_size);
  // The same with kZeroTail zero bytes after the archive in memory: the walk meets zeros where
  // the archive ends, as it does in the package block, without building the block's whole area.
  void UseSource(const Bytes& archive);
  bool Open(const std::string& prefix, format::EntryHeader& header);
  // The names a walk on `prefix` finds, in order.
  std::vector<std::string> WalkNames(const std::string& prefix);
  // Extracts every entry under `prefix` into `target`, stopping at the first failure as a job does.
  bool ExtractAll(const std::string& prefix, const std::string& target);

  // Room for a whole header and a whole data chunk of zeros after the archive.
  static constexpr size_t kZeroTail = 64 * 1024;
  static constexpr uint32_t kDefaultModified = testing_support::kSampleDate;

  testing_support::TempFolder temp_;
  testing_support::RecordingUi ui_;
  archive::SeedGenerator seeds_;
  Bytes area_;
  std::string archive_file_;
};

}  // namespace archive_testing
