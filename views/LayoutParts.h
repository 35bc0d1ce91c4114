// The pieces the window's pages are laid out with: labels, fields, fonts and
// grids as the pages' design has them.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxBoxSizer;
class wxControl;
class wxFlexGridSizer;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace dazod8o {

wxStaticText* Label(wxWindow* parent, const char* text);
wxTextCtrl* Field(wxWindow* parent, long style, const wxSize& size = wxDefaultSize);
wxFont BoldFont(int size, wxFontStyle style = wxFONTSTYLE_NORMAL);
// GTK measures a control with the font it was created with until it is first
// shown. Size it for its own font from the start, or the first layout
// squeezes it (a check box given less than it needs makes GTK complain).
void SetLabelFont(wxControl* control, const wxFont& font);
int NormalSize();
// A notebook page in the pages' background colour.
wxPanel* Page(wxWindow* notebook);
wxFlexGridSizer* FlexGrid(int rows, int cols);
// A title centred between two stretch spacers. A box, not three equal grid
// columns: those would ask for three times the title's width.
wxBoxSizer* CentredTitle(wxStaticText* title);
// The name tests and tools find a control by.
template <class W> W* Named(W* window, const char* name) {
    window->SetName(name);
    return window;
}

} // namespace dazod8o
