// The main window's title: "Dazod8O", with "ALARM – " in front while an
// alarm is on, a disk notice in place of the name while the recording
// cannot be written, and after it a notice while notifications do not go.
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
    // Notifications that do not go: after the name, "Dazod8O – <notice>".
    void SetNotifyNotice(const wxString& notice);
    wxFrame* Frame() const { return frame_; }

private:
    void Compose();

    wxFrame* frame_;
    bool alarmShown_ = false;
    wxString diskNotice_, notifyNotice_;
};

} // namespace dazod8o
