// A command-line program's arguments and console as UTF-8 everywhere: on
// Windows the narrow argv holds the system's code page, which drops Polish
// letters on a Western system, so the arguments are read wide instead.
#pragma once

#include <string>
#include <vector>

namespace dazod8o {

// The arguments after the program's name, in UTF-8. Elsewhere than on
// Windows they are argv's as they are.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error take UTF-8 on a Windows console; nothing elsewhere.
void UseUtf8Console();

} // namespace dazod8o
