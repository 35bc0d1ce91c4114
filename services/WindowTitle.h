// The main window's title: "Dazod8O", with "ALARM – " in front while an
// alarm is on, and a disk notice in place of the name while the recording
// cannot be written.
#pragma once

#include <wx/string.h>

class wxFrame;

namespace dazod8o {

void SetTitleAlarm(wxFrame* frame, bool alarm);
// Empty: no notice.
void SetTitleDiskNotice(wxFrame* frame, const wxString& notice);
// Forgets both, for a new window.
void ResetTitleParts();

} // namespace dazod8o
