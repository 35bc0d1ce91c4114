// What an alarm does outside the window: a line in the alarm log, and the
// user's command line with the alarm's fields (AlarmCommands runs it).
#pragma once

#include "alarms/AlarmEngine.h"
#include "store/CsvFile.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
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
// The header line in `style` (the plain one is kAlarmLogHeader).
std::string AlarmLogHeader(const CsvStyle& style);
// What the log's "zdarzenie" says of an event: "początek", "koniec", or
// "koniec (zmiana granic)" for an end no value brought.
std::string AlarmLogEventText(const AlarmEvent& event);
// One line of the log: PC date and time, reading number, sensor, value,
// limit, start or end, and what kind of alarm.
std::string AlarmLogLine(const AlarmEvent& event, const CsvStyle& style = kPlainCsv);
// The same line with `what` in place of the start or end: what became of the
// alarm's command ("polecenie nie uruchomione: ..."), quoted when it must be.
std::string AlarmNoteLine(const AlarmEvent& event, const std::string& what,
                          const CsvStyle& style = kPlainCsv);

// Appends lines to the log on a thread of its own: the caller never waits
// on the disk. A new file gets the header first. A file never mixes the two
// forms: one in the other form is kept aside (alarmy-do-<time>.csv) and a new
// one begun.
class AlarmLog {
public:
    explicit AlarmLog(std::filesystem::path path);
    ~AlarmLog();
    void Append(const AlarmEvent& event, bool polish = false);
    // A line about the event's command; any thread.
    void AppendNote(const AlarmEvent& event, const std::string& what, bool polish = false);
    // Returns once every line appended so far is written (for tests).
    void Drain();
    const std::filesystem::path& Path() const { return path_; }

private:
    void Run();
    // The log opened for appending lines of one form, begun when new.
    std::ofstream OpenLogIn(bool polish);
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<std::pair<std::string, bool>> lines_; // the line, in the Polish form
    bool stopping_ = false, writing_ = false;
    std::thread thread_;
};

// The command setting split into the program and its own arguments (double
// quotes hold blanks), followed by the alarm's fields: start or end
// ("początek"/"koniec"), kind, sensor ("T1".."T8", "-"), value, limit,
// reading number, PC time.
std::vector<std::string> AlarmCommandArguments(const std::string& command, const AlarmEvent& event);
// The same fields as environment variables DAZOD8O_ZDARZENIE, _RODZAJ,
// _CZUJNIK, _WARTOSC, _GRANICA, _NUMER, _CZAS.
std::vector<std::pair<std::string, std::string>> AlarmCommandEnvironment(const AlarmEvent& event);

} // namespace dazod8o
