// A workbook written on a thread of its own: writing a million rows takes the
// library many seconds, and the window keeps measuring meanwhile. The gauge
// shows how far it is.
#pragma once

#include "store/Workbook.h"

#include <functional>
#include <wx/string.h>

class wxWindow;

namespace dazod8o {

// Writes `rows` to `path` (replaced safely) and then calls `done` on the GUI
// thread with whether it worked and, when not, the system's error code (0
// when the system gave none). One workbook at a time: false, with nothing
// started, while another is being written.
using WorkbookDone = std::function<void(bool written, int systemError)>;
bool StartWorkbook(const wxString& path, WorkbookRows&& rows, WorkbookDone done);
bool WorkbookBeingWritten();
// Closes `frame` once the workbook being written is on disk (and not when it
// failed: the user then still has the table).
void CloseWhenWorkbookWritten(wxWindow* frame);
// Stops the writing at once and waits for its thread: the end of the program
// that cannot wait. The file keeps its old content.
void AbandonWorkbook();

} // namespace dazod8o
