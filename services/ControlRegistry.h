// Controls of the main window that code outside the frame works on: the
// frame fills them as it builds its layout and hands them to whoever shows
// something in them.
#pragma once

class wxButton;
class wxCheckBox;
class wxGauge;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxTextCtrl;

struct WindowControls {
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
};
