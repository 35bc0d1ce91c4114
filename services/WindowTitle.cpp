/*
 * Keeps the alarm mark and the disk notice apart, so changing one rebuilds the title without
 * losing the other.
 */
#include "services/WindowTitle.h"

#include <wx/frame.h>

namespace dazod8o {

namespace {

bool alarmShown = false;
wxString diskNotice;

void Compose(wxFrame* frame) {
    if (!frame)
        return;
    // With an alarm on and notice "X" the title is "ALARM – X"; clearing the notice leaves "ALARM
    // – Dazod8O".
    const wxString name = diskNotice.empty() ? wxString(wxT("Dazod8O")) : diskNotice;
    frame->SetTitle(alarmShown ? wxString::FromUTF8("ALARM – ") + name : name);
}

} // namespace

void SetTitleAlarm(wxFrame* frame, bool alarm) {
    alarmShown = alarm;
    Compose(frame);
}

void SetTitleDiskNotice(wxFrame* frame, const wxString& notice) {
    diskNotice = notice;
    Compose(frame);
}

void ResetTitleParts() {
    alarmShown = false;
    diskNotice.clear();
}

} // namespace dazod8o
