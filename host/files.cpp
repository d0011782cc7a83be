// What both halves of the file layer say alike.
#include "host/files.h"

namespace host {

std::string LinkedFolderText(const std::string& path) {
  return "Cannot write into \"" + path +
         "\": the folder is a link (a junction or a symbolic link) to another place.";
}

}  // namespace host
