#include "archive/Stacker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "format/names.h"
#include "format/utf8.h"
#include "host/helpers.h"
#include "host/host_error.h"
#include "host/installer_ui.h"
#include "host/stored_text.h"

namespace archive {
namespace {

alignas(1) constexpr auto kLongerThanTheLimit =
    format::JoinedText("\" is longer than ", format::kMaxPathLengthText.text, " characters.");

int64_t AddClamped(int64_t a, int64_t b) {
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) {
    return std::numeric_limits<int64_t>::max();
  }
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) {
    return std::numeric_limits<int64_t>::min();
  }
  return a + b;
}

host::OutputFile CreateReplacingFile(const std::string& path) {
  try {
    return host::OutputFile::CreateReplacing(path);
  } catch (const host::HostError&) {
    // Typically a read-only file left by an earlier installation: make it normal and try again.
    // A folder of that name is left as it is (the second attempt then reports the failure).
    if (!host::FolderExists(path)) host::SetAttributes(path, 0);
    return host::OutputFile::CreateReplacing(path);
  }
}

// The end of writing a file entry: its date and attributes, through the open file.
void FinishEntryFile(host::OutputFile& file, const format::EntryHeader& header) {
  file.SetLastWriteTime(header.modified);
  file.ApplyAttributes(header.attributes);
  file.Close();
}

// Writes a file entry's decoded data whole into the open file, then finishes it.
void WriteWholeEntryFile(host::OutputFile& file, const format::EntryHeader& header,
                         const std::vector<uint8_t>& data) {
  if (!data.empty()) file.Write(data.data(), data.size());
  FinishEntryFile(file, header);
}

// Made before the program's first statement runs, so that no guard for a later first use is
// needed; never destroyed (see TheReader).
Reader* const g_reader = new Reader();

}  // namespace

Reader& TheReader() { return *g_reader; }

void Reader::SetMemory(const uint8_t* base, int32_t size) {
  memory_base_ = base;
  memory_size_ = std::max<int32_t>(size, 0);
}

std::string Reader::DecodedName(const format::EntryHeader& header) const {
  return host::DecodeStoredText(format::EntryName(header), code_page_);
}

host::InputFile& Reader::OpenFileSource() {
  if (!archive_file_) {
    throw host::HostError("No archive is open.");
  }
  return *archive_file_;
}

int64_t Reader::Position() {
  if (memory_base_ != nullptr) {
    return memory_position_;
  }
  OpenFileSource();
  return file_position_;
}

void Reader::Seek(int64_t position) {
  if (memory_base_ != nullptr) {
    memory_position_ = position;
    return;
  }
  host::InputFile& file = OpenFileSource();
  if (position < 0) {
    // Let the platform refuse it now, with its own text.
    file.Seek(position);
  }
  file_position_ = position;
}

int32_t Reader::Read(void* buffer, int32_t count) {
  if (count <= 0) {
    return 0;
  }
  if (memory_base_ == nullptr) {
    host::InputFile& file = OpenFileSource();
    if (file.Position() != file_position_) {
      file.Seek(file_position_);
    }
    const size_t delivered = file.Read(buffer, static_cast<size_t>(count));
    file_position_ += static_cast<int64_t>(delivered);
    return static_cast<int32_t>(delivered);
  }
  int32_t copied = 0;
  if (memory_position_ >= 0 && memory_position_ < memory_size_) {
    copied = static_cast<int32_t>(std::min<int64_t>(count, memory_size_ - memory_position_));
    std::memcpy(buffer, memory_base_ + memory_position_, static_cast<size_t>(copied));
  }
  memory_position_ = AddClamped(memory_position_, count);
  return copied;
}

size_t Reader::ReadAt(int64_t offset, uint8_t* bytes, size_t count) {
  Seek(offset);
  return static_cast<size_t>(Read(bytes, static_cast<int32_t>(count)));
}

bool Reader::Open(const std::string& file_name, const std::string& prefix,
                  format::EntryHeader& header) {
  try {
    walk_prefix_ = format::WalkPrefixOf(prefix);
    if (!file_name.empty()) {
      memory_base_ = nullptr;
      archive_file_.reset();
      archive_file_ = host::InputFile::OpenReadOnly(file_name);
      file_position_ = 0;
    } else {
      // Only the memory position starts again. Without a memory source a file left open by an
      // earlier walk reads on from where that walk left it; with no file either, every read
      // fails and nothing is found.
      memory_position_ = 0;
    }
    return FindNext(header);
  } catch (...) {
    return false;
  }
}

bool Reader::FindNext(format::EntryHeader& header) {
  try {
    for (;;) {
      const format::HeaderStep step = format::ReadHeaderAt(*this, Position(), header);
      keystream_ = format::StateFromSeeds(header.seeds);
      if (!step.counts) {
        return false;
      }
      data_start_ = step.data_start;
      // A next-header position beyond the source is allowed here; the next read ends the walk.
      Seek(step.next);
      // The prefix is ASCII and matched on the stored bytes, which is safe in every code page the
      // archive may use: no byte of a multi-byte character is an ASCII letter's or a
      // backslash's at the name's start, where the prefix lies.
      if (format::NameMatchesWalkPrefix(reinterpret_cast<const char*>(header.name + 1),
                                        header.name[0], walk_prefix_)) {
        return true;
      }
    }
  } catch (...) {
    return false;
  }
}

