/*
 * Shows the notification settings as a form and turns the form back into settings. The constructor
 * fills the fields, putting the rejected text in place of the value for entries that had a fault.
 * Accept writes the form out as settings-file text, runs it through the file's reader and replaces
 * the stored settings only when every check passes. The test button goes through Accept first,
 * then sends with the accepted settings and shows the answer when it arrives.
 */
#include "views/NotifyPanel.h"

#include "services/ProgramNotifications.h"

#include <cstdio>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Blanks at both ends are dropped, so a field holding only spaces counts as empty.
std::string Text(wxTextCtrl* field) {
    return std::string(field->GetValue().Strip(wxString::both).utf8_str());
}

std::string Joined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text;
}

// %g drops trailing zeros and keeps six significant digits: 5.0 shows as "5" and 0.5 as "0.5".
std::string MinutesText(double minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", minutes);
    return text;
}

} // namespace

NotifyPanel::NotifyPanel(wxWindow* parent, ProgramNotifications& notifications)
    : wxPanel(parent), notifications_(notifications), settings_(notifications.Settings()),
      self_(std::make_shared<NotifyPanel*>(this)) {
    // Keyed by setting name, so if a key has several faults the last one is shown.
    std::map<std::string, SettingsFault> faults;
    for (const SettingsFault& fault : notifications.Faults())
        faults[fault.key] = fault;
    // Picks a field's starting text. For a faulty key that is the text from the file, also
    // remembered in shown_ so that Accept can tell whether the user has changed it.
    const auto shown = [&](const std::string& key, const std::string& value) {
        const auto fault = faults.find(key);
        if (fault == faults.end())
            return U8(value);
        shown_[key] = U8(fault->second.text);
        return shown_[key];
    };

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8("Powiadomienia"));
    wxWindow* in = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1);
    const auto field = [&](const char* label, const char* key, const std::string& value) {
        grid->Add(new wxStaticText(in, wxID_ANY, wxString::FromUTF8(label)), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* text =
            new wxTextCtrl(in, wxID_ANY, shown(key, value), wxDefaultPosition, wxSize(260, -1));
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    smtp_ = field("Serwer poczty:", "smtp", settings_.smtp);
    smtp_->SetHint(wxT("smtp://uzytkownik@serwer:587"));
    // Fills the label column, so the check box lands in the second column under the fields.
    grid->AddSpacer(0);
    tls_ = new wxCheckBox(in, wxID_ANY, wxString::FromUTF8("Tylko szyfrowane (STARTTLS wymagany)"));
    tls_->SetValue(settings_.smtpTlsRequired);
    grid->Add(tls_);
    passwordFile_ = field("Plik z hasłem:", "smtp_haslo_plik", settings_.smtpPasswordFile);
    from_ = field("Nadawca:", "email_od", settings_.from);
    to_ = field("Odbiorcy:", "email_do", Joined(settings_.to));
    to_->SetHint(wxString::FromUTF8("adresy rozdzielone przecinkami"));
    hook_ = field("Adres HTTP:", "webhook", settings_.webhook);
    hook_->SetHint(wxT("https://ntfy.sh/temat"));
    grid->AddSpacer(0);
    ntfy_ = new wxCheckBox(in, wxID_ANY, wxString::FromUTF8("Format ntfy (tekst z tytułem)"));
    ntfy_->SetValue(settings_.ntfy);
    grid->Add(ntfy_);
    reminder_ =
        field("Przypomnienie [min]:", "przypomnienie", MinutesText(settings_.reminderMinutes));
    box->Add(grid, 0, wxEXPAND | wxALL, 6);
    box->Add(new wxStaticText(in, wxID_ANY,
                              wxString::FromUTF8("Alarm nieprzyjęty do wiadomości jest wysyłany "
                                                 "ponownie co tyle minut (0 – nie).")),
             0, wxLEFT | wxRIGHT, 6);
    // One line per faulty key, in the map's alphabetical order, telling the user which entries
    // were left out and why.
    if (!faults.empty()) {
        wxString text;
        for (const auto& [key, fault] : faults)
            text += (text.empty() ? wxString() : wxString(wxT("\n"))) +
                    U8("w pliku " + key + " = „" + fault.text + "”, pominięte: " + fault.advice);
        auto* note = new wxStaticText(in, wxID_ANY, text);
        note->SetForegroundColour(wxColour(200, 0, 0));
        box->Add(note, 0, wxALL, 6);
    }
    status_ = new wxStaticText(in, wxID_ANY, notifications.StatusText());
    status_->Wrap(380);
    box->Add(status_, 0, wxALL, 6);
    test_ = new wxButton(in, wxID_ANY, wxString::FromUTF8("Wyślij próbne powiadomienie"));
    box->Add(test_, 0, wxLEFT | wxRIGHT, 6);
    answer_ = new wxStaticText(in, wxID_ANY, wxEmptyString);
    box->Add(answer_, 0, wxALL, 6);
    test_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SendTest(); });
    SetSizerAndFit(box);
}

NotifyPanel::~NotifyPanel() = default;

