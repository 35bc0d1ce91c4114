// The window's alarms: a consumer of readings that judges each one, and
// shows, sounds, logs and runs what an alarm start or end asks for. The
// settings live in the user's configuration file.
#pragma once

#include "alarms/AlarmActions.h"
#include "alarms/AlarmEngine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <wx/infobar.h> // a class of its own on some platforms, a macro on others
#include <wx/string.h>

class wxFileConfig;
class wxFrame;

namespace dazod8o {

class ReadingPipeline;

// $XDG_CONFIG_HOME/dazod8o/dazod8o.conf (by default ~/.config/...), or
// %LOCALAPPDATA%\Dazod8O\dazod8o.ini on Windows.
std::filesystem::path AlarmConfigPath();
// That file, for the alarms' group and any other part's; `forWriting` makes
// its folder first.
std::unique_ptr<wxFileConfig> OpenProgramConfig(bool forWriting);
// The settings kept there; the defaults when there are none. A file that
// does not read gives the defaults and `error` says why.
AlarmSettings ReadAlarmSettings(wxString* error = nullptr);
bool WriteAlarmSettings(const AlarmSettings& settings);

// Starts judging the pipeline's readings with the kept settings. `notice`
// shows what alarms started until the user closes it.
void StartProgramAlarms(wxFrame* frame, wxInfoBar* notice, ReadingPipeline& pipeline);
void FinishProgramAlarms();

const AlarmSettings& ProgramAlarmSettings();
// Takes new settings: kept in the file, judged from now on, and the table
// and chart shown by them. False when they could not be kept.
bool ApplyAlarmSettings(const AlarmSettings& settings);
std::vector<AlarmEvent> ActiveAlarms();
// The notice's text, as last shown.
wxString AlarmNoticeText();
// Every alarm line so far is in the log (for tests).
void DrainAlarmLog();
// Checks now whether the thermometer went silent (the window does it every
// second).
void CheckThermometerSilence();

} // namespace dazod8o
