// Apart from the process starts (process_win32.cpp), which go through the shell: a program that
// only asks for its own path, as setup-pack does, then does not load shell32 and what it brings
// with it at every start.
#include "host/process.h"
#include "host/win32/win32.h"

namespace host {

std::string OwnProgramPath() {
  for (size_t capacity = MAX_PATH + 1;; capacity *= 2) {
    win32::WideText buffer(capacity);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(capacity));
    if (length == 0) return std::string();
    if (length < capacity) return win32::Narrow(buffer.data(), static_cast<int>(length));
  }
}

}  // namespace host