// Returns false with the reason in `problem` at the first check that fails; settings_ and kept_
// then stay as they were.
bool NotifyPanel::Accept(std::string& problem) {
    // As the file would hold it, so that one reader judges both.
    const auto value = [this](wxTextCtrl* field, const std::string& key) {
        // A rejected text the user has not touched counts as blank, so an old fault in the file
        // does not block the form. Once edited, even by one character, the field is judged like
        // the others.
        const auto shown = shown_.find(key);
        return shown != shown_.end() && field->GetValue() == shown->second ? std::string()
                                                                           : Text(field);
    };
    std::string text = "[Powiadomienia]\n";
    // Blank values are left out altogether, so the reader meets a missing key rather than an empty
    // one. The check boxes work the same way: unticked means no line.
    const auto put = [&](const char* key, const std::string& v) {
        if (!v.empty())
            text += std::string(key) + "=" + v + "\n";
    };
    put("smtp", value(smtp_, "smtp"));
    put("smtp_tls", tls_->GetValue() ? "wymagane" : "");
    put("smtp_haslo_plik", value(passwordFile_, "smtp_haslo_plik"));
    put("email_od", value(from_, "email_od"));
    put("email_do", value(to_, "email_do"));
    put("webhook", value(hook_, "webhook"));
    put("webhook_format", ntfy_->GetValue() ? "ntfy" : "");
    put("przypomnienie", value(reminder_, "przypomnienie"));
    std::vector<SettingsFault> faults;
    const NotifySettings read = NotifySettingsFromFile(KeyFile(text), faults);
    // Only the first fault is reported, under the field's label where the table has one and
    // otherwise under the key itself, as for smtp_haslo_plik.
    if (!faults.empty()) {
        static const std::map<std::string, const char*> kLabels = {
            {"smtp", "Serwer poczty"},
            {"email_od", "Nadawca"},
            {"email_do", "Odbiorcy"},
            {"webhook", "Adres HTTP"},
            {"przypomnienie", "Przypomnienie"}};
        const auto label = kLabels.find(faults.front().key);
        problem = std::string(label == kLabels.end() ? faults.front().key.c_str() : label->second) +
                  ": " + faults.front().advice;
        return false;
    }
    if (const std::string why = NotifySettingsProblem(read); !why.empty()) {
        problem = why;
        return false;
    }
    // Read only to find out now whether the file can be used; the password is dropped at the end
    // of this block, and a failure leaves its reason in `problem`.
    if (!read.smtpPasswordFile.empty()) {
        std::string password;
        if (!ReadPasswordFile(read.smtpPasswordFile, password, problem))
            return false;
    }
    // Rebuilt on each successful call: the keys whose rejected text still stands in its field. If
    // email_do was faulty and its field is unchanged, settings_ gets no recipients from it, but
    // kept_ holds "email_do" to mark that the blank was not the user's choice.
    kept_.clear();
    for (const auto& [key, was] : shown_) {
        // The two arrays run in parallel, so a new text field needs its entry at the same position
        // in both.
        wxTextCtrl* const fields[] = {smtp_, passwordFile_, from_, to_, hook_, reminder_};
        const char* const keys[] = {"smtp",     "smtp_haslo_plik", "email_od",
                                    "email_do", "webhook",         "przypomnienie"};
        for (std::size_t i = 0; i < std::size(keys); ++i)
            if (key == keys[i] && fields[i]->GetValue() == was)
                kept_.insert(key);
    }
    settings_ = read;
    return true;
}

// Accept also stores what it read, so a successful check changes settings_ whether or not the
// sending works. On a problem nothing is sent and the reason takes the place of the answer.
void NotifyPanel::SendTest() {
    std::string problem;
    if (!Accept(problem)) {
        answer_->SetLabel(U8(problem));
        GetParent()->Layout();
        return;
    }
    answer_->SetLabel(wxString::FromUTF8("Wysyłanie…"));
    // Stays disabled until the answer comes, so one panel has one test under way at a time.
    test_->Disable();
    // The answer may come after the panel is gone. The callback therefore holds only a weak
    // pointer, not `this`; self_ dies with the panel, lock() then gives null and the answer is
    // dropped. Capturing the shared pointer would defeat this.
    std::weak_ptr<NotifyPanel*> self = self_;
    // SetLabel discards the earlier line breaks, so the answer is wrapped again each time. The
    // parent is laid out and then fitted last, once the texts have their final size, because a
    // longer answer needs more room.
    notifications_.SendTest(settings_, [self](const wxString& answers, bool) {
        const auto panel = self.lock();
        if (!panel)
            return;
        (*panel)->answer_->SetLabel(answers);
        (*panel)->answer_->Wrap(380);
        (*panel)->status_->SetLabel((*panel)->notifications_.StatusText());
        (*panel)->test_->Enable();
        (*panel)->GetParent()->Layout();
        (*panel)->GetParent()->Fit();
    });
}

wxString NotifyPanel::TestAnswer() const {
    return answer_->GetLabel();
}

wxString NotifyPanel::StatusLine() const {
    return status_->GetLabel();
}

} // namespace dazod8o
