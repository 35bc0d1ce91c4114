/*
 * Rebuilds the whole title from the stored alarm flag and notices at each setter call, so the
 * setters may come in any order.
 */
#include "toolkit/WindowTitle.h"

#include <wx/frame.h>

namespace dazod8o {

void WindowTitle::Compose() {
    if (!frame_)
        return;
    wxString name = diskNotice_.empty() ? wxString(wxT("Dazod8O")) : diskNotice_;
    if (!notifyNotice_.empty())
        name += wxString::FromUTF8(" – ") + notifyNotice_;
    // With the alarm on, disk notice X and notify notice Y, this gives "ALARM – X – Y".
    frame_->SetTitle(alarmShown_ ? wxString::FromUTF8("ALARM – ") + name : name);
}

void WindowTitle::SetAlarm(bool alarm) {
    alarmShown_ = alarm;
    Compose();
}

void WindowTitle::SetNotifyNotice(const wxString& notice) {
    notifyNotice_ = notice;
    Compose();
}

void WindowTitle::SetDiskNotice(const wxString& notice) {
    diskNotice_ = notice;
    Compose();
}

} // namespace dazod8o
