/*
 * Keeps the window's commands in one table and derives key texts and menu entries from it. The
 * table is built once, on the first call that needs it, and the lookups walk it from the front.
 * Menu entries and lookups by id both take their key text from KeyName, so they cannot disagree.
 */
#include "views/WindowCommands.h"

#include "views/GUIFrame.h"

#include <wx/accel.h>
#include <wx/defs.h>
#include <wx/menu.h>

namespace dazod8o {

namespace {

// Labelled entries reach a menu in the order listed here. The sensor entries count up from
// ID_TOOL_SENSOR1, so those eight ids must be consecutive: n = 2 gives the third id and
// Ctrl+Shift+3.
std::vector<WindowCommand> MakeCommands() {
    std::vector<WindowCommand> commands = {
        {ID_ALARMS, "Alarmy…", wxACCEL_CTRL, 'L'},
        {ID_ALARM_LOG, "Dziennik alarmów…", wxACCEL_CTRL | wxACCEL_SHIFT, 'L'},
        {ID_AUDIT_TRAIL, "Dziennik zdarzeń…", wxACCEL_CTRL | wxACCEL_SHIFT, 'D'},
        {ID_PUBLISHING, "Publikowanie MQTT…", 0, 0},
        {ID_SENSOR_NAMES, "Nazwy czujników…", wxACCEL_CTRL | wxACCEL_SHIFT, 'N'},
#if DAZOD8O_REPORT
        {ID_REPORT, "Raport PDF…", wxACCEL_CTRL, 'P'},
#endif
        {ID_TOOL_SEARCH, nullptr, wxACCEL_CTRL, 'F'},
        {ID_TOOL_MEASURE, nullptr, wxACCEL_NORMAL, WXK_F5},
        {ID_TOOL_SAVE, nullptr, wxACCEL_CTRL, 'S'},
        {ID_TOOL_LOAD, nullptr, wxACCEL_CTRL, 'O'},
        {ID_PAGE_TEXT, nullptr, wxACCEL_CTRL, '1'},
        {ID_PAGE_CHART, nullptr, wxACCEL_CTRL, '2'},
        {ID_PAGE_EXTENDED, nullptr, wxACCEL_CTRL, '3'},
        // The alarm notice's button, from anywhere in the window.
        {ID_ACKNOWLEDGE, nullptr, wxACCEL_CTRL, 'K'},
    };
    // A sensor's curve on and off, as its tool.
    for (int n = 0; n < 8; ++n)
        commands.push_back({ID_TOOL_SENSOR1 + n, nullptr, wxACCEL_CTRL | wxACCEL_SHIFT, '1' + n});
    return commands;
}

} // namespace

const std::vector<WindowCommand>& WindowCommands() {
    static const std::vector<WindowCommand> commands = MakeCommands();
    return commands;
}

wxString KeyName(const WindowCommand& command) {
    if (command.key == 0)
        return wxString();
    wxString name;
    if (command.flags & wxACCEL_CTRL)
        name += wxT("Ctrl+");
    if (command.flags & wxACCEL_SHIFT)
        name += wxT("Shift+");
    // Function key codes run in sequence: WXK_F5 - WXK_F1 + 1 gives "F5". Other codes are appended
    // as a character, which suits only printable keys.
    if (command.key >= WXK_F1 && command.key <= WXK_F12)
        name += wxString::Format("F%d", command.key - WXK_F1 + 1);
    else
        name += wxUniChar(command.key);
    return name;
}

wxString KeyNameOf(int id) {
    for (const WindowCommand& command : WindowCommands())
        if (command.id == id)
            return KeyName(command);
    return wxString();
}

void AppendWindowCommands(wxMenu& menu) {
    for (const WindowCommand& command : WindowCommands()) {
        if (!command.label)
            continue;
        wxString label = wxString::FromUTF8(command.label);
        // wxWidgets reads the text after the tab as the accelerator, so KeyName must keep to a
        // spelling it can parse.
        if (command.key != 0)
            label += wxT("\t") + KeyName(command);
        menu.Append(command.id, label);
    }
}

bool IsMenuCommand(int id) {
    for (const WindowCommand& command : WindowCommands())
        if (command.id == id)
            return command.label != nullptr;
    return false;
}

} // namespace dazod8o
