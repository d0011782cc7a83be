#include "host/file_handle.h"

#include <utility>

namespace host {
namespace {

void CloseHeld(NativeFile file) {
  if (file != kNoNativeFile) CloseNativeFile(file);
}

}  // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept : file_(other.Release()) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    CloseHeld(file_);
    file_ = other.Release();
  }
  return *this;
}

FileHandle::~FileHandle() { CloseHeld(file_); }

NativeFile FileHandle::Release() { return std::exchange(file_, kNoNativeFile); }

}  // namespace host