// Below the walk's prefix, decoded.
std::string Reader::RelativePath(const format::EntryHeader& header) const {
  return host::DecodeStoredText(
      format::NameBelowWalkPrefix(format::EntryName(header), walk_prefix_), code_page_);
}

std::string Reader::Destination(const format::EntryHeader& header,
                                const std::string& target_folder) const {
  std::string destination = format::AddBackslash(target_folder) + RelativePath(header);
  if (format::CharacterCount(destination) > format::kMaxPathLength) {
    throw host::HostError("Cannot extract \"" + DecodedName(header) + "\": the path \"" +
                          destination + kLongerThanTheLimit.text);
  }
  return destination;
}

std::string Reader::FailureText(const format::EntryHeader& header) const {
  return "Cannot extract \"" + DecodedName(header) + "\".";
}

bool Reader::ExtractFileEntry(format::EntryHeader& header, const std::string& destination) {
  const int64_t data_start = data_start_;
  Seek(data_start);
  const int32_t written = ExtractData(header, destination);
  Seek(data_start + header.size);
  return written == header.size;
}

bool Reader::Extract(format::EntryHeader& header, const std::string& target_folder) {
  try {
    const std::string destination = Destination(header, target_folder);
    if (format::IsFolderEntry(header)) {
      host::CreateFolderWithParents(destination);
      return true;
    }
    return ExtractFileEntry(header, destination);
  } catch (const std::exception& error) {
    host::Ui().ShowUserMessage(error.what());
    return false;
  } catch (...) {
    host::Ui().ShowUserMessage(FailureText(header));
    return false;
  }
}

// Reads the entry's data from the read position, kChunkSize bytes at a time (the transform's
// block positions start again with each chunk), each chunk decoded in place at `chunk_at(offset)`
// and its delivered bytes handed to `take`. Returns the count of bytes delivered.
template <typename ChunkAt, typename Take>
int32_t Reader::DecodeData(const format::EntryHeader& header, format::KeystreamState& keystream,
                           ChunkAt chunk_at, Take take) {
  int64_t remaining = std::max<int32_t>(header.size, 0);
  int32_t delivered_total = 0;
  while (remaining > 0) {
    const int32_t requested = static_cast<int32_t>(std::min<int64_t>(remaining, kChunkSize));
    uint8_t* chunk = chunk_at(static_cast<size_t>(delivered_total));
    const int32_t delivered = Read(chunk, requested);
    format::TransformData(chunk, static_cast<size_t>(requested), keystream, archive_key_,
                          block_stream_length_);
    take(chunk, static_cast<size_t>(delivered));
    delivered_total += delivered;
    remaining -= requested;
    // A short read means the source has ended; later reads would deliver nothing more.
    if (delivered < requested) {
      break;
    }
  }
  return delivered_total;
}

int32_t Reader::ExtractData(format::EntryHeader& header, const std::string& path) {
  host::OutputFile file = CreateReplacingFile(path);
  const int32_t delivered = DecodeData(
      header, keystream_, [&](size_t) { return chunk_buffer_; },
      [&](const uint8_t* chunk, size_t count) { file.Write(chunk, count); });
  FinishEntryFile(file, header);
  return delivered;
}

std::vector<uint8_t> Reader::ReadData(const format::EntryHeader& header) {
  const int64_t resume_at = Position();
  format::KeystreamState keystream = keystream_;
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int32_t>(header.size, 0)));
  Seek(data_start_);
  const int32_t delivered = DecodeData(
      header, keystream, [&](size_t offset) { return data.data() + offset; },
      [](const uint8_t*, size_t) {});
  data.resize(static_cast<size_t>(delivered));
  Seek(resume_at);
  return data;
}

std::string Reader::ReadText(format::EntryHeader& header) {
  Seek(data_start_);
  const int32_t requested = std::min<int32_t>(std::max<int32_t>(header.size, 0), kMaxTextSize);
  const int32_t delivered = Read(text_buffer_, requested);
  format::TransformData(text_buffer_, static_cast<size_t>(requested), keystream_, archive_key_,
                        block_stream_length_);
  Seek(0);
  return std::string(reinterpret_cast<const char*>(text_buffer_), static_cast<size_t>(delivered));
}

void Reader::Close() {
  if (memory_base_ == nullptr) archive_file_.reset();
}

void WriteEntryFile(const format::EntryHeader& header, const std::string& path,
                    const std::vector<uint8_t>& data) {
  host::OutputFile file = CreateReplacingFile(path);
  WriteWholeEntryFile(file, header, data);
}

bool WriteNewEntryFile(const format::EntryHeader& header, const std::string& path,
                       const std::vector<uint8_t>& data) {
  std::optional<host::OutputFile> file = host::OutputFile::CreateNew(path);
  if (!file) return false;
  WriteWholeEntryFile(*file, header, data);
  return true;
}

}  // namespace archive
