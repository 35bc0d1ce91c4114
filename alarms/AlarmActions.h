// What an alarm does outside the window: a line in the alarm log, and the
// user's command started without a shell, detached, never waited for.
#pragma once

#include "alarms/AlarmEngine.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dazod8o {

// alarmy.csv beside the recordings' folder: $XDG_DATA_HOME/dazod8o/alarmy.csv,
// or %LOCALAPPDATA%\Dazod8O\alarmy.csv.
std::filesystem::path DefaultAlarmLogPath();

extern const char* const kAlarmLogHeader;
// One line of the log: PC date and time, reading number, sensor, value,
// limit, start or end, and what kind of alarm.
std::string AlarmLogLine(const AlarmEvent& event);

// Appends lines to the log on a thread of its own: the caller never waits
// on the disk. A new file gets the header first.
class AlarmLog {
public:
    explicit AlarmLog(std::filesystem::path path);
    ~AlarmLog();
    void Append(const AlarmEvent& event);
    // Returns once every line appended so far is written (for tests).
    void Drain();
    const std::filesystem::path& Path() const { return path_; }

private:
    void Run();
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<std::string> lines_;
    bool stopping_ = false, writing_ = false;
    std::thread thread_;
};

// The command setting split into the program and its own arguments (double
// quotes hold blanks), followed by the alarm's fields: start or end
// ("start"/"koniec"), kind, sensor ("T1".."T8", "-"), value, limit,
// reading number, PC time.
std::vector<std::string> AlarmCommandArguments(const std::string& command, const AlarmEvent& event);
// The same fields as environment variables DAZOD8O_ZDARZENIE, _RODZAJ,
// _CZUJNIK, _WARTOSC, _GRANICA, _NUMER, _CZAS.
std::vector<std::pair<std::string, std::string>> AlarmCommandEnvironment(const AlarmEvent& event);

// Starts a program with these arguments and extra environment, detached: it
// never holds the caller, whatever it does. False, with the reason, when it
// could not be started.
bool StartDetached(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   std::string& error);

} // namespace dazod8o
