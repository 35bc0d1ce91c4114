/*
 * Plays a serial thermometer on the master side of a pseudo-terminal, whose slave side a program
 * opens as its port. Start opens the pty and runs Serve on a thread, which feeds received bytes to
 * the model, writes back its answers and adds unsolicited measurements and noise when the timing
 * asks for them. Callers on other threads share the model, the timing, the master and the logs
 * with Serve through mutex_, which is not held over a write or a sleep. HangUp and Replug change
 * the pty under the running thread, so Serve and WriteAll copy master_ afresh.
 */
#include "sim/PtyThermometer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A speed_t is a code that need not equal the rate (on Linux B9600 is not 9600), hence the table.
// A speed it does not list gives 0.
std::uint32_t BaudOf(speed_t speed) {
    struct Entry {
        speed_t speed;
        std::uint32_t baud;
    };
    static const Entry kSpeeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600},   {B115200, 115200},
        {B300, 300},     {B600, 600},     {B230400, 230400},
    };
    for (const Entry& entry : kSpeeds)
        if (entry.speed == speed)
            return entry.baud;
    return 0;
}

void SleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

PtyThermometer::PtyThermometer(SimOptions options, SimTiming timing)
    : model_(std::move(options)), timing_(timing) {}

PtyThermometer::~PtyThermometer() {
    Stop();
}

bool PtyThermometer::OpenPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    // The slave side cannot be opened until the master has been granted and unlocked.
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        ::close(master);
        return false;
    }
    // ptsname may reuse its buffer on the next call, so the name is copied into slavePath_ below.
    const char* name = ptsname(master);
    if (!name) {
        ::close(master);
        return false;
    }
    // With a full buffer a write then fails with EAGAIN instead of blocking, which lets WriteAll
    // keep its deadline and notice a stop.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::lock_guard<std::mutex> lock(mutex_);
    master_ = master;
    slavePath_ = name;
    if (!linkPath_.empty()) {
        // The link is made under a temporary name and renamed over the old one, so linkPath_
        // switches in one step. symlink fails on a name that exists, so a leftover is removed
        // first.
        const std::string temp = linkPath_ + ".new";
        ::unlink(temp.c_str());
        if (::symlink(slavePath_.c_str(), temp.c_str()) != 0 ||
            ::rename(temp.c_str(), linkPath_.c_str()) != 0)
            return false;
    }
    plugged_ = true;
    return true;
}

// Closing the master is what the program sees as a hang-up. With master_ at -1 a second call
// closes nothing, as when Stop follows HangUp.
void PtyThermometer::ClosePty() {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = false;
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

bool PtyThermometer::Start(const std::string& linkPath) {
    linkPath_ = linkPath;
    // The wake pipe must exist before the thread starts, because Serve polls it from its first
    // round.
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0 || !OpenPty())
        return false;
    // Set before the thread starts: Serve leaves its loop as soon as it reads false.
    running_ = true;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void PtyThermometer::Stop() {
    // The exchange lets one call alone join the thread. The byte in the pipe ends Serve's poll at
    // once, and the pty and pipe are closed only after the join, when Serve no longer uses them.
    if (running_.exchange(false)) {
        char wake = 1;
        (void)::write(wakePipe_[1], &wake, 1);
        thread_.join();
    }
    ClosePty();
    for (int& fd : wakePipe_)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

std::string PtyThermometer::SlavePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slavePath_;
}

std::string PtyThermometer::PortPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return linkPath_.empty() ? slavePath_ : linkPath_;
}

void PtyThermometer::HangUp() {
    ClosePty();
}

// Comes after HangUp, which has closed the old master. The slave may get another path this time,
// while PortPath stays the same if a link path was given.
bool PtyThermometer::Replug() {
    return OpenPty();
}

std::string PtyThermometer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<SimHeard> PtyThermometer::Heard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
}

