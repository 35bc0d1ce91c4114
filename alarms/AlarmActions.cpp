/*
 * Turns an alarm event into text and delivers it two ways: as a CSV line that a background thread
 * appends to the log, and as arguments and environment variables for a program started on its own.
 * FieldsOf feeds both, so they differ only in the log's word for a start. AlarmLog shares its
 * queue and two flags between callers and its one thread under a mutex, and its destructor lets
 * the queue run empty before joining. StartDetached has one body for Windows and one for POSIX
 * systems.
 */
#include "alarms/AlarmActions.h"

#include "readings/ReceiptText.h"
#include "recording/Recorder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace dazod8o {

// The columns stand in the order in which AlarmLogLine joins its fields; change both together.
const char* const kAlarmLogHeader = "czas,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n";

namespace {

struct Fields {
    std::string event, kind, sensor, value, limit, number, time;
};

Fields FieldsOf(const AlarmEvent& e) {
    Fields f;
    f.event = e.start ? "start" : "koniec";
    f.kind = AlarmKindText(e.kind);
    // Sensors count from 0 inside and from 1 in text: 2 gives "T3", and the silent thermometer's
    // -1 gives "-".
    f.sensor = e.sensor >= 0 ? "T" + std::to_string(e.sensor + 1) : "-";
    f.value = e.value ? TenthsText(*e.value) : "";
    f.limit = e.limit ? TenthsText(*e.limit) : "";
    if (e.number) {
        char text[24];
        // Padded to four digits, so 7 gives "0007"; longer numbers keep all their digits, and 24
        // bytes hold any 64-bit value.
        std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(*e.number));
        f.number = text;
    }
    f.time = ReceiptSpreadsheetText(e.time);
    return f;
}

} // namespace

fs::path DefaultAlarmLogPath() {
    return DefaultRecordingFolder().parent_path() / "alarmy.csv";
}

std::string AlarmLogLine(const AlarmEvent& event) {
    const Fields f = FieldsOf(event);
    return f.time + "," + f.number + "," + f.sensor + "," + f.value + "," + f.limit + "," +
           (event.start ? "początek" : "koniec") + "," + f.kind + "\r\n";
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

void AlarmLog::Append(const AlarmEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(AlarmLogLine(event));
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
        // Stopping alone does not end the thread; lines queued before the stop get their turn
        // first.
        if (lines_.empty() && stopping_)
            return;
        std::deque<std::string> lines;
        // Takes the whole batch at once and leaves the queue empty for new lines while this one is
        // written.
        lines.swap(lines_);
        writing_ = true;
        // The disk work runs unlocked; otherwise Append would wait for it.
        lock.unlock();
        std::error_code error;
        fs::create_directories(path_.parent_path(), error);
        // A missing or empty file counts as fresh. If the size cannot be read, file_size returns a
        // huge value, so no second header is put into an existing log.
        const bool fresh = !fs::exists(path_, error) || fs::file_size(path_, error) == 0;
        // A log that cannot be written loses its lines, never a measurement.
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        if (out && fresh)
            out << kAlarmLogHeader;
        for (const std::string& line : lines)
            out << line;
        // Closed before writing_ is cleared, so that Drain does not return while text is still in
        // the stream's buffer.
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
            {"DAZOD8O_CZAS", f.time}};
}

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of zero as an error.
    if (utf8.empty())
        return {};
    // The first call only measures. With the length given, no terminating null is counted.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime splits a command line back into them.
void AppendQuoted(const std::wstring& argument, std::wstring& line) {
    if (!line.empty())
        line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
        } else if (c == L'"') {
            line.append(slashes * 2 + 1, L'\\');
            slashes = 0;
        } else {
            slashes = 0;
        }
        line += c;
    }
    // Doubles the backslashes at the end, so that the closing quote is not read as an escaped one.
    line.append(slashes, L'\\');
    line += L'"';
}

} // namespace

bool StartDetached(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   std::string& error) {
    if (arguments.empty()) {
        error = "puste polecenie";
        return false;
    }
    std::wstring line;
    for (const std::string& argument : arguments)
        AppendQuoted(Wide(argument), line);
    // This process's environment with the alarm's fields added.
    std::wstring block;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        // The block is a row of null-terminated strings, and an empty string ends it.
        for (const wchar_t* entry = own; *entry; entry += wcslen(entry) + 1) {
            std::wstring text(entry);
            bool replaced = false;
            for (const auto& [name, value] : environment)
                replaced = replaced || text.rfind(Wide(name) + L"=", 0) == 0;
            if (!replaced)
                block += text + L'\0';
        }
        FreeEnvironmentStringsW(own);
    }
    for (const auto& [name, value] : environment)
        block += Wide(name) + L"=" + Wide(value) + L'\0';
    // The extra null that ends the whole block.
    block += L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // separate program name, the first word of the line names the program. The Unicode flag must
    // go with the wide environment block.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                        block.data(), nullptr, &startup, &process)) {
        error = "kod błędu " + std::to_string(GetLastError());
        return false;
    }
    // Closing the handles does not end the process; keeping them would leak two for each alarm.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
#else
bool StartDetached(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   std::string& error) {
    if (arguments.empty()) {
        error = "puste polecenie";
        return false;
    }
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool replaced = false;
        // The comparison includes the "=", so a longer name that begins the same way is kept.
        for (const auto& [name, value] : environment)
            replaced = replaced || std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    // These point into the strings of entries and args, so neither vector may change until the
    // spawn is done.
    std::vector<char*> envp, argv;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A copy, because argv needs writable characters and the caller's strings are const.
    std::vector<std::string> args = arguments;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Nothing of ours stays open in it: a command that outlives us holds no
    // pipe of whoever started the program.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the terminal's signals and the window's end leave it alone.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // Looks the program up in PATH when its name has no slash, and returns the error number
    // instead of setting errno.
    const int failed = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) {
        error = std::strerror(failed);
        return false;
    }
    // Reaped whenever it ends, by a thread of its own that nobody waits for.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
#endif

} // namespace dazod8o
