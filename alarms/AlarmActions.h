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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace dazod8o {

// alarmy.csv beside the recordings' folder: $XDG_DATA_HOME/dazod8o/alarmy.csv,
// or %LOCALAPPDATA%\Dazod8O\alarmy.csv.
std::filesystem::path DefaultAlarmLogPath();

extern const char* const kAlarmLogHeader;
// The header line in `style` (the plain one is kAlarmLogHeader); without
// "strefa" for a log begun before the zone was written.
std::string AlarmLogHeader(const CsvStyle& style, bool withZone = true);
// What the log's "zdarzenie" says of an event: "początek", "koniec", or
// "koniec (zmiana granic)" for an end no value brought.
std::string AlarmLogEventText(const AlarmEvent& event);
// One line of the log: PC date and time, its zone's offset ("+01:00"; left
// out without `withZone`), reading number, sensor, value, limit, start or
// end, and what kind of alarm.
std::string AlarmLogLine(const AlarmEvent& event, const CsvStyle& style = kPlainCsv,
                         bool withZone = true);
// The same line with `what` in place of the start or end: what became of the
// alarm's command ("polecenie nie uruchomione: ..."), quoted when it must be.
std::string AlarmNoteLine(const AlarmEvent& event, const std::string& what,
                          const CsvStyle& style = kPlainCsv, bool withZone = true);

// One line of the log read back, either form: the zone is empty in a line
// written before it was (seven fields).
struct AlarmLogEntry {
    std::string time, zone, number, sensor, value, limit, event, kind;
};
// The fields' separator of a log's text: ";" after a byte order mark.
char AlarmLogSeparator(std::string_view text);
// False for the header and anything else that is not a line of the log.
bool ReadAlarmLogLine(std::string_view line, char separator, AlarmLogEntry& entry);
// The entry's time: exact with its zone, else in this machine's zone, the
// line before's time helping in the autumn's repeated hour (ResolveLocalTime).
bool AlarmLogEntryTime(const AlarmLogEntry& entry, std::optional<std::int64_t> previousUnixMs,
                       ReceiptTime& time);

// Appends lines to the log on a thread of its own: the caller never waits
// on the disk. A new file gets the header first. A file never mixes forms:
// one in the other form (plain or Polish) is kept aside
// (alarmy-do-<time>.csv) and a new one begun; one begun without "strefa" is
// continued without it.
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
    // A line to write: formatted once the file's form is known.
    struct Waiting {
        AlarmEvent event;
        std::optional<std::string> what; // none: the start or end itself
        bool polish = false;
    };
    void Run();
    // The log opened for appending lines of one form, begun when new;
    // `zoned` tells whether its lines have the zone.
    std::ofstream OpenLogIn(bool polish, bool& zoned);
    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<Waiting> lines_;
    bool stopping_ = false, writing_ = false;
    std::thread thread_;
};

// The command setting split into the program and its own arguments (double
// quotes hold blanks), followed by the alarm's fields: start or end
// ("początek"/"koniec"), kind, sensor ("T1".."T8", "-"), value, limit,
// reading number, PC time.
std::vector<std::string> AlarmCommandArguments(const std::string& command, const AlarmEvent& event);
// The same fields as environment variables DAZOD8O_ZDARZENIE, _RODZAJ,
// _CZUJNIK, _WARTOSC, _GRANICA, _NUMER, _CZAS, and the time's zone as
// _STREFA ("+01:00"; no argument, so commands written for seven keep theirs).
std::vector<std::pair<std::string, std::string>> AlarmCommandEnvironment(const AlarmEvent& event);

} // namespace dazod8o
