// The user's alarm command, contained. It is started without a shell (the
// setting split by AlarmCommandArguments, the alarm's fields as arguments
// and environment) by a thread of its kind of alarm, so the caller never
// waits:
// - at most one runs at a time for each kind (upper limit, lower limit, no
//   value, silent thermometer); one that comes meanwhile waits its turn, at
//   most `waitingPerKind` of them; beyond that the oldest waiting one is
//   skipped and the alarm log says so;
// - its standard output and error go to a log of their own beside the alarm
//   log, each line after the command's process id; at `outputLogLimit` the
//   log becomes "<name>.1" (replacing an older one) and a new one begins; a
//   run's output past `outputPerRun` is not read: its pipe is closed;
// - it is ended after its time-out: SIGTERM to its process group, SIGKILL
//   after `grace` (on Windows the job of its processes is terminated); when
//   it ends by itself, whatever it left running in its group is ended too;
// - the program's end ends it (the destructor, and on Linux its parent's
//   death even when the program is killed);
// - one that cannot start is named in the alarm log and through `trouble`.
#pragma once

#include "alarms/AlarmActions.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dazod8o {

struct AlarmCommandOptions {
    std::filesystem::path outputLog; // empty: the output is not kept
    std::uintmax_t outputLogLimit = 1024 * 1024;
    std::size_t outputPerRun = 256 * 1024;
    std::chrono::milliseconds grace{3000};        // SIGTERM, then SIGKILL
    std::chrono::milliseconds closingGrace{1000}; // the same when the program ends
    std::size_t waitingPerKind = 10;
    AlarmLog* alarmLog = nullptr; // notes on commands not started, ended, skipped
    // A command could not start: the Polish sentence for the notice. Called
    // on the kind's thread.
    std::function<void(const std::string&)> trouble;
};

// alarmy-polecenie.log beside the alarm log.
std::filesystem::path DefaultCommandLogPath();

// Why the command's program cannot start, in Polish ("nie ma takiego
// programu"); empty when it looks as if it can, or the command is empty.
std::string CommandProblem(const std::string& command);

class AlarmCommands {
public:
    explicit AlarmCommands(AlarmCommandOptions options);
    // Ends every command still running (SIGTERM, closingGrace, SIGKILL) and
    // forgets the waiting ones; returns once none is left.
    ~AlarmCommands();
    AlarmCommands(const AlarmCommands&) = delete;
    AlarmCommands& operator=(const AlarmCommands&) = delete;

    // Runs `command` for the event, as its kind's turn comes; never waits.
    // An empty command does nothing.
    void Run(const AlarmEvent& event, const std::string& command, std::chrono::seconds timeout,
             bool polishLog);

    // For tests: true once nothing runs or waits, false after `most`.
    bool WaitIdle(std::chrono::milliseconds most);
    // The process ids of the commands running now.
    std::vector<long> Running() const;

    struct Request;
    struct Kind;

private:
    void Work(Kind& kind);
    void RunOne(Kind& kind, Request& request);
    // The signal to the command's group while it was not reaped; false after.
    bool Signal(Kind& kind, long pid, int signal);
    void Note(const Request& request, const std::string& what);
    // Said wherever a command is told of: the output log, the alarm log and
    // the notice.
    void NotStarted(const Request& request, const std::string& why);
    // Beside a run's start in the output log, when it waited its turn.
    static std::string Waited(const Request& request);
    // A run has begun: its process is noted and its start said in the
    // output log; returns when it began.
    std::chrono::steady_clock::time_point Started(Kind& kind, long pid, const Request& request,
                                                  const std::string& waited);
    void Output(const std::string& text);

    AlarmCommandOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::array<std::unique_ptr<Kind>, 4> kinds_;
    std::mutex outputMutex_;
};

} // namespace dazod8o
