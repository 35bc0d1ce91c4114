/*
 * Shows modal message boxes whose button labels are looked up in the translation catalogue, and
 * turns toolkit assertions into lines on standard error. ShowBox and AskYesNo both build a
 * temporary ProgramBox and block until it is closed. LoggedAssertion takes over only once
 * UseLoggedAssertions has installed it; it counts, prints and returns, so the program runs on past
 * the failed assertion.
 */
#include "toolkit/Boxes.h"

#include <atomic>
#include <cstdio>
#include <wx/debug.h>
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
    // The icon flag is merged into the style, so a button flag passed there would change the
    // buttons too.
    ProgramBox box(question, caption, wxYES_NO | wxNO_DEFAULT | icon);
    return box.ShowModal() == wxID_YES;
}

namespace {
// Atomic, because an assertion can fail on a worker thread as well.
std::atomic<int> loggedAssertions{0};
} // namespace

void LoggedAssertion(const wxString& file, int line, const wxString& function,
                     const wxString& condition, const wxString& message) {
    ++loggedAssertions;
    std::fprintf(stderr, "Dazod8O: asercja w %s (%s:%d): %s%s%s\n",
                 static_cast<const char*>(function.utf8_str()),
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(condition.utf8_str()), message.empty() ? "" : " – ",
                 static_cast<const char*>(message.utf8_str()));
    std::fflush(stderr);
}

void UseLoggedAssertions() {
    wxSetAssertHandler(LoggedAssertion);
}

int LoggedAssertions() {
    return loggedAssertions;
}

} // namespace dazod8o
