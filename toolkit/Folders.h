// Default folders of the file dialogs.
#pragma once

#include <wx/string.h>

namespace dazod8o {

struct DialogFolders {
    // The working folder, read again at every activation of the main window.
    wxString start;
    // The folder of the last confirmed file dialog; empty until then.
    wxString last;

    // `last` if set, else `start`.
    wxString Current() const { return last.empty() ? start : last; }
};

} // namespace dazod8o
