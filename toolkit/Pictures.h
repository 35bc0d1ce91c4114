// The toolbar pictures, found wherever the program starts.
#pragma once

#include <vector>
#include <wx/bitmap.h>
#include <wx/string.h>

namespace dazod8o {

// Where the pictures are looked for, in order: "Ikony" in the working folder,
// beside the executable, and in the installed data folder.
std::vector<wxString> PictureFolders();

// The first of `folders` that holds `fileName`; empty when none does.
wxString FindPicture(const wxString& fileName, const std::vector<wxString>& folders);

// The picture from the first folder that has a readable one, else the
// program's own copy; never a box, never a blank tool.
wxBitmap ToolPicture(const wxString& fileName);

} // namespace dazod8o
