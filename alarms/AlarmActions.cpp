#include "alarms/AlarmActions.h"

#include "readings/ReceiptText.h"
#include "recording/Recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace dazod8o {

const char* const kAlarmLogHeader =
    "czas,strefa,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n";

namespace {

struct Fields {
    std::string event, kind, sensor, value, limit, number, time, zone;
};

Fields FieldsOf(const AlarmEvent& e) {
    Fields f;
    f.event = e.start ? "początek" : "koniec";
    f.kind = AlarmKindText(e.kind);
    f.sensor = e.sensor >= 0 ? "T" + std::to_string(e.sensor + 1) : "-";
    f.value = e.value ? TenthsText(*e.value) : "";
    f.limit = e.limit ? TenthsText(*e.limit) : "";
    if (e.number) {
        char text[24];
        std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(*e.number));
        f.number = text;
    }
    f.time = ReceiptSpreadsheetText(e.time);
    f.zone = ReceiptOffsetText(e.time);
    return f;
}

} // namespace

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFieldsWithoutZone = 7, kFieldsWithZone = 8;

// How a log begins: in the Polish form (its byte order mark), and with the
// zone unless its first line (the header) has the fields of the log before.
void LogFormOf(const fs::path& path, bool& polish, bool& zoned) {
    std::string start(4096, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    polish = start.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    const std::vector<std::string_view> lines = CsvLines(start);
    zoned = lines.empty() ||
            SplitCsvLine(lines.front(), polish ? ';' : ',').size() != kFieldsWithoutZone;
}

} // namespace

std::ofstream AlarmLog::OpenLogIn(bool polish, bool& zoned) {
    std::error_code error;
    bool fresh = !fs::exists(path_, error) || fs::file_size(path_, error) == 0;
    zoned = true;
    if (!fresh) {
        bool polishLog = false;
        LogFormOf(path_, polishLog, zoned);
        if (polishLog != polish) {
            // The other form kept aside under its own name, never mixed.
            const std::string stem = ReceiptFileStem(ReceiptNow());
            fs::rename(path_, path_.parent_path() / ("alarmy-do-" + stem + ".csv"), error);
            fresh = !error;
            zoned = zoned || fresh;
        }
    }
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (out && fresh)
        out << AlarmLogHeader(polish ? kPolishCsv : kPlainCsv);
    return out;
}

fs::path DefaultAlarmLogPath() {
    return DefaultRecordingFolder().parent_path() / "alarmy.csv";
}

std::string AlarmLogHeader(const CsvStyle& style, bool withZone) {
    std::string header = kAlarmLogHeader;
    if (!withZone)
        header.erase(header.find("strefa,"), std::string_view("strefa,").size());
    std::replace(header.begin(), header.end(), ',', style.separator);
    return (style.byteOrderMark ? "\xEF\xBB\xBF" : "") + header;
}

namespace {

// A field of the log, quoted when it must be.
std::string LogField(const std::string& text, char separator) {
    if (text.find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string AlarmLogEventText(const AlarmEvent& event) {
    if (event.start)
        return "początek";
    return event.ending.empty() ? "koniec" : "koniec (" + event.ending + ")";
}

std::string AlarmNoteLine(const AlarmEvent& event, const std::string& what, const CsvStyle& style,
                          bool withZone) {
    Fields f = FieldsOf(event);
    if (!style.milliseconds)
        f.time = ReceiptSpreadsheetText(event.time, false);
    for (std::string* number : {&f.value, &f.limit})
        std::replace(number->begin(), number->end(), '.', style.decimal);
    const char s = style.separator;
    return f.time + s + (withZone ? f.zone + s : std::string()) + f.number + s + f.sensor + s +
           f.value + s + f.limit + s + LogField(what, s) + s + f.kind + "\r\n";
}

std::string AlarmLogLine(const AlarmEvent& event, const CsvStyle& style, bool withZone) {
    return AlarmNoteLine(event, AlarmLogEventText(event), style, withZone);
}

char AlarmLogSeparator(std::string_view text) {
    return text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? ';' : ',';
}

bool ReadAlarmLogLine(std::string_view line, char separator, AlarmLogEntry& entry) {
    std::vector<std::string> f = SplitCsvLine(line, separator);
    std::int64_t localMs = 0;
    int offset = 0;
    const bool zoned = f.size() == kFieldsWithZone;
    if ((!zoned && f.size() != kFieldsWithoutZone) || !ReadReceiptSpreadsheetText(f[0], localMs) ||
        (zoned && !ReadReceiptOffsetText(f[1], offset)))
        return false; // the header, or not a line of the log
    if (!zoned)
        f.insert(f.begin() + 1, std::string());
    entry = {std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]),
             std::move(f[4]), std::move(f[5]), std::move(f[6]), std::move(f[7])};
    return true;
}

bool AlarmLogEntryTime(const AlarmLogEntry& entry, std::optional<std::int64_t> previousUnixMs,
                       ReceiptTime& time) {
    return ReadReceiptText(entry.time, entry.zone, previousUnixMs, time);
}

AlarmLog::AlarmLog(fs::path path) : path_(std::move(path)) {
    // Started in the body, when every member is already initialised, because Run uses the mutex
    // and the flags at once.
    thread_ = std::thread([this] { Run(); });
}

AlarmLog::~AlarmLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that Run cannot miss it between testing its condition and
        // falling asleep.
        stopping_ = true;
    }
    wake_.notify_one();
    // Waits for the lines still queued to be dealt with, so a slow disk delays the destructor.
    thread_.join();
}

