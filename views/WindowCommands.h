// The window's commands in one table: the dialogs both menus offer, the
// pages, the tools and the sensors' curves, each with its key. The chart's
// and the table's menus, the window's keys and the tools' tooltips are all
// made from it; a command chosen anywhere reaches the frame as a menu event
// of its id.
#pragma once

#include <vector>
#include <wx/string.h>

class wxMenu;

namespace dazod8o {

enum WindowCommandId {
    ID_ALARMS = 7100,
    ID_PUBLISHING,
    ID_SENSOR_NAMES,
    ID_REPORT,
    ID_PAGE_TEXT,
    ID_PAGE_CHART,
    ID_PAGE_EXTENDED,
    ID_ACKNOWLEDGE,
    ID_ALARM_LOG,
    ID_AUDIT_TRAIL,
};

struct WindowCommand {
    int id;
    const char* label; // UTF-8, as the menus show it; null: not in the menus
    int flags;         // wxACCEL_*; with `key` 0 the command has no key
    int key;
};

const std::vector<WindowCommand>& WindowCommands();
// A command's key as the menus and tooltips name it ("Ctrl+Shift+N", "F5").
wxString KeyName(const WindowCommand& command);
// The key of the command `id`; empty for none.
wxString KeyNameOf(int id);
// The commands both menus offer, after what the menu has already, each with
// its key.
void AppendWindowCommands(wxMenu& menu);
bool IsMenuCommand(int id);

} // namespace dazod8o
