// The notifications' part of the alarms' dialog: the mail server, the
// sender and the recipients, the web hook, the reminders, how the last
// messages went, and "Wyślij próbne powiadomienie" with what the servers
// answered. A key of the file that did not read shows its text; left as it
// is, the file keeps it.
#pragma once

#include "notify/NotifySettings.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class ProgramNotifications;

class NotifyPanel : public wxPanel {
public:
    NotifyPanel(wxWindow* parent, ProgramNotifications& notifications);
    ~NotifyPanel() override;

    // Reads the fields; false, with the reason in `problem`, when they do
    // not make settings that can work.
    bool Accept(std::string& problem);
    const NotifySettings& Settings() const { return settings_; }
    const std::set<std::string>& Kept() const { return kept_; }

    // The fields and what the panel says, for tests.
    wxTextCtrl* Smtp() const { return smtp_; }
    wxCheckBox* TlsRequired() const { return tls_; }
    wxTextCtrl* PasswordFile() const { return passwordFile_; }
    wxTextCtrl* From() const { return from_; }
    wxTextCtrl* To() const { return to_; }
    wxTextCtrl* Hook() const { return hook_; }
    wxCheckBox* Ntfy() const { return ntfy_; }
    wxTextCtrl* Reminder() const { return reminder_; }
    wxButton* TestButton() const { return test_; }
    wxString TestAnswer() const;
    wxString StatusLine() const;

private:
    void SendTest();

    ProgramNotifications& notifications_;
    NotifySettings settings_;
    std::set<std::string> kept_;
    std::map<std::string, wxString> shown_; // a faulty key's field as shown
    wxTextCtrl *smtp_ = nullptr, *passwordFile_ = nullptr, *from_ = nullptr, *to_ = nullptr,
               *hook_ = nullptr, *reminder_ = nullptr;
    wxCheckBox *tls_ = nullptr, *ntfy_ = nullptr;
    wxButton* test_ = nullptr;
    wxStaticText *status_ = nullptr, *answer_ = nullptr;
    // Alive while the panel is: a test's answer on its way finds out.
    std::shared_ptr<NotifyPanel*> self_;
};

} // namespace dazod8o
