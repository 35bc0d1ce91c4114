/*
 * Defines the pointers that the header declares extern. They start as null, so code that may run
 * without a window tests a pointer first, as TheMeasurementTable() does with `grid`. They own
 * nothing: a wxWidgets window deletes its child controls itself.
 */
#include "services/ControlRegistry.h"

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
