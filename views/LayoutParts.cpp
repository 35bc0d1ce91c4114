/*
 * Small factories that give controls and sizers the same settings on each page, plus a helper that
 * changes a control's font and fixes its minimum size to match. Controls are created as children
 * of the window passed in.
 */
#include "views/LayoutParts.h"

#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

wxStaticText* Label(wxWindow* parent, const char* text) {
    auto* label = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition,
                                   wxDefaultSize, 0);
    // A negative width means no wrapping, so the label breaks only at newlines in its own text.
    label->Wrap(-1);
    return label;
}

wxTextCtrl* Field(wxWindow* parent, long style, const wxSize& size) {
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size, style);
}

wxFont BoldFont(int size, wxFontStyle style) {
    return wxFont(size, wxFONTFAMILY_DEFAULT, style, wxFONTWEIGHT_BOLD, false, wxEmptyString);
}

// The minimum is the larger, per dimension, of the new best size and the old one plus the text's
// growth. With an old best of 100x24 and text growing from 60x16 to 75x18, it is at least 115x26.
// The old sizes must be taken before SetFont.
void SetLabelFont(wxControl* control, const wxFont& font) {
    const wxString label = control->GetLabel();
    const wxSize oldText = control->GetTextExtent(label);
    const wxSize oldBest = control->GetBestSize();
    control->SetFont(font);
    wxSize best = control->GetBestSize();
    best.IncTo(oldBest + control->GetTextExtent(label) - oldText);
    control->SetMinSize(best);
}

int NormalSize() {
    return wxNORMAL_FONT->GetPointSize();
}

wxPanel* Page(wxWindow* notebook) {
    auto* page = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    page->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVEBORDER));
    return page;
}

wxFlexGridSizer* FlexGrid(int rows, int cols) {
    auto* sizer = new wxFlexGridSizer(rows, cols, 0, 0);
    sizer->SetFlexibleDirection(wxBOTH);
    sizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    return sizer;
}

wxBoxSizer* CentredTitle(wxStaticText* title) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Equal proportions split the spare width between both spacers, while the title's 0 keeps its
    // own width.
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    sizer->Add(title, 0, 0, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    return sizer;
}

} // namespace dazod8o
