// Hosts the real main window in a test binary: event pumping, answers for
// modal boxes, and the toolkit's log and asserts turned into test results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

class wxDialog;

// Pumps the event loop until `done` or the time-out; true if `done` came.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);
void RunFor(int ms);

// A modal box the program opened, as the user would have seen it.
struct SeenDialog {
    wxString className; // "wxMessageDialog", ...
    wxString caption;
    wxString message;
    long style = 0;
    wxString yesLabel, noLabel; // as the buttons read
};

// Answers every modal box without showing it. Like a real box, it deactivates
// the main window while "open" and activates it again afterwards.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    // Answers used in order; when they run out, wxID_OK.
    void Queue(int answer);
    const std::vector<SeenDialog>& Seen() const;

private:
    class Hook;
    Hook* hook_;
};

// While it lives, a box no test answers is shown as to a user, and waits
// for its answer: the test must end it.
class RealBoxes {
public:
    RealBoxes();
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;
};

// A chart menu that no test answers fails the test and picks nothing: a real
// popup menu would wait for a user who is not there. In force from the start.
void AnswerUnexpectedChartMenus();

// Messages the toolkit logged (errors and warnings) since the last Take.
std::vector<wxString> TakeLoggedErrors();

#ifndef _WIN32
// A window manager (openbox) on the test's display while it lives, as on a
// desktop: without one no window is ever active, and the keyboard's focus
// stays with the top window instead of the control a user clicked.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Running() const { return pid_ > 0; }

private:
    int pid_ = -1;
};
#endif
