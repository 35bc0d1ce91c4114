#include "alarms/AlarmCommands.h"

#include "base/TextBlanks.h"
#include "readings/ReceiptText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
extern char** environ;
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace dazod8o {

struct AlarmCommands::Request {
    AlarmEvent event;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::chrono::seconds timeout{60};
    bool polish = false;
    Clock::time_point queued;
};

struct AlarmCommands::Kind {
    std::thread thread;
    std::deque<Request> waiting;
    bool busy = false;
    long pid = 0;        // the command running now; 0 when none
    bool exited = false; // it ended and was reaped: its group gets no signal
#ifdef _WIN32
    HANDLE wake = nullptr; // set when the program ends
#else
    int wake[2] = {-1, -1}; // a byte when it ended, or the program ends
#endif
};

namespace {

// The PC's time with its zone: the hour the autumn repeats reads one way.
std::string Now() {
    const ReceiptTime now = ReceiptNow();
    return ReceiptSpreadsheetText(now, false) + " " + ReceiptOffsetText(now);
}

// The command as the log shows it: its words, in quotes where they hold blanks.
std::string Shown(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        text += quote ? "\"" + argument + "\"" : argument;
    }
    return text;
}

std::string Seconds(Clock::duration duration) {
    const long long tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

int KindIndex(AlarmKind kind) {
    switch (kind) {
    case AlarmKind::High:
        return 0;
    case AlarmKind::Low:
        return 1;
    case AlarmKind::NoValue:
        return 2;
    case AlarmKind::Silent:
        return 3;
    }
    return 0;
}

#ifndef _WIN32
std::string StartError(int error) {
    switch (error) {
    case ENOENT:
        return "nie ma takiego programu";
    case EACCES:
    case EPERM:
        return "brak prawa do uruchomienia (plik nie jest wykonywalny?)";
    case ENOEXEC:
        return "to nie jest program (skrypt bez wiersza #!?)";
    case ENOTDIR:
        return "część ścieżki nie jest katalogiem";
    default:
        return "błąd systemu nr " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}

// The program's file: as given when it names a path, else the first
// executable file of that name on PATH. 0, or why there is none.
int FindProgram(const std::string& name, std::string& path) {
    if (name.empty())
        return ENOENT;
    if (name.find('/') != std::string::npos) {
        path = name;
        struct stat info {};
        if (stat(name.c_str(), &info) != 0)
            return errno;
        if (S_ISDIR(info.st_mode) || access(name.c_str(), X_OK) != 0)
            return EACCES;
        return 0;
    }
    const char* variable = std::getenv("PATH");
    const std::string_view folders = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    int found = ENOENT;
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder(folders.substr(start, end - start));
        start = end + 1;
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (access(candidate.c_str(), X_OK) != 0) {
            found = EACCES;
            continue;
        }
        path = candidate;
        return 0;
    }
    return found;
}

std::string WaitText(int status) {
    if (WIFEXITED(status))
        return "zakończone, kod " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("zakończone sygnałem ") + std::to_string(WTERMSIG(status)) + " (" +
               (strsignal(WTERMSIG(status)) ? strsignal(WTERMSIG(status)) : "?") + ")";
    return "zakończone";
}

void WakeUp(int fd) {
    const char byte = 1;
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}
#endif

} // namespace

fs::path DefaultCommandLogPath() {
    return DefaultAlarmLogPath().parent_path() / "alarmy-polecenie.log";
}

std::string CommandProblem(const std::string& command) {
    const std::vector<std::string> words = AlarmCommandArguments(command, AlarmEvent{});
    if (words.empty())
        return {};
#ifdef _WIN32
    const fs::path program = fs::u8path(words[0]);
    std::error_code error;
    if (program.is_absolute() && !fs::exists(program, error) &&
        !fs::exists(fs::u8path(words[0] + ".exe"), error))
        return "nie ma takiego programu";
    return {};
#else
    std::string path;
    const int error = FindProgram(words[0], path);
    return error == 0 ? std::string() : StartError(error);
#endif
}

AlarmCommands::AlarmCommands(AlarmCommandOptions options) : options_(std::move(options)) {
    for (auto& kind : kinds_) {
        kind = std::make_unique<Kind>();
#ifdef _WIN32
        kind->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#else
        if (pipe(kind->wake) == 0)
            for (int fd : kind->wake) {
                fcntl(fd, F_SETFD, FD_CLOEXEC);
                fcntl(fd, F_SETFL, O_NONBLOCK);
            }
#endif
    }
}

AlarmCommands::~AlarmCommands() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& kind : kinds_)
            kind->waiting.clear();
    }
    changed_.notify_all();
    for (auto& kind : kinds_) {
#ifdef _WIN32
        SetEvent(kind->wake);
#else
        WakeUp(kind->wake[1]);
#endif
    }
    for (auto& kind : kinds_) {
        if (kind->thread.joinable())
            kind->thread.join();
#ifdef _WIN32
        CloseHandle(kind->wake);
#else
        for (int fd : kind->wake)
            if (fd >= 0)
                close(fd);
#endif
    }
}

