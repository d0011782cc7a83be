// The installer's command line, for deployment tools that run it without anyone at the screen.
// Portable: the text after the program's name, as the platform hands it over.
//
//   /S              no window and no message box: the job that OK would start runs at once, and
//                   the exit code says how it went (app/run/installer_exit.h)
//   /LOG=FILE       appends one line per message the user would have seen, then the exit code
//   /ARGS=TEXT      the rest of the command line, verbatim, is handed to the product's Setup.exe
//
// Arguments are separated by blanks (spaces, tabs). Double quotes group blanks into an argument
// and are removed from it ("/LOG=C:\My Logs\setup.log" or /LOG="C:\My Logs\setup.log"); there is
// no escape character, so that a folder path may end in a backslash. Switch names are compared
// without case. /ARGS= ends the installer's own arguments: everything after its "=" belongs to
// the product's setup, quotes and switches included; it is recognised only where an argument
// begins with it unquoted.
#pragma once

#include <string>

namespace app {

struct InstallerCommandLine {
  bool silent = false;
  // Empty when no log was asked for.
  std::string log_path;
  // Empty when /ARGS= was not given (or given nothing).
  std::string setup_parameters;
  // Empty when every argument was understood; otherwise a sentence naming the first one that was
  // not, for the user.
  std::string problem;
};

InstallerCommandLine ParseInstallerCommandLine(const std::string& arguments);

// What the installer shows (and logs) for a command line it did not understand: `problem`, then
// the switches it knows.
std::string CommandLineHelpText(const std::string& problem);

}  // namespace app
