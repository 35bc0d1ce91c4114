// The serial port on POSIX terminals (termios).
#ifndef _WIN32

#include "link/CComm.h"
#include "link/SysTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace dazod8o;

namespace {

// A write that the driver never takes (held by flow control) gives up after
// this long plus the line time of its bytes.
constexpr int kWriteGraceMs = 2000;

// Only an exact match counts: 9600 gives B9600, while 14400 returns false and leaves speed
// untouched, which makes ApplySettings and then Open fail.
bool SpeedFor(std::uint32_t baud, speed_t& speed) {
    struct Entry {
        std::uint32_t baud;
        speed_t speed;
    };
    static const Entry kSpeeds[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry& entry : kSpeeds)
        if (entry.baud == baud) {
            speed = entry.speed;
            return true;
        }
    return false;
}

// Collects the whole setup in a local termios and hands it over with a single tcsetattr at the
// end, so an unsupported data size, parity or baud rate returns false with the port still as it
// was.
bool ApplySettings(int fd, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                   std::uint8_t stopBits, std::uint8_t flowMode) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    // The flow bits must be read before cfmakeraw, which clears IXON; the default flow mode below
    // puts them back.
    const tcflag_t readFlow = tio.c_cflag & CRTSCTS;
    const tcflag_t readSoftFlow = tio.c_iflag & (IXON | IXOFF);
    cfmakeraw(&tio);
    // CLOCAL ignores the carrier line, so a cable without it still works; CREAD turns the receiver
    // on.
    tio.c_cflag |= CLOCAL | CREAD;

    // CSIZE is a field of several bits, and cfmakeraw has just set it to CS8. Without clearing it,
    // adding CS7 would still leave CS8.
    tio.c_cflag &= ~CSIZE;
    switch (dataBits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    case 8:
        tio.c_cflag |= CS8;
        break;
    default:
        return false;
    }

    // Parity runs 0 none, 1 odd, 2 even, 3 mark, 4 space. CMSPAR makes the parity bit constant,
    // and PARODD then picks its value: set for mark, clear for space.
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
    case 0:
        break;
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    if (parity != 0)
        tio.c_iflag |= INPCK;

    // Terminals have no one-and-a-half stop bits; the longer setting serves.
    if (stopBits == 0)
        tio.c_cflag &= ~CSTOPB;
    else
        tio.c_cflag |= CSTOPB;

    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    switch (flowMode) {
    case 0:
        break;
    case 1:
        tio.c_cflag |= CRTSCTS;
        break;
    case 2:
        tio.c_iflag |= IXON | IXOFF;
        break;
    default:
        // Any other mode keeps the flow control the port had on entry, since the masks above have
        // just removed it.
        tio.c_cflag |= readFlow;
        tio.c_iflag |= readSoftFlow;
        break;
    }

    // Reads return at once with what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    speed_t speed;
    if (!SpeedFor(baud, speed) || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    // TCSANOW applies the settings at once, without waiting for pending output.
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

// Drops any port already held, then opens and sets up the new one. On false no port is held, and
// m_denied tells whether open() itself was refused for lack of permission.
bool CComm::Open(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                 std::uint8_t stopBits, std::uint8_t flowMode) {
    Close();
    m_denied = false;
    if (port == 0)
        return false;
    const std::string path = ComDevicePath(port);
    if (path.empty())
        return false;
    // O_NONBLOCK keeps open() from waiting for a carrier and lets read() and write() return at
    // once, which Read and the poll loop in Write rely on. O_NOCTTY stops the port from becoming
    // the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_denied = errno == EACCES || errno == EPERM; // there, but not for this user
        return false;
    }
    // Exclusive like a Windows COM port: the lock keeps out other instances
    // (and root), TIOCEXCL keeps out other programs of ordinary users.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isatty(fd) || ioctl(fd, TIOCEXCL) != 0 ||
        !ApplySettings(fd, baud, dataBits, parity, stopBits, flowMode)) {
        ::close(fd);
        return false;
    }
    // DTR off; devices without modem lines refuse, which does not matter.
    int dtr = TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIC, &dtr);
    // Stored only after every required step has succeeded, so the other methods see either a port
    // that is set up or kNoCommHandle.
    m_handle = fd;
    return true;
}

void CComm::Close() {
    if (m_handle == kNoCommHandle)
        return;
    // Drops unsent and unread bytes, so that close() has no held-up output to wait for.
    tcflush(m_handle, TCIOFLUSH);
    // The exclusive flag outlives this descriptor while others stay open.
    (void)ioctl(m_handle, TIOCNXCL);
    ::close(m_handle);
    m_handle = kNoCommHandle;
}

// True only when all count bytes were taken by the driver. On false, some of them may already have
// gone out.
bool CComm::Write(const std::uint8_t* data, std::uint16_t count) {
    if (m_handle == kNoCommHandle)
        return false;
    // One millisecond is allowed per byte, so 100 bytes get 2100 ms. The deadline is fixed here;
    // partial writes do not extend it.
    const std::uint32_t deadline = TickCountMs() + kWriteGraceMs + count;
    std::uint16_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_handle, data + done, count - done);
        if (n > 0) {
            done = static_cast<std::uint16_t>(done + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The unsigned difference survives a wrap of the tick counter: a deadline of 5 at tick
        // 0xFFFFFFFB still leaves 10 ms.
        const int left = static_cast<int>(deadline - TickCountMs());
        if (left <= 0)
            return false;
        // Built anew each round with revents at 0, so an interrupted or timed-out poll passes the
        // checks below and the write is tried again.
        pollfd pfd{m_handle, POLLOUT, 0};
        if (poll(&pfd, 1, left) < 0 && errno != EINTR)
            return false;
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

// Takes what is there without waiting. An error also gives 0, so a lost port shows up through
// WaitForData, not here.
std::uint32_t CComm::Read(std::uint8_t* buffer, std::uint32_t capacity) {
    if (m_handle == kNoCommHandle || capacity == 0)
        return 0;
    const ssize_t n = ::read(m_handle, buffer, capacity);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// Look at received before using the result: 0 is returned both for a zero byte and for no byte.
std::uint8_t CComm::ReadByte(std::uint32_t& received) {
    std::uint8_t byte = 0;
    received = Read(&byte, 1);
    return byte;
}

// A signal can end the wait early and then counts as Quiet, so Quiet does not prove that timeoutMs
// has passed.
PortState CComm::WaitForData(int timeoutMs) {
    if (m_handle == kNoCommHandle)
        return PortState::HungUp;
    pollfd pfd{m_handle, POLLIN, 0};
    const int n = poll(&pfd, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR ? PortState::Quiet : PortState::HungUp;
    if (n == 0)
        return PortState::Quiet;
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // Bytes that came before the hang-up are still worth reading.
        int waiting = 0;
        // POLLIN alone is not enough, as it can also be set at end of file. Asking for the byte
        // count lets a reader drain the rest and then get HungUp, instead of being told Data
        // forever.
        if ((pfd.revents & POLLIN) && ioctl(m_handle, FIONREAD, &waiting) == 0 && waiting > 0)
            return PortState::Data;
        return PortState::HungUp;
    }
    return PortState::Data;
}

#endif
