/*
 * Lets the user edit the MQTT publishing settings on a copy and hands them over only once they are
 * accepted. The constructor fills the fields, Accept reads them back into settings_, and
 * EditPublishing applies that copy after ShowModal returns wxID_OK. While the dialog is open, a
 * timer keeps rereading the state from the ProgramPublishing object, which is held by reference
 * and so must outlive the dialog.
 */
#include "views/PublishDialog.h"

#include "services/ProgramConfig.h"
#include "toolkit/Boxes.h"
#include "views/DialogButtons.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

} // namespace

PublishDialog::PublishDialog(wxWindow* parent, const ProgramPublishing& publishing,
                             const PublishSettings& settings)
    : wxDialog(parent, wxID_ANY, U8("Publikowanie MQTT"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      publishing_(publishing), settings_(settings) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    on_ = new wxCheckBox(this, wxID_ANY, U8("Publikuj każdy pomiar w brokerze MQTT"));
    on_->SetValue(settings.on);
    page->Add(on_, 0, wxALL, 10);
    page->Add(new wxStaticText(this, wxID_ANY,
                               U8("Adres brokera: mqtt://[użytkownik@]host[:port][/przedrostek]")),
              0, wxLEFT | wxRIGHT, 10);
    address_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings.url.c_str()));
    // 45 widths of "m" make the minimum width follow the font; -1 leaves the height to the
    // control.
    address_->SetMinSize(wxSize(address_->GetTextExtent(wxT("m")).x * 45, -1));
    page->Add(address_, 0, wxEXPAND | wxALL, 10);
    page->Add(new wxStaticText(this, wxID_ANY,
                               U8("Hasło (zapisywane w pliku, który może czytać tylko Twoje "
                                  "konto):")),
              0, wxLEFT | wxRIGHT, 10);
    password_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings.password.c_str()),
                               wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    page->Add(password_, 0, wxEXPAND | wxALL, 10);
    page->Add(new wxStaticText(this, wxID_ANY,
                               U8("Nazwa urządzenia (w tematach i w Home Assistant; puste: numer "
                                  "termometru lub nazwa portu):")),
              0, wxLEFT | wxRIGHT, 10);
    name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings.name.c_str()));
    page->Add(name_, 0, wxEXPAND | wxALL, 10);
    homeAssistant_ = new wxCheckBox(this, wxID_ANY, U8("Ogłaszaj czujniki w Home Assistant"));
    homeAssistant_->SetValue(settings.homeAssistant);
    page->Add(homeAssistant_, 0, wxLEFT | wxRIGHT, 10);
    page->Add(
        new wxStaticText(this, wxID_ANY,
                         U8("Pomiar trafia do tematu <przedrostek>/<urządzenie>/pomiar jako JSON;\n"
                            "gdy broker jest niedostępny, pomiary czekają w kolejce.")),
        0, wxALL, 10);
    // Room for three lines: the state, why there is no connection, the queue.
    status_ = new wxStaticText(this, wxID_ANY, wxT("Stan:\n \n "), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE);
    // The three placeholder lines give the control its height when the dialog is fitted. With
    // wxST_NO_AUTORESIZE a later label does not change that, so the dialog does not jump as the
    // state changes.
    page->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    problem_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problem_->SetForegroundColour(wxColour(200, 0, 0));
    page->Add(problem_, 0, wxEXPAND | wxALL, 10);

    AddAcceptButtons(this, page, [this] { return Accept(); });
    SetSizerAndFit(page);
    // Called after the fitting, which has to measure the placeholder's three lines, and before the
    // timer, whose first tick comes half a second later.
    ShowStatus();
    CentreOnParent();
    // The timer is a member, so it stops when the dialog is destroyed and the captured `this` is
    // not used afterwards.
    statusTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowStatus(); });
    statusTimer_.Start(500);
}

wxString PublishDialog::StatusLine() const {
    return status_->GetLabel();
}

// Breaks the state into lines: only the first " (" is replaced, but every "; ". A text "A (b; c)"
// shows as "Stan: A", "(b" and "c)".
void PublishDialog::ShowStatus() {
    wxString line = U8("Stan: ") + publishing_.StatusText();
    line.Replace(wxT(" ("), wxT("\n("), false);
    line.Replace(wxT("; "), wxT("\n"));
    // The label is set only when it differs, which spares a repaint at every tick.
    if (line != status_->GetLabel())
        status_->SetLabel(line);
}

// Fills a local copy, so a refusal leaves settings_ as it was. A password moved out of the address
// stays moved in the fields even then.
bool PublishDialog::Accept() {
    PublishSettings read;
    read.on = on_->GetValue();
    read.url = std::string(address_->GetValue().Strip(wxString::both).utf8_str());
    // A password typed into the address is not kept there, nor shown.
    if (const auto [first, last] = UrlPasswordSpan(read.url); first < last) {
        // When the address parses, the password is the one the parser found; otherwise it is the
        // raw characters of the span. The span's positions belong to the address as typed, so the
        // password is taken before read.url is rewritten. The parser's reason is dropped here,
        // since the settings are judged as a whole below.
        MqttTarget target;
        std::string ignored;
        const std::string password = ParseMqttUrl(read.url, target, ignored)
                                         ? target.password
                                         : read.url.substr(first, last - first);
        password_->ChangeValue(wxString::FromUTF8(password.c_str()));
        read.url = UrlWithoutPassword(read.url);
        address_->ChangeValue(wxString::FromUTF8(read.url.c_str()));
    }
    // Read after the move above, so a password from the address is included. It is not stripped
    // like the address and the name, as blanks may belong to it.
    read.password = std::string(password_->GetValue().utf8_str());
    read.homeAssistant = homeAssistant_->GetValue();
    read.name = std::string(name_->GetValue().Strip(wxString::both).utf8_str());
    // An address that does not read is refused only when it is to be used.
    if (const std::string problem = PublishSettingsProblem(read, publishing_.DeviceName());
        read.on && !problem.empty()) {
        problem_->SetLabel(wxString::FromUTF8(problem.c_str()));
        // The label was empty when the dialog was first fitted, so the window has to grow to show
        // the reason.
        Layout();
        GetSizer()->Fit(this);
        return false;
    }
    problem_->SetLabel(wxEmptyString);
    settings_ = read;
    return true;
}

wxString PublishDialog::Problem() const {
    return problem_->GetLabel();
}

void EditPublishing(wxWindow* parent, ProgramPublishing& publishing) {
    PublishDialog dialog(parent, publishing);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (!publishing.Apply(dialog.Settings()))
        ShowBox(U8("Nie można zapisać ustawień publikowania w pliku:\n") +
                    wxString(ProgramConfigPath().native()),
                U8("BŁĄD"), wxOK | wxICON_ERROR);
}

} // namespace dazod8o
