// The archive reader: a source (the package block's archive area in memory, or an archive file),
// the key and block stream length that unscramble its data, the code page of its names, and the
// read position of one walk. A walk is Open, then Extract on each entry found followed by
// FindNext, until nothing more is found; a text read is Open and one ReadText. Close ends either.
//
// The installer has one reader (TheReader), whose operations are the module's functions below:
// the window uses it before a job starts (the manifest), and the running job is its only user
// afterwards. setup-pack's commands make readers of their own over the package they read.
//
// The source is the memory source while a memory base is set, and an archive file otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "format/entry_header.h"
#include "format/header_step.h"
#include "format/transform.h"
#include "host/files.h"

namespace archive {

constexpr int32_t kChunkSize = 32'768;
constexpr int32_t kMaxTextSize = 10'000;

class Reader final : public format::ArchiveBytes {
 public:
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void SetMemory(const uint8_t* base, int32_t size);
  void SetKey(uint32_t key) { archive_key_ = key; }
  void SetBlockStreamLength(int32_t length) { block_stream_length_ = length; }
  // The code page of the package's 8-bit texts: names are decoded with it where they become paths
  // and messages (the walk itself compares the stored bytes), the manifest's values where they
  // are read. The system's ANSI code page until set.
  void SetCodePage(format::CodePage code_page) { code_page_ = code_page; }
  format::CodePage code_page() const { return code_page_; }
  // The entry's name as text (UTF-8), decoded with the archive's code page.
  std::string DecodedName(const format::EntryHeader& header) const;

  // Memory source: sets the position. File source: records it (the file is moved when a read
  // needs it there); a negative position throws host::HostError, as does a missing file.
  void Seek(int64_t position);
  // Memory source: copies what lies inside the area and advances the position by `count`
  // whatever was copied. File source: reads up to `count` bytes; a failure throws. Returns the
  // count copied.
  int32_t Read(void* buffer, int32_t count);

  // Starts a walk over the entries whose names begin with `prefix` (upper-cased a to z only,
  // backslash appended; empty matches all). An empty file name selects the memory source;
  // without one, a file left open by an earlier walk reads on from where that walk left it.
  // Any error gives false, without a message.
  bool Open(const std::string& file_name, const std::string& prefix, format::EntryHeader& header);
  // The next header of the walk read at the read position (format/header_cursor.h) that lies
  // below the walk's prefix. False at the walk's end or on any error.
  bool FindNext(format::EntryHeader& header);

  // Writes the current entry below `target_folder` (UTF-8): a folder entry is created (with
  // parents), a file entry is written with its date and attributes. Every error is shown with
  // Ui().ShowUserMessage; a destination path over kMaxPathLength characters (counted in
  // characters, not bytes) fails with a message naming it. After a failure the read position is
  // undefined.
  bool Extract(format::EntryHeader& header, const std::string& target_folder);
  // Writes the current entry's data to `path`; returns the count of bytes delivered by the
  // source. Throws host::HostError when the file cannot be created or written.
  int32_t ExtractData(format::EntryHeader& header, const std::string& path);

  // For a caller that writes file entries from threads of its own (the extraction pass's
  // writers, archive/entry_writers.h), the pieces of Extract one by one:
  // Where Extract writes the current entry below `target_folder`. Throws host::HostError with
  // Extract's message when that path is over kMaxPathLength characters.
  std::string Destination(const format::EntryHeader& header,
                          const std::string& target_folder) const;
  // The current file entry's data, decoded: `size` bytes, fewer when the source ends first. The
  // walk's position and keystream are left as they were. A file source's error passes to the
  // caller. The data is held whole: the caller bounds `size` first.
  std::vector<uint8_t> ReadData(const format::EntryHeader& header);
  // What Extract shows when a failure carries no text of its own.
  std::string FailureText(const format::EntryHeader& header) const;

  // The first min(size, 10,000) bytes of the current entry's data, NULs included; leaves the read
  // position at 0. A file source's read or seek error passes to the caller.
  std::string ReadText(format::EntryHeader& header);
  // Ends a walk. While the memory source is in use an archive file opened earlier stays open.
  void Close();

  // The walk reads its headers as Seek and Read read any bytes.
  size_t ReadAt(int64_t offset, uint8_t* bytes, size_t count) override;