void AlarmCommands::Run(const AlarmEvent& event, const std::string& command,
                        std::chrono::seconds timeout, bool polishLog) {
    Request request;
    request.arguments = AlarmCommandArguments(command, event);
    if (request.arguments.empty())
        return;
    request.event = event;
    request.environment = AlarmCommandEnvironment(event);
    request.timeout = timeout;
    request.polish = polishLog;
    request.queued = Clock::now();
    std::optional<Request> skipped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        Kind& kind = *kinds_[KindIndex(event.kind)];
        kind.waiting.push_back(std::move(request));
        if (kind.waiting.size() > options_.waitingPerKind) {
            skipped = std::move(kind.waiting.front());
            kind.waiting.pop_front();
        }
        if (!kind.thread.joinable())
            kind.thread = std::thread([this, &kind] { Work(kind); });
    }
    changed_.notify_all();
    if (skipped)
        Note(*skipped, "polecenie pominięte: czekało już " +
                           std::to_string(options_.waitingPerKind) +
                           " poleceń tego rodzaju alarmu");
}

bool AlarmCommands::WaitIdle(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, most, [this] {
        return std::all_of(kinds_.begin(), kinds_.end(),
                           [](const auto& kind) { return !kind->busy && kind->waiting.empty(); });
    });
}

std::vector<long> AlarmCommands::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<long> running;
    for (const auto& kind : kinds_)
        if (kind->pid != 0 && !kind->exited)
            running.push_back(kind->pid);
    return running;
}

void AlarmCommands::Work(Kind& kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !kind.waiting.empty(); });
        if (stopping_)
            return;
        Request request = std::move(kind.waiting.front());
        kind.waiting.pop_front();
        kind.busy = true;
        lock.unlock();
        RunOne(kind, request);
        lock.lock();
        kind.busy = false;
        kind.pid = 0;
        kind.exited = false;
        changed_.notify_all();
    }
}

void AlarmCommands::Note(const Request& request, const std::string& what) {
    if (options_.alarmLog)
        options_.alarmLog->AppendNote(request.event, what, request.polish);
}

void AlarmCommands::NotStarted(const Request& request, const std::string& why) {
    Output("=== " + Now() + " nie uruchomiono: " + Shown(request.arguments) + " – " + why + "\n");
    Note(request, "polecenie nie uruchomione: " + request.arguments[0] + " – " + why);
    if (options_.trouble)
        options_.trouble("Polecenie alarmu nie zostało uruchomione: " + request.arguments[0] +
                         " – " + why + ".");
}

std::string AlarmCommands::Waited(const Request& request) {
    const auto waited = Clock::now() - request.queued;
    return waited > std::chrono::milliseconds(100)
               ? " (czekało " + Seconds(waited) + " na poprzednie polecenie tego rodzaju alarmu)"
               : "";
}

std::chrono::steady_clock::time_point
AlarmCommands::Started(Kind& kind, long pid, const Request& request, const std::string& waited) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kind.pid = pid;
        kind.exited = false;
    }
    const auto started = Clock::now();
    Output("=== " + Now() + " [" + std::to_string(pid) + "] " +
           (request.event.start ? "początek" : "koniec") + ", " +
           AlarmKindText(request.event.kind) + ": " + Shown(request.arguments) + waited + "\n");
    return started;
}

void AlarmCommands::Output(const std::string& text) {
    if (options_.outputLog.empty() || text.empty())
        return;
    std::lock_guard<std::mutex> lock(outputMutex_);
    const fs::path& path = options_.outputLog;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > 0 && size + text.size() > options_.outputLogLimit) {
        fs::path older = path;
        older += ".1";
        fs::remove(older, error);
        fs::rename(path, older, error);
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

namespace {

// One run's output, as lines after its process id, up to its share.
class RunOutput {
public:
    RunOutput(std::function<void(const std::string&)> write, long pid, std::size_t most)
        : write_(std::move(write)), prefix_("[" + std::to_string(pid) + "] "), most_(most) {}
    // False once the run has had its share: the caller stops reading.
    bool Take(const char* data, std::size_t size) {
        const std::size_t used = std::min(size, most_ - taken_);
        taken_ += used;
        partial_.append(data, used);
        std::string text;
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
             start = end + 1)
            text += prefix_ + partial_.substr(start, end + 1 - start);
        partial_.erase(0, start);
        if (partial_.size() > 4096 || taken_ >= most_) {
            text += prefix_ + partial_ + "\n";
            partial_.clear();
        }
        if (taken_ >= most_)
            text += prefix_ + "… dalsze wyjście pominięte (ponad " + std::to_string(most_ / 1024) +
                    " KiB): polecenie nie może już pisać\n";
        write_(text);
        return taken_ < most_;
    }
    void Finish() {
        if (!partial_.empty())
            write_(prefix_ + partial_ + "\n");
        partial_.clear();
    }

private:
    std::function<void(const std::string&)> write_;
    std::string prefix_, partial_;
    std::size_t most_, taken_ = 0;
};

} // namespace

