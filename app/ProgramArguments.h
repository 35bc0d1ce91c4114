// The window program's command line, read before any window or display.
#pragma once

#include <string>
#include <vector>

namespace dazod8o {

enum class ProgramCommand { Run, Help, Version, Bad };

// Reads the arguments after the program's name: at most one measurement file
// to load once the window is shown (`file`, else empty); for Bad, `problem`
// says why in Polish.
ProgramCommand ParseProgramArguments(const std::vector<std::string>& arguments, std::string& file,
                                     std::string& problem);

// The text of --help.
std::string ProgramHelpText();

} // namespace dazod8o
