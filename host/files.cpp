// What both halves of the file layer say alike.
#include "host/files.h"

#include <utility>

namespace host {

// The open files' moves and destructors are their FileHandle's.

OutputFile::OutputFile(NativeFile file, std::string path, bool created_new)
    : file_(file), path_(std::move(path)), created_new_(created_new) {}
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept = default;
OutputFile::~OutputFile() = default;

InputFile::InputFile(NativeFile file, std::string path) : file_(file), path_(std::move(path)) {}
InputFile::InputFile(InputFile&& other) noexcept = default;
InputFile& InputFile::operator=(InputFile&& other) noexcept = default;
InputFile::~InputFile() = default;

HeldFolder::HeldFolder(NativeFile folder, std::string path)
    : folder_(folder), path_(std::move(path)) {}
HeldFolder::HeldFolder(HeldFolder&& other) noexcept = default;
HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept = default;
HeldFolder::~HeldFolder() = default;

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
