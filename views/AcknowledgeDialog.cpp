#include "views/AcknowledgeDialog.h"

#include "views/DialogButtons.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// One line each: the log keeps a line per acknowledgement.
std::string OneLine(wxString text) {
    text.Replace(wxT("\r"), wxT(" "));
    text.Replace(wxT("\n"), wxT(" "));
    return std::string(text.Strip(wxString::both).utf8_str());
}

} // namespace

AcknowledgeDialog::AcknowledgeDialog(wxWindow* parent, const std::vector<std::string>& alarms)
    : wxDialog(parent, wxID_ANY, U8("Przyjęcie alarmu do wiadomości"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    std::string listed;
    for (const std::string& alarm : alarms)
        listed += (listed.empty() ? "" : "\n") + alarm;
    page->Add(new wxStaticText(this, wxID_ANY, U8(listed)), 0, wxALL, 10);
    page->Add(new wxStaticText(this, wxID_ANY, U8("Kto przyjmuje do wiadomości:")), 0,
              wxLEFT | wxRIGHT, 10);
    whoField_ = new wxTextCtrl(this, wxID_ANY, U8(SystemUserName()));
    page->Add(whoField_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->Add(new wxStaticText(this, wxID_ANY, U8("Komentarz (nieobowiązkowy):")), 0,
              wxLEFT | wxRIGHT, 10);
    commentField_ =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(360, -1));
    page->Add(commentField_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    problem_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problem_->SetForegroundColour(wxColour(200, 0, 0));
    page->Add(problem_, 0, wxALL, 10);
    AddAcceptButtons(this, page, [this] { return Accept(); });
    SetSizerAndFit(page);
    CentreOnParent();
    whoField_->SelectAll();
    whoField_->SetFocus();
}

bool AcknowledgeDialog::Accept() {
    who_ = OneLine(whoField_->GetValue());
    comment_ = OneLine(commentField_->GetValue());
    if (who_.empty()) {
        problem_->SetLabel(U8("Wpisz, kto przyjmuje alarm do wiadomości."));
        Layout();
        GetSizer()->Fit(this);
        return false;
    }
    return true;
}

} // namespace dazod8o
