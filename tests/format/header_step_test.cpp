/*
 * Tests ReadHeaderAt, which reads one stored header at an offset through an ArchiveBytes source
 * and reports whether it counts, how many bytes arrived, where its data starts and where the next
 * header lies. It also tests WalkArchive, the tool's walk over an archive held in memory. Headers
 * are filled in as EntryHeader values and scrambled with TransformHeader, so they are read as an
 * archive stores them. ShiftedBytes places those bytes at any 64-bit offset without memory behind
 * it.
 */
#include "format/header_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "format/entry_header.h"
#include "format/header_cursor.h"
#include "format/transform.h"

namespace format {
namespace {

using Bytes = std::vector<uint8_t>;

// One stored header (scrambled) of `name` with `size`.
Bytes StoredHeader(const char* name, int32_t size) {
  EntryHeader header{};
  // The name is length-prefixed: its first byte holds the length and the characters follow.
  header.name[0] = static_cast<uint8_t>(std::strlen(name));
  std::memcpy(header.name + 1, name, header.name[0]);
  header.size = size;
  Bytes bytes(kEntryHeaderSize);
  std::memcpy(bytes.data(), &header, kEntryHeaderSize);
  TransformHeader(bytes.data());
  return bytes;
}

// Bytes that read like an archive of `stored` from any offset on, for offsets no memory holds.
class ShiftedBytes final : public ArchiveBytes {
 public:
  ShiftedBytes(const Bytes& stored, int64_t at) : stored_(stored), at_(at) {}
  size_t ReadAt(int64_t offset, uint8_t* bytes, size_t count) override {
    // Offsets before at_ or past the stored bytes deliver 0, and a read near the end delivers only
    // what remains.
    if (offset < at_ || offset - at_ >= static_cast<int64_t>(stored_.size())) return 0;
    const size_t from = static_cast<size_t>(offset - at_);
    const size_t copied = std::min(count, stored_.size() - from);
    std::memcpy(bytes, stored_.data() + from, copied);
    return copied;
  }

 private:
  const Bytes& stored_;
  int64_t at_;
};

TEST(HeaderStepTest, AHeaderCountsWhenWholeWithASizeNotNegative) {
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    Bytes stored;
    int64_t at;  // where the header lies
    bool counts;
    size_t delivered;
    int64_t data_start;
    int64_t next;
  };
  Bytes cut = StoredHeader("a.txt", 5);
  cut.resize(kEntryHeaderSize - 1);
  // With a 272-byte header, a header at 0 of size 5 gives data at 272 and the next at 277; at
  // kLast - 300 the data starts at kLast - 28, and adding the int32 maximum would pass kLast, so
  // next stays at kLast.
  const Case cases[] = {
      {"a header and its data", StoredHeader("a.txt", 5), 0, true, 272, 272, 277},
      {"further on", StoredHeader("b", 0), 1000, true, 272, 1272, 1272},
      {"one byte short", cut, 0, false, 271, 0, 0},
      {"nothing left", Bytes(), 0, false, 0, 0, 0},
      {"a negative size", StoredHeader("c", -1), 0, false, 272, 0, 0},
      {"zero bytes, which read as a negative size", Bytes(kEntryHeaderSize), 0, false, 272, 0, 0},
      {"the largest size near the last position: the next stays there",
       StoredHeader("d", std::numeric_limits<int32_t>::max()), kLast - 300, true, 272, kLast - 28,
       kLast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShiftedBytes bytes(c.stored, c.at);
    EntryHeader header{};
    const HeaderStep step = ReadHeaderAt(bytes, c.at, header);
    EXPECT_EQ(step.counts, c.counts);
    EXPECT_EQ(step.delivered, c.delivered);
    // data_start and next are checked only when the header counts.
    if (c.counts) {
      EXPECT_EQ(step.data_start, c.data_start);
      EXPECT_EQ(step.next, c.next);
    }
  }
}

// The tool's walk ends where the step says a header does not count, and tells why.
TEST(HeaderStepTest, TheToolsWalkEndsWhereTheStepEnds) {
  // The 272-byte header plus 2 data bytes puts the second header at 274, where its size of -7 ends
  // the walk.
  Bytes archive = StoredHeader("a", 2);
  archive.insert(archive.end(), {'h', 'i'});
  const Bytes second = StoredHeader("b", -7);
  archive.insert(archive.end(), second.begin(), second.end());
  const ArchiveWalk walk = WalkArchive(archive.data(), archive.size());
  ASSERT_EQ(walk.entries.size(), 1u);
  EXPECT_EQ(walk.entries[0].name, "a");
  EXPECT_EQ(walk.end, WalkEnd::kNegativeSize);
  EXPECT_EQ(walk.end_offset, 274u);
  EXPECT_EQ(walk.end_value, -7);
}

}  // namespace
}  // namespace format
