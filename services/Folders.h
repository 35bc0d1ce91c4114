// Default folders of the file dialogs.
#pragma once

#include <wx/string.h>

// The working folder, read again at every activation of the main window.
extern wxString startDirectory;
// The folder of the last confirmed file dialog; empty until then.
extern wxString lastDirectory;

namespace dazod8o {

// lastDirectory if set, else startDirectory.
wxString DialogFolder();

} // namespace dazod8o
