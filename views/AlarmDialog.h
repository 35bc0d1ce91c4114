// "Alarmy": the user's limits per sensor and what an alarm does. Input that
// does not read is refused in the dialog, with the field named. A key of the
// file that did not read shows its text in its field, with why beside it;
// left as it is, the file keeps it (Kept()), and only a field the user
// changed is written.
#pragma once

#include "alarms/AlarmSettings.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxCheckBox;
namespace dazod8o {
class NotifyPanel;
class ProgramNotifications;
} // namespace dazod8o
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class AlarmDialog : public wxDialog {
public:
    // With `notifications`, beside the alarms their part (NotifyPanel).
    AlarmDialog(wxWindow* parent, const AlarmSettings& settings,
                const std::vector<SettingsFault>& faults = {},
                const std::string& commandProblem = {},
                ProgramNotifications* notifications = nullptr);

    // Reads the fields; false, with the reason shown in the dialog, when one
    // does not read.
    bool Accept();
    const AlarmSettings& Settings() const { return settings_; }
    // The keys that did not read and were left as they were: the file keeps
    // them.
    const std::set<std::string>& Kept() const { return kept_; }
    wxString Problem() const;
    // What is said beside the field of a key ("T1_max", "dzwiek", ...), and
    // beside the command.
    wxString NoteBeside(const std::string& key) const;
    wxString CommandNote() const;

    // The fields, for tests.
    wxCheckBox* SensorOn(int sensor) const { return on_[sensor]; }
    wxTextCtrl* Low(int sensor) const { return low_[sensor]; }
    wxTextCtrl* High(int sensor) const { return high_[sensor]; }
    wxTextCtrl* Hysteresis() const { return hysteresis_; }
    wxTextCtrl* Missing() const { return missing_; }
    wxTextCtrl* Silence() const { return silence_; }
    wxCheckBox* Sound() const { return sound_; }
    wxTextCtrl* Command() const { return command_; }
    wxTextCtrl* CommandSeconds() const { return commandSeconds_; }
    wxCheckBox* PolishLog() const { return polishLog_; }
    // Null without notifications.
    NotifyPanel* Notifications() const { return notify_; }

private:
    // The red note for these keys' faults; empty when none did not read.
    wxStaticText* Note(std::initializer_list<std::string> keys);
    // A key that did not read and whose field still holds what it showed.
    bool Untouched(const std::string& key, const wxString& now) const;

    AlarmSettings settings_;
    std::map<std::string, SettingsFault> faults_;
    std::map<std::string, wxString> shown_; // what a faulty key's field showed
    std::set<std::string> kept_;
    std::array<wxCheckBox*, kSensors> on_{};
    std::array<bool, kSensors> onAtFirst_{};
    std::array<wxTextCtrl*, kSensors> low_{}, high_{};
    wxTextCtrl *hysteresis_ = nullptr, *missing_ = nullptr, *silence_ = nullptr,
               *command_ = nullptr, *commandSeconds_ = nullptr;
    wxCheckBox *sound_ = nullptr, *polishLog_ = nullptr;
    wxStaticText* problem_ = nullptr;
    wxStaticText* commandNote_ = nullptr;
    std::map<std::string, wxStaticText*> notes_;
    NotifyPanel* notify_ = nullptr;
};

class ProgramAlarms;

// Opens the dialog over `parent` with the settings of `alarms` (and of
// `notifications`, when given) and applies what the user accepts.
void EditAlarms(wxWindow* parent, ProgramAlarms& alarms,
                ProgramNotifications* notifications = nullptr);

} // namespace dazod8o
