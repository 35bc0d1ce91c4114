// The main window's controls as tests and benchmarks reach them: found by the
// names the views give them, in whichever view owns them.
#pragma once

#include <wx/window.h>

// Names alone are enough for the pointers below, but the dynamic_cast in ControlNamed needs the
// complete classes, so a file including this one must include their wx headers too.
class wxButton;
class wxCheckBox;
class wxGauge;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxTextCtrl;

// Plain pointers to controls that the window tree owns: they dangle once the frame or the control
// is destroyed. A null one means that no control of that name and type was found.
struct ShownControls {
    wxTextCtrl* portText = nullptr;
    wxGrid* grid = nullptr;
    wxPanel* textPage = nullptr;
    wxPanel* chartPanel = nullptr;
    wxGauge* gauge = nullptr;
    wxNotebook* notebook = nullptr;
    wxCheckBox* recordingCheck = nullptr;
    wxTextCtrl* comText = nullptr;
    wxTextCtrl* speedText = nullptr;
    wxTextCtrl* cycleStartDateText = nullptr;
    wxTextCtrl* cycleStartTimeText = nullptr;
    wxTextCtrl* measurementNumberText = nullptr;
    wxTextCtrl* clockDateText = nullptr;
    wxTextCtrl* clockTimeText = nullptr;
    wxTextCtrl* clockWeekdayText = nullptr;
    wxButton* clockAcceptButton = nullptr;
    wxCheckBox* autoPeriodCheck = nullptr;
    wxTextCtrl* periodHoursText = nullptr;
    wxTextCtrl* periodMinutesText = nullptr;
    wxTextCtrl* periodSecondsText = nullptr;
    wxButton* periodAcceptButton = nullptr;
    wxTextCtrl* deviceNumberText = nullptr;
    wxTextCtrl* versionText = nullptr;
    wxTextCtrl* statusText = nullptr;
    wxButton* readRefreshButton = nullptr;
};

// The search covers all descendants of root and, as wxWidgets does it, falls back to labels when
// no name matches; the cast turns a window of another type into null. Root is checked first
// because a null parent would make wxWidgets search every top-level window.
template <class T> T* ControlNamed(wxWindow* root, const char* name) {
    return root ? dynamic_cast<T*>(wxWindow::FindWindowByName(name, root)) : nullptr;
}

// Those of `frame`; all null without one.
inline ShownControls ControlsOf(wxWindow* frame) {
    ShownControls c;
    if (!frame)
        return c;
// The member's own name becomes the search text: portText is filled from the window named
// "portText". Renaming a member without renaming its window still compiles, but the lookup then
// misses it.
#define DAZOD8O_FIND(field, type) c.field = ControlNamed<type>(frame, #field)
    DAZOD8O_FIND(portText, wxTextCtrl);
    DAZOD8O_FIND(grid, wxGrid);
    DAZOD8O_FIND(textPage, wxPanel);
    DAZOD8O_FIND(chartPanel, wxPanel);
    DAZOD8O_FIND(gauge, wxGauge);
    DAZOD8O_FIND(notebook, wxNotebook);
    DAZOD8O_FIND(recordingCheck, wxCheckBox);
    DAZOD8O_FIND(comText, wxTextCtrl);
    DAZOD8O_FIND(speedText, wxTextCtrl);
    DAZOD8O_FIND(cycleStartDateText, wxTextCtrl);
    DAZOD8O_FIND(cycleStartTimeText, wxTextCtrl);
    DAZOD8O_FIND(measurementNumberText, wxTextCtrl);
    DAZOD8O_FIND(clockDateText, wxTextCtrl);
    DAZOD8O_FIND(clockTimeText, wxTextCtrl);
    DAZOD8O_FIND(clockWeekdayText, wxTextCtrl);
    DAZOD8O_FIND(clockAcceptButton, wxButton);
    DAZOD8O_FIND(autoPeriodCheck, wxCheckBox);
    DAZOD8O_FIND(periodHoursText, wxTextCtrl);
    DAZOD8O_FIND(periodMinutesText, wxTextCtrl);
    DAZOD8O_FIND(periodSecondsText, wxTextCtrl);
    DAZOD8O_FIND(periodAcceptButton, wxButton);
    DAZOD8O_FIND(deviceNumberText, wxTextCtrl);
    DAZOD8O_FIND(versionText, wxTextCtrl);
    DAZOD8O_FIND(statusText, wxTextCtrl);
    DAZOD8O_FIND(readRefreshButton, wxButton);
#undef DAZOD8O_FIND
    return c;
}
