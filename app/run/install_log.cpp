#include "app/run/install_log.h"

#include <exception>
#include <utility>

#include "format/utf8.h"

namespace app {
namespace {

// The installer runs on Windows: its log is a Windows text file.
constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string LogLineOf(const std::string& text) {
  std::string line = format::RepairedUtf8(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

InstallLog::InstallLog(std::string path) : path_(std::move(path)) {}

void InstallLog::Add(const std::string& text) { Append(LogLineOf(text)); }

void InstallLog::AddExitCode(int code) {
  // A small number, never negative.
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + code % 10));
    code /= 10;
  } while (code > 0);
  Append(digits);
}

void InstallLog::Append(const std::string& line) {
  if (path_.empty()) return;
  host::ScopedLock lock(mutex_);
  try {
    if (!open_tried_) {
      open_tried_ = true;
      file_ = host::OutputFile::OpenAppending(path_);
    }
    // One write per line: lines of two programs sharing the log never interleave.
    const std::string text = line + kLineEnd;
    if (file_) file_->Write(text.data(), text.size());
  } catch (const std::exception&) {
    file_.reset();
  }
}

}  // namespace app
