/*
 * Keeps two shared folder paths and prefers the last used.
 */
#include "services/Folders.h"

wxString startDirectory;
wxString lastDirectory;

namespace dazod8o {

wxString DialogFolder() {
    return lastDirectory.empty() ? startDirectory : lastDirectory;
}

} // namespace dazod8o