void AlarmLog::Append(const AlarmEvent& event, bool polish) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({event, std::nullopt, polish});
    wake_.notify_one();
}

void AlarmLog::AppendNote(const AlarmEvent& event, const std::string& what, bool polish) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({event, what, polish});
    wake_.notify_one();
}

void AlarmLog::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: Run empties it before it writes, and writing_ covers the time
    // in between.
    drained_.wait(lock, [this] { return lines_.empty() && !writing_; });
}

void AlarmLog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty() && stopping_)
            return;
        std::deque<Waiting> lines;
        lines.swap(lines_);
        writing_ = true;
        lock.unlock();
        std::error_code error;
        fs::create_directories(path_.parent_path(), error);
        // A log that cannot be written loses its lines, never a measurement.
        std::ofstream out;
        bool polish = false, zoned = true;
        for (const Waiting& line : lines) {
            if (!out.is_open() || line.polish != polish) {
                out.close();
                polish = line.polish;
                out = OpenLogIn(polish, zoned);
            }
            const CsvStyle& style = polish ? kPolishCsv : kPlainCsv;
            out << (line.what ? AlarmNoteLine(line.event, *line.what, style, zoned)
                              : AlarmLogLine(line.event, style, zoned));
        }
        out.close();
        lock.lock();
        writing_ = false;
        drained_.notify_all();
    }
}

// Splits at blanks outside double quotes and drops the quotes: "my tool" -x, quoted like that,
// gives the two words my tool and -x. Backslashes have no special meaning, and an unclosed quote
// runs to the end.
std::vector<std::string> AlarmCommandArguments(const std::string& command,
                                               const AlarmEvent& event) {
    std::vector<std::string> arguments;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone begins a word, so a pair of quotes with nothing between them gives an
            // empty argument.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                arguments.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        arguments.push_back(word);
    // A blank command stays an empty list, without the alarm's fields, which StartDetached
    // refuses; otherwise the first field would be taken for the program.
    if (arguments.empty())
        return arguments;
    const Fields f = FieldsOf(event);
    // Seven fields in a fixed order; one without a value is passed as an empty string, so the
    // later ones keep their places.
    for (const std::string* field :
         {&f.event, &f.kind, &f.sensor, &f.value, &f.limit, &f.number, &f.time})
        arguments.push_back(*field);
    return arguments;
}

std::vector<std::pair<std::string, std::string>> AlarmCommandEnvironment(const AlarmEvent& event) {
    const Fields f = FieldsOf(event);
    return {{"DAZOD8O_ZDARZENIE", f.event}, {"DAZOD8O_RODZAJ", f.kind},
            {"DAZOD8O_CZUJNIK", f.sensor},  {"DAZOD8O_WARTOSC", f.value},
            {"DAZOD8O_GRANICA", f.limit},   {"DAZOD8O_NUMER", f.number},
            {"DAZOD8O_CZAS", f.time},       {"DAZOD8O_STREFA", f.zone}};
}

} // namespace dazod8o
