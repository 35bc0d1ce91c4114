/*
 * Gives file dialogs the last folder, or the starting one while no last folder is set.
 */
#include "app/Folders.h"

wxString startDirectory;
wxString lastDirectory;

wxString DialogFolder() {
    return lastDirectory.empty() ? startDirectory : lastDirectory;
}