 private:
  int64_t Position();
  host::InputFile& OpenFileSource();
  std::string RelativePath(const format::EntryHeader& header) const;
  bool ExtractFileEntry(format::EntryHeader& header, const std::string& destination);
  template <typename ChunkAt, typename Take>
  int32_t DecodeData(const format::EntryHeader& header, format::KeystreamState& keystream,
                     ChunkAt chunk_at, Take take);

  // Positions are kept in 64 bits so that advancing by a count or jumping over an entry's data
  // cannot overflow, whatever a damaged header says.
  const uint8_t* memory_base_ = nullptr;
  int64_t memory_size_ = 0;
  int64_t memory_position_ = 0;
  std::optional<host::InputFile> archive_file_;
  // The file source's read position. A seek only records it; the file itself is moved when a
  // read needs it somewhere else. A walk seeks past every entry's data and back again for each
  // entry it extracts, and reads straight on from where the data ends: done lazily, the seeks of
  // a walk cost no system call at all.
  int64_t file_position_ = 0;
  std::string walk_prefix_;
  int64_t data_start_ = 0;
  format::KeystreamState keystream_{};
  uint32_t archive_key_ = 0;
  int32_t block_stream_length_ = 0;
  format::CodePage code_page_ = format::CodePage::kSystemAnsi;
  // The only buffers data passes through: one for extraction, one for the text read. Aligned to
  // a cache line: file data (read from or written to the page cache) starts on page boundaries,
  // and some processors copy much slower when the target lies a few bytes past the source
  // modulo 4096 (docs/performance.md).
  alignas(64) uint8_t chunk_buffer_[kChunkSize];
  alignas(64) uint8_t text_buffer_[kMaxTextSize];
};

// The installer's one reader. Never destroyed: Cancel ends the process without waiting for a job
// thread that may still be inside it, so no exit-time destructor may free it under that thread.
Reader& TheReader();

// The reader's operations as the installer names them, on TheReader().
inline void SetArchiveMemory(const uint8_t* base, int32_t size) { TheReader().SetMemory(base, size); }
inline void SetArchiveKey(uint32_t key) { TheReader().SetKey(key); }
inline void SetBlockStreamLength(int32_t length) { TheReader().SetBlockStreamLength(length); }
inline void SetArchiveCodePage(format::CodePage code_page) { TheReader().SetCodePage(code_page); }
inline format::CodePage ArchiveCodePage() { return TheReader().code_page(); }
inline std::string DecodedEntryName(const format::EntryHeader& header) {
  return TheReader().DecodedName(header);
}
inline void SeekArchive(int64_t position) { TheReader().Seek(position); }
inline int32_t ReadArchive(void* buffer, int32_t count) { return TheReader().Read(buffer, count); }
inline bool OpenArchive(const std::string& file_name, const std::string& prefix,
                        format::EntryHeader& header) {
  return TheReader().Open(file_name, prefix, header);
}
inline bool FindNextEntry(format::EntryHeader& header) { return TheReader().FindNext(header); }
inline bool ExtractEntry(format::EntryHeader& header, const std::string& target_folder) {
  return TheReader().Extract(header, target_folder);
}
inline int32_t ExtractEntryData(format::EntryHeader& header, const std::string& path) {
  return TheReader().ExtractData(header, path);
}
inline std::string EntryDestination(const format::EntryHeader& header,
                                    const std::string& target_folder) {
  return TheReader().Destination(header, target_folder);
}
inline std::vector<uint8_t> ReadEntryData(const format::EntryHeader& header) {
  return TheReader().ReadData(header);
}
inline std::string ExtractFailureText(const format::EntryHeader& header) {
  return TheReader().FailureText(header);
}
inline std::string ReadEntryText(format::EntryHeader& header) {
  return TheReader().ReadText(header);
}
inline void CloseArchive() { TheReader().Close(); }

// Writes `data` as the file entry's file at `path`, as Extract writes it (replacing a file, with
// the entry's date and attributes). Uses no reader, so any thread may call it. Throws
// host::HostError when the file cannot be created or written.
void WriteEntryFile(const format::EntryHeader& header, const std::string& path,
                    const std::vector<uint8_t>& data);
// WriteEntryFile for a file that must be new: false, with nothing written, when no new file can
// be created at `path` (the name is taken, the folder is missing, access is refused); the caller
// then writes it with WriteEntryFile, in its turn, which replaces a file or reports why it
// cannot. Throws host::HostError when the new file cannot be written.
bool WriteNewEntryFile(const format::EntryHeader& header, const std::string& path,
                       const std::vector<uint8_t>& data);

}  // namespace archive
