// The window's alarms: the program's alarm keeper (the engine, the log, the
// command, acknowledgements and reminders) fed with the window's readings,
// and what the window shows of it: the notice under the toolbar, the title,
// the sound. The settings live in the user's configuration file.
#pragma once

#include "alarms/AlarmKeeper.h"
#include "base/KeyFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
// The generic notice on every system: its button is a window of the toolkit,
// reached with Tab like any other.
#include <wx/infobar.h>
#include <wx/string.h>

class wxEvtHandler;

namespace dazod8o {

class DeviceSession;
class MeasurementModel;
class ReadingConsumer;
class WindowTitle;

// The settings kept in the configuration file, read key by key: the
// defaults where a key is missing or does not read; `faults` names those
// that do not, and `notice` says it all in Polish (empty when all is well).
KeptAlarmSettings ReadAlarmSettingsFile();
AlarmSettings ReadAlarmSettings(wxString* notice = nullptr);
// The keys in `keep` stay as the file has them; so does every other line.
bool WriteAlarmSettings(const AlarmSettings& settings, const std::set<std::string>& keep = {});

// The alarms of one window: its notice, its title, the kept settings.
class ProgramAlarms {
public:
    // Commands' troubles reach the window through `window`'s events; an
    // alarm on shows in `title`. The keeper exists from here on: whoever
    // reacts to alarms is added to it before Start.
    ProgramAlarms(wxEvtHandler& window, WindowTitle& title);
    ~ProgramAlarms();
    ProgramAlarms(const ProgramAlarms&) = delete;
    ProgramAlarms& operator=(const ProgramAlarms&) = delete;

    // Starts judging the readings its consumer is handed with the kept
    // settings, and `session`'s link for the thermometer's silence. `notice`
    // shows what alarms started until the user acknowledges them; `shown`'s
    // cells and chart show the limits.
    // `alsoUnread`: what else did not read (the notifications'), shown with
    // the alarms' own.
    void Start(wxInfoBarGeneric* notice, const DeviceSession& session, MeasurementModel& shown,
               const std::string& alsoUnread = {});
    // Alarms still on end ("program zamknięty"); nothing is judged after.
    void Finish();
    // What the window registers for the readings; it judges nothing until
    // Start and after Finish.
    ReadingConsumer& Consumer();
    // What the window registers with the keeper: the notice, the title and
    // the sound.
    AlarmNewsConsumer& NoticeConsumer();
    AlarmKeeper& Keeper() { return *keeper_; }

    const AlarmSettings& Settings() const { return keptSettings_; }
    // The keys of the file that did not read, as the program started or last
    // wrote it.
    const std::vector<SettingsFault>& Faults() const { return keptFaults_; }
    // Takes new settings: kept in the file (the keys in `keep` as they were),
    // judged from now on as the file now reads, and the table and chart shown
    // by them. False when they could not be kept.
    bool Apply(const AlarmSettings& settings, const std::set<std::string>& keep = {});
    std::vector<AlarmEvent> Active() const;
    // Called with the settings whenever they are taken (at Start and Apply).
    void OnSettingsTaken(std::function<void(const AlarmSettings&)> taken) {
        taken_ = std::move(taken);
    }
    // Every alarm on and not acknowledged is acknowledged by `who`; the
    // notice goes. False when none was waiting.
    bool Acknowledge(const std::string& who, const std::string& comment);
    // The notice was closed by the user (nothing waited to be acknowledged).
    void NoticeClosed();
    // The notice's text, as last shown, and how many times it was shown.
    wxString NoticeText() const;
    int NoticesShown() const;
    // Every alarm line so far is in the log (for tests).
    void DrainLog();
    // Checks now whether the thermometer went silent and whether a reminder
    // is due (the window does it every second).
    void CheckThermometerSilence();

private:
    class Judging;
    class Notice;
    struct Running;

    void ShowNotice(const wxString& text);
    void ShowCommandTrouble(const std::string& trouble);
    void HeardNews(const AlarmNews& news);
    void ShowLimits();

    wxEvtHandler& window_;
    WindowTitle& title_;
    std::unique_ptr<Judging> consumer_;
    std::unique_ptr<Notice> notice_;
    std::unique_ptr<AlarmKeeper> keeper_;
    std::unique_ptr<Running> running_;
    AlarmSettings keptSettings_;
    std::vector<SettingsFault> keptFaults_;
    // What did not read, shown until the notice is closed: an alarm adds
    // its lines to it rather than replace it.
    wxString faultsText_;
    std::function<void(const AlarmSettings&)> taken_;
};

} // namespace dazod8o
