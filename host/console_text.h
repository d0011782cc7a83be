// What a console program reads and writes as text: its arguments and its standard output and
// error, UTF-8 inside the program on every platform. POSIX takes both as they are; Windows reads
// the command line in UTF-16 and shows text on a console in UTF-16, so that any name reaches the
// program and the user whatever the code pages of the system and of the console.
#pragma once

#include <string>
#include <vector>

namespace host {

// The program's arguments after its own name, as UTF-8, from what its entry point received: on
// POSIX main's, on Windows wmain's (a program built with -municode), which the C runtime splits
// from the wide command line, so that a name no ANSI code page spells arrives whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);     // POSIX
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);  // Windows

// Makes std::cout and std::cerr show their UTF-8 text as the characters it spells where they
// write to a console. A file or a pipe receives the UTF-8 bytes as they are.
void ShowUtf8OnConsole();

}  // namespace host
