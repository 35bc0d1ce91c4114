// "Przyjęcie alarmu do wiadomości": who takes the alarms on (the system
// user's name proposed) and an optional comment. What it shows is what the
// alarm log will say.
#pragma once

#include "audit/AuditTrail.h" // SystemUserName, the name proposed

#include <string>
#include <vector>
#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class AcknowledgeDialog : public wxDialog {
public:
    // `alarms`: each alarm waiting, in a line of Polish.
    AcknowledgeDialog(wxWindow* parent, const std::vector<std::string>& alarms);
    // False, with the reason shown, without a name.
    bool Accept();
    const std::string& Who() const { return who_; }
    const std::string& Comment() const { return comment_; }
    wxTextCtrl* WhoField() const { return whoField_; }
    wxTextCtrl* CommentField() const { return commentField_; }

private:
    std::string who_, comment_;
    wxTextCtrl *whoField_ = nullptr, *commentField_ = nullptr;
    wxStaticText* problem_ = nullptr;
};

} // namespace dazod8o
