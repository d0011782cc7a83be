#include <unistd.h>

#include <vector>

#include "host/files.h"
#include "host/process.h"

namespace host {

std::string OwnProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  return FromNativePath(std::string(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace host
