#pragma once

#include <wx/iconbndl.h>

namespace dazod8o {

// The program icon "aaaa" in its 32 x 32 and 16 x 16 pictures.
wxIconBundle ProgramIcons();

} // namespace dazod8o
