// Pseudo-terminals and waits for the link and simulator tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

// A bare pty whose master the test drives by hand.
class RawPty {
public:
    // Each step runs only if the one before succeeded; any failure leaves heldSlave at -1, which
    // is what Ok tests.
    RawPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = ptsname(master);
        // Keep the slave side alive between the program's opens.
        if (!slavePath.empty())
            heldSlave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~RawPty() {
        if (heldSlave >= 0)
            ::close(heldSlave);
        if (master >= 0)
            ::close(master);
    }
    bool Ok() const { return heldSlave >= 0; }
    void Send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take only part of the bytes, so `done` marks where the next one goes on;
            // when nothing was taken, the loop pauses 1 ms and tries again.
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // What the program wrote, collected for up to `ms`.
    std::string Collect(int ms, std::size_t want = 1u << 20) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{master, POLLIN, 0};
            // Waiting in slices of 5 ms keeps the deadline checked even when nothing arrives.
            if (poll(&pfd, 1, 5) > 0 && (pfd.revents & POLLIN)) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                // A whole read is kept, so the result can be longer than `want`: with `want` 10
                // and 40 bytes waiting, all 40 are returned.
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got;
    }
    // Both ends of a pty share one set of terminal settings on Linux, so the master shows the
    // speed and framing set on the slave.
    termios Settings() const {
        termios tio{};
        tcgetattr(master, &tio);
        return tio;
    }

    int master = -1;
    int heldSlave = -1;
    std::string slavePath;
};

// Maps COM `port` to `path` for the duration of a test.
class ComMapping {
public:
    // Port 3 becomes the variable DAZOD8O_COM3. An existing value is overwritten, and the
    // destructor removes the variable rather than restoring it.
    ComMapping(int port, const std::string& path) : name_("DAZOD8O_COM" + std::to_string(port)) {
        setenv(name_.c_str(), path.c_str(), 1);
    }
    ~ComMapping() { unsetenv(name_.c_str()); }

private:
    std::string name_;
};

template <class Condition> bool WaitFor(Condition done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds gives true even with a
    // time-out of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline long ElapsedMs(std::chrono::steady_clock::time_point since) {
    // The cast drops the fraction: 1.9 ms counts as 1.
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}
