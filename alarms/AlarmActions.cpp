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

const char* const kAlarmLogHeader = "czas,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n";

namespace {

struct Fields {
    std::string event, kind, sensor, value, limit, number, time;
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
    return f;
}

} // namespace

namespace {

// Whether a log begins in the Polish form (its byte order mark).
bool PolishLog(const fs::path& path) {
    char start[3] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(start, 3) && std::string_view(start, 3) == "\xEF\xBB\xBF";
}

} // namespace

std::ofstream AlarmLog::OpenLogIn(bool polish) {
    std::error_code error;
    bool fresh = !fs::exists(path_, error) || fs::file_size(path_, error) == 0;
    if (!fresh && PolishLog(path_) != polish) {
        // The old form kept aside under its own name, never mixed.
        const std::string stem = ReceiptFileStem(ReceiptNow());
        fs::rename(path_, path_.parent_path() / ("alarmy-do-" + stem + ".csv"), error);
        fresh = !error;
    }
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (out && fresh)
        out << AlarmLogHeader(polish ? kPolishCsv : kPlainCsv);
    return out;
}

fs::path DefaultAlarmLogPath() {
    return DefaultRecordingFolder().parent_path() / "alarmy.csv";
}

std::string AlarmLogHeader(const CsvStyle& style) {
    std::string header = kAlarmLogHeader;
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

std::string AlarmNoteLine(const AlarmEvent& event, const std::string& what, const CsvStyle& style) {
    Fields f = FieldsOf(event);
    if (!style.milliseconds)
        f.time = ReceiptSpreadsheetText(event.time, false);
    for (std::string* number : {&f.value, &f.limit})
        std::replace(number->begin(), number->end(), '.', style.decimal);
    const char s = style.separator;
    return f.time + s + f.number + s + f.sensor + s + f.value + s + f.limit + s +
           LogField(what, s) + s + f.kind + "\r\n";
}

std::string AlarmLogLine(const AlarmEvent& event, const CsvStyle& style) {
    return AlarmNoteLine(event, AlarmLogEventText(event), style);
}

AlarmLog::AlarmLog(fs::path path) : path_(std::move(path)) {
    thread_ = std::thread([this] { Run(); });
}

AlarmLog::~AlarmLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AlarmLog::Append(const AlarmEvent& event, bool polish) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(AlarmLogLine(event, polish ? kPolishCsv : kPlainCsv), polish);
    wake_.notify_one();
}

void AlarmLog::AppendNote(const AlarmEvent& event, const std::string& what, bool polish) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(AlarmNoteLine(event, what, polish ? kPolishCsv : kPlainCsv), polish);
    wake_.notify_one();
}

void AlarmLog::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [this] { return lines_.empty() && !writing_; });
}

void AlarmLog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty() && stopping_)
            return;
        std::deque<std::pair<std::string, bool>> lines;
        lines.swap(lines_);
        writing_ = true;
        lock.unlock();
        std::error_code error;
        fs::create_directories(path_.parent_path(), error);
        // A log that cannot be written loses its lines, never a measurement.
        std::ofstream out;
        bool polish = false;
        for (const auto& [line, linePolish] : lines) {
            if (!out.is_open() || linePolish != polish) {
                out.close();
                polish = linePolish;
                out = OpenLogIn(polish);
            }
            out << line;
        }
        out.close();
        lock.lock();
        writing_ = false;
        drained_.notify_all();
    }
}

std::vector<std::string> AlarmCommandArguments(const std::string& command,
                                               const AlarmEvent& event) {
    std::vector<std::string> arguments;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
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
    if (arguments.empty())
        return arguments;
    const Fields f = FieldsOf(event);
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
            {"DAZOD8O_CZAS", f.time}};
}

} // namespace dazod8o
