// Controls of the main window that code outside the frame works on.
// Filled by the frame's constructor, cleared when the frame goes away.
#pragma once

class wxButton;
class wxCheckBox;
class wxGauge;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxTextCtrl;

extern wxTextCtrl* portText;
extern wxGrid* grid;
extern wxPanel* textPage;
extern wxPanel* chartPanel;
extern wxGauge* gauge;
extern wxNotebook* notebook;
extern wxCheckBox* recordingCheck;
extern wxTextCtrl* comText;
extern wxTextCtrl* speedText;
extern wxTextCtrl* cycleStartDateText;
extern wxTextCtrl* cycleStartTimeText;
extern wxTextCtrl* measurementNumberText;
extern wxTextCtrl* clockDateText;
extern wxTextCtrl* clockTimeText;
extern wxTextCtrl* clockWeekdayText;
extern wxButton* clockAcceptButton;
extern wxCheckBox* autoPeriodCheck;
extern wxTextCtrl* periodHoursText;
extern wxTextCtrl* periodMinutesText;
extern wxTextCtrl* periodSecondsText;
extern wxButton* periodAcceptButton;
extern wxTextCtrl* deviceNumberText;
extern wxTextCtrl* versionText;
extern wxTextCtrl* statusText;
