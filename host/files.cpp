// What both halves of the file layer say alike.
#include "host/files.h"

namespace host {

std::string ParentFolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos || separator == 0) return std::string();
  return path.substr(0, separator);
}

std::string LinkedFolderText(const std::string& path) {
  return "Cannot write into \"" + path +
         "\": the folder is a link (a junction or a symbolic link) to another place.";
}

}  // namespace host
