// The program's configuration file, which the alarms, publishing and the
// sensors' names each keep a group of.
#pragma once

#include "base/KeyFile.h"

#include <filesystem>

namespace dazod8o {

// $XDG_CONFIG_HOME/dazod8o/dazod8o.conf (by default ~/.config/...), or
// %LOCALAPPDATA%\Dazod8O\dazod8o.ini on Windows.
std::filesystem::path ProgramConfigPath();
// That file, read as written (values literal, see KeyFile); empty when there
// is none.
KeyFile ReadProgramConfig();
// Writes it whole, safely, making its folder first; false when it could not.
bool WriteProgramConfig(const KeyFile& file);

} // namespace dazod8o
