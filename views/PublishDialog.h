// "Publikowanie MQTT": whether and where readings are published, and how the
// publishing is going right now.
#pragma once

#include "services/ProgramPublishing.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class PublishDialog : public wxDialog {
public:
    // Shows `settings` (by default those of `publishing`) and, while open,
    // how the publishing goes.
    PublishDialog(wxWindow* parent, const ProgramPublishing& publishing,
                  const PublishSettings& settings);
    PublishDialog(wxWindow* parent, const ProgramPublishing& publishing)
        : PublishDialog(parent, publishing, publishing.Settings()) {}

    // Reads the fields; false, with the reason shown in the dialog, when the
    // address does not read, the device's name cannot be a topic level or
    // the topics would not fit MQTT. A password
    // typed into the address moves to the password's field.
    bool Accept();
    const PublishSettings& Settings() const { return settings_; }
    wxString Problem() const;
    // The status line, shown afresh twice a second.
    wxString StatusLine() const;
    void ShowStatus();

    wxCheckBox* On() const { return on_; }
    wxTextCtrl* Address() const { return address_; }
    wxTextCtrl* Password() const { return password_; } // masked
    wxCheckBox* HomeAssistant() const { return homeAssistant_; }
    wxTextCtrl* DeviceName() const { return name_; }

private:
    const ProgramPublishing& publishing_;
    PublishSettings settings_;
    wxCheckBox *on_ = nullptr, *homeAssistant_ = nullptr;
    wxTextCtrl *address_ = nullptr, *password_ = nullptr, *name_ = nullptr;
    wxStaticText *status_ = nullptr, *problem_ = nullptr;
    wxTimer statusTimer_;
};

// Opens the dialog over `parent` and applies to `publishing` what the user
// accepts.
void EditPublishing(wxWindow* parent, ProgramPublishing& publishing);

} // namespace dazod8o
