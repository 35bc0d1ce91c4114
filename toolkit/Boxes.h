// Message boxes and questions of the program: modal, without a parent window,
// with buttons in Polish where the toolkit's Polish texts are installed.
#pragma once

#include <wx/msgdlg.h>

namespace dazod8o {

class ProgramBox : public wxMessageDialog {
public:
    ProgramBox(const wxString& message, const wxString& caption, long style);
};

// Shows the box and returns once the user has closed it.
void ShowBox(const wxString& message, const wxString& caption, long style);

// Asks with Yes and No, No the default. True only for an explicit Yes: No,
// Escape and a closed box all leave things as they are.
bool AskYesNo(const wxString& question, const wxString& caption = wxT("Pytanie"),
              long icon = wxICON_QUESTION);

// The toolkit's assertions in a build for users: a line on standard error
// ("Dazod8O: asercja ..."), never the developer's box whose "Stop" ends the
// program. The program installs it (UseLoggedAssertions) in release builds;
// LoggedAssertion is the handler itself, and LoggedAssertions counts them.
void UseLoggedAssertions();
void LoggedAssertion(const wxString& file, int line, const wxString& function,
                     const wxString& condition, const wxString& message);
int LoggedAssertions();

} // namespace dazod8o
