#include "app/run/command_line.h"

#include <cstring>

namespace app {
namespace {

constexpr char kSilentSwitch[] = "/S";
constexpr char kLogSwitch[] = "/LOG=";
constexpr char kArgsSwitch[] = "/ARGS=";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only the letters a to z change: a file name's other characters are never a switch's.
char UpperAsciiLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() - at < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (UpperAsciiLetter(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(const std::string& text, const char* word) {
  return text.size() == std::strlen(word) && StartsWithNoCase(text, 0, word);
}

// The argument that begins at `at` (not a blank): up to the next blank outside double quotes,
// the quotes left out. Leaves `at` after it.
std::string TakeArgument(const std::string& line, size_t& at) {
  std::string argument;
  bool quoted = false;
  for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
    if (line[at] == '"') {
      quoted = !quoted;
    } else {
      argument += line[at];
    }
  }
  return argument;
}

}  // namespace

InstallerCommandLine ParseInstallerCommandLine(const std::string& arguments) {
  InstallerCommandLine command_line;
  size_t at = 0;
  for (;;) {
    while (at < arguments.size() && IsBlank(arguments[at])) ++at;
    if (at == arguments.size()) break;
    if (StartsWithNoCase(arguments, at, kArgsSwitch)) {
      command_line.setup_parameters = arguments.substr(at + std::strlen(kArgsSwitch));
      break;
    }
    const std::string argument = TakeArgument(arguments, at);
    if (EqualsNoCase(argument, kSilentSwitch)) {
      command_line.silent = true;
    } else if (StartsWithNoCase(argument, 0, kLogSwitch) &&
               argument.size() > std::strlen(kLogSwitch)) {
      command_line.log_path = argument.substr(std::strlen(kLogSwitch));
    } else if (command_line.problem.empty()) {
      // The rest is still read: a later /S keeps the run silent, a later /LOG= gets the lines.
      // A /LOG= without a file is unknown too.
      command_line.problem = "Unknown switch \"" + argument + "\".";
    }
  }
  return command_line;
}

std::string CommandLineHelpText(const std::string& problem) {
  return problem +
         "\n\n"
         "/S - install without a window\n"
         "/LOG=file - add what the installer reports to the file\n"
         "/ARGS=text - the rest of the line goes to the product's Setup.exe";
}

}  // namespace app
