// The notebook page "Tryb Rozszerzony": the device's registers as the
// extended mode reads them, and its settings. The page owns its fields, hears
// the session's extended-mode events itself, and hands the user's actions to
// TrybSerwisowy.
#pragma once

#include "device/TrybSerwisowy.h"
#include "session/DeviceSession.h"

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxGauge;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class ExtendedPage : public wxPanel, public ExtendedListener {
public:
    // Where the settings the page writes to the device are recorded.
    void SetAudit(dazod8o::AuditTrail* audit) { actions_.SetAudit(audit); }
    // Hears `session` from now on, until its owner stops it telling the page;
    // boxes and the gauge's progress as the window's (`gauge`).
    ExtendedPage(wxWindow* notebook, DeviceSession& session, wxGauge* gauge);
    ~ExtendedPage() override;

    // The page's tab was clicked, or the read-out refreshed: the fields
    // emptied, the settings offered only once the device has been read.
    void StartExtendedSession();

    // The session's events.
    void ExtendedBusy() override;
    void ExtendedPortReached(int port) override;
    void ExtendedTrying(int port, int baud) override;
    void ExtendedConnected() override;
    void ExtendedNotFound() override;
    void ExtendedLink(int port, int baud) override;
    void CommandProgress(const ScriptProgress& progress) override;
    void DeviceRefuses(int why) override;
    void ReadoutValues(const DeviceReadout& values, bool readBack) override;
    void SettingsMade() override;
    void SequenceEnded() override;
    void CommandsUnanswered() override;
    void LinkSilent() override;

private:
    void Build();
    void OnRecordingCheck(wxCommandEvent& event);
    void OnReadRefreshButton(wxCommandEvent& event);
    void OnClockAcceptButton(wxCommandEvent& event);
    void OnAutoPeriodCheck(wxCommandEvent& event);
    void OnPeriodAcceptButton(wxCommandEvent& event);

    // Empties the twelve display fields and disables the settings.
    void ClearPage();
    // The six clock and period controls, in page order.
    void EnableClockAndPeriodControls(bool enable);
    // A field written by the program (not typed by the user).
    void Show(wxTextCtrl* field, const wxString& text);
    // The link went away while the page still offered its settings: said,
    // and nothing offered until the device has been read again.
    void SayNoLink();

    DeviceSession& session_;
    TrybSerwisowy actions_;
    wxGauge* gauge_;
    // The period fields hold what the user typed and has not sent yet.
    bool periodTyped_ = false;
    bool writing_ = false;

    wxStaticText* m_extendedPageTitle;
    wxCheckBox* m_recordingCheck;
    wxTextCtrl* m_cycleStartDateText;
    wxTextCtrl* m_cycleStartTimeText;
    wxStaticText* m_cycleStartLabel;
    wxTextCtrl* m_measurementNumberText;
    wxStaticText* m_measurementNumberLabel;
    wxTextCtrl* m_statusText;
    wxStaticText* m_statusLabel;
    wxButton* m_readRefreshButton;
    wxPanel* m_devicePanel;
    wxStaticText* m_comLabel;
    wxStaticText* m_speedLabel;
    wxTextCtrl* m_comText;
    wxTextCtrl* m_speedText;
    wxStaticText* m_deviceNumberLabel;
    wxTextCtrl* m_deviceNumberText;
    wxStaticText* m_versionLabel;
    wxTextCtrl* m_versionText;
    wxStaticLine* m_clockLine;
    wxStaticText* m_clockTitle;
    wxTextCtrl* m_clockDateText;
    wxTextCtrl* m_clockTimeText;
    wxTextCtrl* m_clockWeekdayText;
    wxStaticText* m_clockSyncLabel;
    wxButton* m_clockAcceptButton;
    wxStaticLine* m_periodLine;
    wxStaticText* m_periodTitle;
    wxCheckBox* m_autoPeriodCheck;
    wxStaticText* m_periodHoursLabel;
    wxTextCtrl* m_periodHoursText;
    wxStaticText* m_periodMinutesLabel;
    wxTextCtrl* m_periodMinutesText;
    wxStaticText* m_periodSecondsLabel;
    wxTextCtrl* m_periodSecondsText;
    wxStaticText* m_periodLabel;
    wxButton* m_periodAcceptButton;
};

} // namespace dazod8o
