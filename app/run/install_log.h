// The log that /LOG= asks for: one line per message the user would have seen (the entries'
// error texts, the reports, the status texts), then a line with the exit code. It is appended
// to, in UTF-8, each line as it comes, so that a run cut off still leaves what it said so far.
// Portable.
#pragma once

#include <optional>
#include <string>

#include "host/files.h"
#include "host/thread.h"

namespace app {

// The log's line for a message (UTF-8, as every text of the installer): the text with every
// line break (a CR or an LF) shown as a space, so that one message is one line, and whatever is
// not UTF-8 shown as U+FFFD, so that the log is UTF-8 throughout. No line end.
std::string LogLineOf(const std::string& text);

class InstallLog {
 public:
  // An empty path: no log, every line goes nowhere.
  explicit InstallLog(std::string path);
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Appends the message's line and a line end; from any thread. The file is opened at the first
  // line. A log that cannot be opened or written never stops an installation: that line and
  // every later one are dropped.
  void Add(const std::string& text);
  void AddExitCode(int code);

 private:
  void Append(const std::string& line);

  std::string path_;
  host::Mutex mutex_;
  bool open_tried_ = false;
  std::optional<host::OutputFile> file_;
};

}  // namespace app
