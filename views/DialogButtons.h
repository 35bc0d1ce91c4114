// "Anuluj" and "OK" at the foot of a dialog, in our own words: GTK would
// label stock buttons in the desktop's language.
#pragma once

#include <functional>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

namespace dazod8o {

// OK ends the dialog only when `accept` agrees; Escape cancels.
inline void AddAcceptButtons(wxDialog* dialog, wxSizer* page, std::function<bool()> accept) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* cancel = new wxButton(dialog, wxID_ANY, wxString::FromUTF8("Anuluj"));
    auto* ok = new wxButton(dialog, wxID_ANY, wxT("OK"));
    buttons->Add(cancel, 0, wxRIGHT, 8);
    buttons->Add(ok);
    page->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    dialog->SetEscapeId(cancel->GetId());
    dialog->SetAffirmativeId(ok->GetId());
    ok->SetDefault();
    cancel->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_CANCEL); });
    ok->Bind(wxEVT_BUTTON, [dialog, accept](wxCommandEvent&) {
        if (accept())
            dialog->EndModal(wxID_OK);
    });
}

} // namespace dazod8o
