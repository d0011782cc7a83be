// The program, from its arguments on; the platform's entry point (entry_posix.cpp,
// entry_win32.cpp) hands them over as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace setup_pack {

// Runs the command the arguments (those after the program's name) give; returns the exit status.
int ToolMain(const std::vector<std::string>& arguments);

}  // namespace setup_pack