#ifndef _WIN32

bool AlarmCommands::Signal(Kind& kind, long pid, int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind.exited)
        return false;
    kill(-static_cast<pid_t>(pid), signal);
    return true;
}

void AlarmCommands::RunOne(Kind& kind, Request& request) {
    const std::string waited = Waited(request);
    auto notStarted = [&](int error) { NotStarted(request, StartError(error)); };
    std::string program;
    if (const int error = FindProgram(request.arguments[0], program); error != 0)
        return notStarted(error);

    // Everything the child needs, made before it exists: between fork and
    // exec only calls that are safe in a copy of a threaded process.
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool replaced = false;
        for (const auto& [name, value] : request.environment)
            replaced = replaced || std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : request.environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& argument : request.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2], status[2];
    if (pipe(out) != 0)
        return notStarted(errno);
    if (pipe(status) != 0) {
        const int error = errno;
        close(out[0]);
        close(out[1]);
        return notStarted(error);
    }
    for (int fd : {out[0], out[1], status[0], status[1]})
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    const pid_t parent = getpid();
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group: the time-out ends all it started
#ifdef __linux__
        // This thread lives until the command is reaped; should the program
        // die first, the command dies with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
#endif
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &byDefault, nullptr); // SIGPIPE ignored by us must not be by it
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (nullInput >= 0)
            dup2(nullInput, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
#ifdef SYS_close_range
        // Nothing else of the program's (its port, its files) goes along.
        syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
        execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        while (write(status[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        _exit(127);
    }
    const int forkError = errno;
    if (nullInput >= 0)
        close(nullInput);
    close(out[1]);
    close(status[1]);
    if (pid < 0) {
        close(out[0]);
        close(status[0]);
        return notStarted(forkError);
    }
    setpgid(pid, pid); // whichever of the two comes first
    int execError = 0;
    ssize_t got;
    while ((got = read(status[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        waitpid(pid, nullptr, 0);
        close(out[0]);
        return notStarted(execError);
    }

    const auto started = Started(kind, pid, request, waited);

    // Reaps it when it ends; first, with it not yet reaped (so its group's
    // number cannot be anyone else's), ends what it left running.
    int exitStatus = 0;
    std::thread reaper([&] {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        kill(-pid, SIGKILL);
        while (waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
        }
        kind.exited = true;
        WakeUp(kind.wake[1]);
    });

    RunOutput output([this](const std::string& text) { Output(text); }, pid, options_.outputPerRun);
    int outFd = out[0];
    enum { Running, Terminated, Killed } stage = Running;
    Clock::time_point deadline = started + request.timeout;
    std::optional<Clock::time_point> drainUntil;
    bool closing = false;
    char buffer[65536];
    for (;;) {
        bool exited = false, stopping = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            exited = kind.exited;
            stopping = stopping_;
        }
        const auto now = Clock::now();
        if (exited) {
            // The pipe ends once whatever held it is gone; a process that
            // left the group is not waited for long.
            if (outFd < 0 || (drainUntil && now >= *drainUntil))
                break;
            if (!drainUntil)
                drainUntil = now + std::chrono::seconds(1);
        } else if (stopping && !closing) {
            closing = true;
            if (stage == Running && Signal(kind, pid, SIGTERM)) {
                stage = Terminated;
                Output("=== " + Now() + " [" + std::to_string(pid) +
                       "] program kończy pracę: SIGTERM\n");
            }
            deadline = std::min(deadline, now + options_.closingGrace);
        } else if (now >= deadline && stage != Killed) {
            if (stage == Running && Signal(kind, pid, SIGTERM)) {
                stage = Terminated;
                deadline = now + options_.grace;
                Output("=== " + Now() + " [" + std::to_string(pid) + "] przekroczony czas " +
                       std::to_string(request.timeout.count()) + " s: SIGTERM\n");
                Note(request,
                     "polecenie przerwane po " + std::to_string(request.timeout.count()) + " s");
            } else if (stage == Terminated && Signal(kind, pid, SIGKILL)) {
                stage = Killed;
                Output("=== " + Now() + " [" + std::to_string(pid) + "] SIGKILL po " +
                       Seconds(closing ? options_.closingGrace : options_.grace) + "\n");
            }
            continue;
        }
        const Clock::time_point until = exited ? *drainUntil : deadline;
        int waitMs = -1;
        if (exited || stage != Killed)
            waitMs = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1, 0,
                60000));
        pollfd fds[2] = {{outFd, POLLIN, 0}, {kind.wake[0], POLLIN, 0}};
        if (poll(fds, 2, waitMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            char drained[64];
            while (read(kind.wake[0], drained, sizeof drained) > 0) {
            }
        }
        if (outFd >= 0 && fds[0].revents) {
            const ssize_t size = read(outFd, buffer, sizeof buffer);
            if (size > 0 && output.Take(buffer, static_cast<std::size_t>(size)))
                continue;
            if (size < 0 && errno == EINTR)
                continue;
            close(outFd); // its end, or its share: what it writes now fails
            outFd = -1;
        }
    }
    if (outFd >= 0)
        close(outFd);
    Signal(kind, pid, SIGKILL); // only when the loop ended early: the reaper needs its end
    reaper.join();
    output.Finish();
    Output("=== " + Now() + " [" + std::to_string(pid) + "] " + WaitText(exitStatus) + " po " +
           Seconds(Clock::now() - started) + "\n");
}

#else // _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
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
    line.append(slashes, L'\\');
    line += L'"';
}

std::string StartError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "nie ma takiego programu";
    case ERROR_ACCESS_DENIED:
        return "brak prawa do uruchomienia";
    case ERROR_BAD_EXE_FORMAT:
        return "to nie jest program";
    default:
        return "kod błędu " + std::to_string(error);
    }
}