// Gives data bits, parity and stop bits: CS7 with PARENB alone gives "7E1". With CMSPAR the parity
// bit is fixed, and PARODD then picks mark over space instead of odd over even.
std::string FramingOf(const termios& settings) {
    std::string framing;
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        framing = "5";
        break;
    case CS6:
        framing = "6";
        break;
    case CS7:
        framing = "7";
        break;
    default:
        framing = "8";
        break;
    }
    if (!(settings.c_cflag & PARENB))
        framing += 'N';
    else if (settings.c_cflag & CMSPAR)
        framing += (settings.c_cflag & PARODD) ? 'M' : 'S';
    else
        framing += (settings.c_cflag & PARODD) ? 'O' : 'E';
    framing += (settings.c_cflag & CSTOPB) ? '2' : '1';
    return framing;
}

std::vector<SimRequest> PtyThermometer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.Requests();
}

void PtyThermometer::SetTiming(const SimTiming& timing) {
    std::lock_guard<std::mutex> lock(mutex_);
    timing_ = timing;
}

// `work` runs with mutex_ held, so it must not call methods of this object that lock it. Serve
// cannot reach the model until it returns.
void PtyThermometer::WithModel(const std::function<void(ThermometerModel&)>& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    work(model_);
}

std::uint32_t PtyThermometer::LineBaud() const {
    std::lock_guard<std::mutex> lock(mutex_);
    termios tio{};
    // On Linux, tcgetattr on the master reports the settings of the slave side, so this is the
    // speed the program has set.
    if (master_ < 0 || tcgetattr(master_, &tio) != 0)
        return 0;
    return BaudOf(cfgetospeed(&tio));
}

bool PtyThermometer::LineSettings(termios& settings) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return master_ >= 0 && tcgetattr(master_, &settings) == 0;
}

bool PtyThermometer::ProgramListening() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ < 0)
        return false;
    // With no one on the program's side of a pty, its master reports a hang-up.
    pollfd pfd{master_, 0, 0};
    // No events are requested because poll reports POLLHUP regardless; a result of 0 means no
    // hang-up.
    return poll(&pfd, 1, 0) == 0 || !(pfd.revents & POLLHUP);
}

bool PtyThermometer::WriteAll(const char* data, std::size_t size) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (size > 0) {
        int master;
        {
            // Locked only for the copy, so ClosePty can run between attempts; the next round then
            // sees -1 and gives up.
            std::lock_guard<std::mutex> lock(mutex_);
            master = master_;
        }
        if (master < 0)
            return false;
        const ssize_t n = ::write(master, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The program is not reading: wait for room, but not for ever.
        if (Clock::now() > deadline || !running_)
            return false;
        pollfd pfd{master, POLLOUT, 0};
        poll(&pfd, 1, 20);
    }
    return true;
}

// A byte delay takes precedence, and the fragments are then ignored. False means that some bytes
// did not go out, though earlier ones may have.
bool PtyThermometer::WriteOut(const std::string& bytes, int fragments, int gapMs, int byteDelayMs) {
    if (byteDelayMs > 0) {
        for (char c : bytes) {
            if (!WriteAll(&c, 1))
                return false;
            SleepMs(byteDelayMs);
        }
        return true;
    }
    const std::size_t pieces = static_cast<std::size_t>(std::max(1, fragments));
    // Rounded up, so there are at most `pieces` writes: 10 bytes in 3 give a step of 4 and writes
    // of 4, 4 and 2, while 4 bytes in 3 give only two writes of 2. Empty input gives a step of 0,
    // but the loop is then not entered.
    const std::size_t step = (bytes.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        if (at > 0)
            SleepMs(gapMs);
        if (!WriteAll(bytes.data() + at, std::min(step, bytes.size() - at)))
            return false;
    }
    return true;
}

