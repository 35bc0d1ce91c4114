// The logging command run as a child, its output kept in files.
#pragma once

#include "RecordingTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dazod8o::testing_support {

class LoggerRun {
public:
    // `environment`: variables set for the command alone.
    LoggerRun(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
              const std::vector<std::pair<std::string, std::string>>& environment = {})
        : out_(folder / "out.txt"), err_(folder / "err.txt") {
        // Everything is made before the fork: the test has threads, so the
        // child may only dup2 and exec (a lock another thread held at the
        // fork, the allocator's say, would never be released in it; under
        // ThreadSanitizer that left the child hanging before exec).
        std::string program = DAZOD8O_LOG_PROGRAM;
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string variable = *e;
            bool replaced = false;
            for (const auto& [name, value] : environment)
                replaced = replaced || variable.rfind(name + "=", 0) == 0;
            if (!replaced)
                variables.push_back(variable);
        }
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = fork();
        if (pid_ == 0) {
            // dup2's copies do not keep O_CLOEXEC.
            dup2(out, 1);
            dup2(err, 2);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(out);
        close(err);
    }
    ~LoggerRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Signal(int signal) { kill(pid_, signal); }
    // Its command line as every user sees it (ps, /proc/PID/cmdline): the
    // arguments, NULs between them as spaces.
    std::string CommandLine() const {
        std::string line = ReadAll("/proc/" + std::to_string(pid_) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        return line;
    }
    // The exit code, or -1 when it has not ended within `timeoutMs`
    // (-2: ended by a signal).
    int Wait(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string Out() const { return ReadAll(out_); }
    std::string Err() const { return ReadAll(err_); }
    // Waits until standard output holds `lines` lines.
    bool WaitForLines(std::size_t lines, int timeoutMs) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::string out = Out();
            if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) >= lines)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
};

} // namespace dazod8o::testing_support