// Only one child is made at a time: each inherits the one pipe end meant for it.
std::mutex creating;

} // namespace

void AlarmCommands::RunOne(Kind& kind, Request& request) {
    const std::string waited = Waited(request);
    auto notStarted = [&](DWORD error) { NotStarted(request, StartError(error)); };
    std::wstring line;
    for (const std::string& argument : request.arguments)
        AppendQuoted(Wide(argument), line);
    std::wstring block;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry; entry += wcslen(entry) + 1) {
            std::wstring text(entry);
            bool replaced = false;
            for (const auto& [name, value] : request.environment)
                replaced = replaced || text.rfind(Wide(name) + L"=", 0) == 0;
            if (!replaced)
                block += text + L'\0';
        }
        FreeEnvironmentStringsW(own);
    }
    for (const auto& [name, value] : request.environment)
        block += Wide(name) + L"=" + Wide(value) + L'\0';
    block += L'\0';

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The job's last handle closed (the program's end, however it comes)
    // ends every process in it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    HANDLE readEnd = nullptr;
    PROCESS_INFORMATION process{};
    {
        std::lock_guard<std::mutex> lock(creating);
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
            const DWORD error = GetLastError();
            if (job)
                CloseHandle(job);
            return notStarted(error);
        }
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        const BOOL made = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                                             CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED,
                                         block.data(), nullptr, &startup, &process);
        const DWORD error = GetLastError();
        CloseHandle(writeEnd);
        if (nul != INVALID_HANDLE_VALUE)
            CloseHandle(nul);
        if (!made) {
            CloseHandle(readEnd);
            if (job)
                CloseHandle(job);
            return notStarted(error);
        }
    }
    if (job)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const long pid = static_cast<long>(process.dwProcessId);
    const auto started = Started(kind, pid, request, waited);

    RunOutput output([this](const std::string& text) { Output(text); }, pid, options_.outputPerRun);
    std::thread reader([&] {
        char buffer[65536];
        DWORD size = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &size, nullptr) && size > 0)
            if (!output.Take(buffer, size))
                break;
        CloseHandle(readEnd); // its end, or its share: what it writes now fails
    });
    auto endAll = [&] {
        if (job)
            TerminateJobObject(job, 1);
        else
            TerminateProcess(process.hProcess, 1);
    };
    HANDLE waits[2] = {process.hProcess, kind.wake};
    const DWORD timeoutMs = static_cast<DWORD>(request.timeout.count() * 1000);
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (woke == WAIT_TIMEOUT) {
        Output("=== " + Now() + " [" + std::to_string(pid) + "] przekroczony czas " +
               std::to_string(request.timeout.count()) + " s: zakończony\n");
        Note(request, "polecenie przerwane po " + std::to_string(request.timeout.count()) + " s");
    } else if (woke == WAIT_OBJECT_0 + 1) {
        Output("=== " + Now() + " [" + std::to_string(pid) + "] program kończy pracę\n");
    }
    endAll(); // what it left running too
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    reader.join();
    output.Finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kind.exited = true;
    }
    CloseHandle(process.hProcess);
    if (job)
        CloseHandle(job);
    Output("=== " + Now() + " [" + std::to_string(pid) + "] zakończone, kod " +
           std::to_string(code) + " po " + Seconds(Clock::now() - started) + "\n");
}

#endif

} // namespace dazod8o