void PtyThermometer::Serve() {
    auto nextUnsolicited = Clock::now();
    auto nextGarbage = Clock::now();
    bool firstUnsolicited = true;
    while (running_) {
        SimTiming timing;
        int master;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timing = timing_;
            master = master_;
        }
        // The first unsolicited measurement comes a full interval after one is first seen set,
        // even if SetTiming does so long after the start.
        if (firstUnsolicited && timing.unsolicitedMs > 0) {
            nextUnsolicited = Clock::now() + std::chrono::milliseconds(timing.unsolicitedMs);
            firstUnsolicited = false;
        }
        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {master, POLLIN, 0}};
        const int count = master >= 0 ? 2 : 1;
        // The wait is capped at 10 ms so that a new timing or a replugged pty is soon noticed.
        int waitMs = 10;
        const auto untilMs = [](Clock::time_point when) {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count());
        };
        // An overdue time gives a negative number, which poll would take as waiting without limit,
        // so it is raised to 0.
        if (timing.unsolicitedMs > 0)
            waitMs = std::max(0, std::min(waitMs, untilMs(nextUnsolicited)));
        if (timing.garbageMs > 0)
            waitMs = std::max(0, std::min(waitMs, untilMs(nextGarbage)));
        poll(fds, static_cast<nfds_t>(count), waitMs);
        if (!running_)
            break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timing = timing_; // as it is now, not as it was before the wait
        }

        std::string answer;
        bool measurement = false;
        if (count == 2 && (fds[1].revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, static_cast<std::size_t>(n));
                termios tio{};
                const bool settings = tcgetattr(master, &tio) == 0;
                const std::uint32_t baud = settings ? BaudOf(cfgetospeed(&tio)) : 0;
                heard_.push_back({std::string(buffer, static_cast<std::size_t>(n)), baud,
                                  settings ? FramingOf(tio) : "?"});
                const int before = model_.RepliesProduced();
                answer = model_.Receive(std::string(buffer, static_cast<std::size_t>(n)), baud);
                // Looked at after Receive: the text alone does not make a measurement, the model
                // must also be outside command mode and its reply count must have risen.
                measurement = answer.find("N:") != std::string::npos && !model_.InCommandMode() &&
                              model_.RepliesProduced() > before;
            }
        } else if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR))) {
            // A hung-up descriptor makes poll return at once, so without this pause the loop would
            // spin until the port is opened.
            SleepMs(10); // the program has its side closed
        }
        int trailing = 0;
        // The extra measurement joins the same answer, so one request then adds 2 to
        // measurementsSent_.
        if (measurement && timing.trailed) {
            std::lock_guard<std::mutex> lock(mutex_);
            answer += model_.NextMeasurement();
            trailing = 1;
        }
        if (!answer.empty()) {
            if (WriteOut(answer, timing.fragments, timing.fragmentGapMs, timing.byteDelayMs) &&
                measurement)
                measurementsSent_ += 1 + static_cast<std::uint64_t>(trailing);
        }

        // Read after the answer has gone out, since fragment gaps and byte delays may have taken
        // up much of an interval.
        const auto now = Clock::now();
        // A device talks into the void while no one has the port open: those
        // bytes are lost and do not count as sent.
        const bool listening = plugged_ && ProgramListening();
        if (listening && timing.unsolicitedMs > 0 && now >= nextUnsolicited) {
            // Counting from the due time keeps the rhythm: every 1000 ms, due at 5000 and sent at
            // 5004, the next is 6000. At 6500 that has passed, so it becomes 7500 and the missed
            // one is dropped.
            nextUnsolicited += std::chrono::milliseconds(timing.unsolicitedMs);
            if (nextUnsolicited < now)
                nextUnsolicited = now + std::chrono::milliseconds(timing.unsolicitedMs);
            std::string replies;
            int produced = timing.glued ? 2 : 1;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // In command mode the turn passes with nothing sent, though the next due time has
                // already moved on.
                if (model_.InCommandMode())
                    produced = 0;
                for (int i = 0; i < produced; ++i)
                    replies += model_.NextMeasurement();
            }
            if (produced > 0 &&
                WriteOut(replies, timing.fragments, timing.fragmentGapMs, timing.byteDelayMs))
                measurementsSent_ += static_cast<std::uint64_t>(produced);
        }
        if (listening && timing.garbageMs > 0 && now >= nextGarbage) {
            // Counted from now, so noise drifts with delays; it also goes out in command mode.
            nextGarbage = now + std::chrono::milliseconds(timing.garbageMs);
            static const char kNoise[] = "\x01\x7f#@!?zq\xfe\xff";
            // The size less one leaves out the literal's closing zero byte.
            if (WriteAll(kNoise, sizeof kNoise - 1))
                ++garbageSent_;
        }
    }
}
