// The main window's title: "Dazod8O", with "ALARM – " in front while an
// alarm is on, and a disk notice in place of the name while the recording
// cannot be written.
#pragma once

#include <wx/string.h>

class wxFrame;

namespace dazod8o {

// Each window has one: a new window starts with neither part.
class WindowTitle {
public:
    explicit WindowTitle(wxFrame* frame) : frame_(frame) {}

    void SetAlarm(bool alarm);
    // Empty: no notice.
    void SetDiskNotice(const wxString& notice);
    wxFrame* Frame() const { return frame_; }

private:
    void Compose();

    wxFrame* frame_;
    bool alarmShown_ = false;
    wxString diskNotice_;
};

} // namespace dazod8o
