// An open native file (a Windows HANDLE, a POSIX descriptor) that its owner closes: the moves and
// the closing that every open file and folder of the platform layer shares, written once. Each
// platform gives only its close call (CloseNativeFile, in files_win32.cpp and files_posix.cpp).
#pragma once

#include "host/native.h"

namespace host {

// Closes `file` and ignores what the platform reports: a file let go without Close has no one
// left to tell.
void CloseNativeFile(NativeFile file);

// Holds an open file, or nothing (kNoNativeFile). Move-only; the destructor closes what it holds.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeFile file) : file_(file) {}
  FileHandle(FileHandle&& other) noexcept;
  // Closes what this one held, then takes the other's file.
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  NativeFile get() const { return file_; }
  // Gives the file up unclosed, for a caller whose close must report its outcome; kNoNativeFile
  // when there is none.
  NativeFile Release();

 private:
  NativeFile file_ = kNoNativeFile;
};

}  // namespace host
