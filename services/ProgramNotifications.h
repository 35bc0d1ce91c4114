// The window's notifications: the settings of group [Powiadomienia] in the
// user's configuration file, the notifier that tells alarms by e-mail and
// web hook from its queue in the program's data folder, and what the window
// shows of it: the title while messages do not go, a line for the dialog.
#pragma once

#include "notify/Notifier.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <wx/string.h>

class wxEvtHandler;

namespace dazod8o {

class AuditTrail;

class WindowTitle;

// $XDG_DATA_HOME/dazod8o/powiadomienia (beside the recordings' folder), or
// %LOCALAPPDATA%\Dazod8O\powiadomienia.
std::filesystem::path DefaultNotifyQueue();

struct KeptNotifySettings {
    NotifySettings settings;
    std::vector<SettingsFault> faults;
    std::string notice; // what did not read, in Polish; empty when all did
};
KeptNotifySettings ReadNotifySettingsFile();
bool WriteNotifySettings(const NotifySettings& settings, const std::set<std::string>& keep = {});

class ProgramNotifications {
public:
    // The notifier's reports reach the window through `window`'s events; a
    // failure shows in `title`. `context` gives the device's and sensors'
    // names when a message is made.
    ProgramNotifications(wxEvtHandler& window, WindowTitle& title,
                         std::function<NotifyContext()> context);
    ~ProgramNotifications();
    ProgramNotifications(const ProgramNotifications&) = delete;
    ProgramNotifications& operator=(const ProgramNotifications&) = delete;

    // The kept settings read and the notifier started, its queue from the
    // last run sent on; the notice for what did not read (empty when all).
    std::string Start();
    // Sends what is due for a moment; the rest waits for the next start.
    void Finish();
    // What the window registers with the alarm keeper.
    AlarmNewsConsumer& Consumer();

    const NotifySettings& Settings() const { return settings_; }
    const std::vector<SettingsFault>& Faults() const { return faults_; }
    // Kept in the file (the keys in `keep` as they were) and used from now
    // on. False when the file could not be written.
    bool Apply(const NotifySettings& settings, const std::set<std::string>& keep = {});
    // A test message now; `done` on the window's thread with what each
    // server answered.
    void SendTest(const NotifySettings& settings,
                  std::function<void(const wxString& answers, bool ok)> done);
    NotifierStatus Status() const;
    // "Stan: wysłano 3, w kolejce 1; ostatni błąd: ..." for the dialog: what runs until OK.
    wxString StatusText() const;

    // Where each message sent or refused is recorded; set before Start.
    void SetAudit(AuditTrail* audit) { audit_ = audit; }

private:
    AuditTrail* audit_ = nullptr;
    class Feed;
    void ShowStatus(const NotifierStatus& status);

    wxEvtHandler& window_;
    WindowTitle& title_;
    std::function<NotifyContext()> context_;
    std::unique_ptr<Feed> feed_;
    std::unique_ptr<Notifier> notifier_;
    NotifySettings settings_;
    std::vector<SettingsFault> faults_;
    std::string problemShown_;
    // Alive while the window is: a report on its way finds out whether it is.
    std::shared_ptr<ProgramNotifications*> self_;
};

} // namespace dazod8o
