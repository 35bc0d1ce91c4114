// "Alarmy": the user's limits per sensor and what an alarm does. Input that
// does not read is refused in the dialog, with the field named.
#pragma once

#include "alarms/AlarmSettings.h"

#include <array>
#include <wx/dialog.h>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class AlarmDialog : public wxDialog {
public:
    AlarmDialog(wxWindow* parent, const AlarmSettings& settings);

    // Reads the fields; false, with the reason shown in the dialog, when one
    // does not read.
    bool Accept();
    const AlarmSettings& Settings() const { return settings_; }
    wxString Problem() const;

    // The fields, for tests.
    wxCheckBox* SensorOn(int sensor) const { return on_[sensor]; }
    wxTextCtrl* Low(int sensor) const { return low_[sensor]; }
    wxTextCtrl* High(int sensor) const { return high_[sensor]; }
    wxTextCtrl* Hysteresis() const { return hysteresis_; }
    wxTextCtrl* Missing() const { return missing_; }
    wxTextCtrl* Silence() const { return silence_; }
    wxCheckBox* Sound() const { return sound_; }
    wxTextCtrl* Command() const { return command_; }

private:
    AlarmSettings settings_;
    std::array<wxCheckBox*, kSensors> on_{};
    std::array<wxTextCtrl*, kSensors> low_{}, high_{};
    wxTextCtrl *hysteresis_ = nullptr, *missing_ = nullptr, *silence_ = nullptr,
               *command_ = nullptr;
    wxCheckBox* sound_ = nullptr;
    wxStaticText* problem_ = nullptr;
};

// Opens the dialog over `parent` with the program's settings and applies
// what the user accepts.
void EditAlarms(wxWindow* parent);

} // namespace dazod8o
