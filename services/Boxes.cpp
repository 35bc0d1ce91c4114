#include "services/Boxes.h"

#include <wx/translation.h>

namespace dazod8o {

ProgramBox::ProgramBox(const wxString& message, const wxString& caption, long style)
    : wxMessageDialog(nullptr, message, caption, style) {
    // GTK would label its stock buttons in the desktop's language, not the
    // program's; texts of our own come from the toolkit's catalogue.
    SetYesNoCancelLabels(wxGetTranslation("&Yes"), wxGetTranslation("&No"),
                         wxGetTranslation("&Cancel"));
    SetOKLabel(wxGetTranslation("&OK"));
}

void ShowBox(const wxString& message, const wxString& caption, long style) {
    ProgramBox(message, caption, style).ShowModal();
}

bool AskYesNo(const wxString& question, const wxString& caption, long icon) {
    ProgramBox box(question, caption, wxYES_NO | wxNO_DEFAULT | icon);
    return box.ShowModal() == wxID_YES;
}

} // namespace dazod8o
