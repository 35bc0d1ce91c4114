/*
 * Drives a CComm through a pseudo-terminal that stands in for a serial device. The fixture maps
 * port number 200 to the pty's slave path, so CComm opens the slave while the tests send and
 * collect bytes, or read the line settings, through the pty object. Failed opens are bracketed by
 * two counts of open descriptors to show that nothing leaks. Several tests depend on timing: they
 * pause so that sent bytes arrive before the port is read or closed.
 */
#include "LinkTestSupport.h"
#include "link/CComm.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/file.h>

using namespace dazod8o;

namespace {

constexpr int kPort = 200; // reachable only through the environment

// The count includes ".", ".." and the descriptor opendir itself uses, so it is too high by a
// fixed amount. That cancels out because callers compare two counts and never use one by itself.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

class SerialPort : public testing::Test {
protected:
    // Members are destroyed in reverse order, mapping and pty before port, so the port is closed
    // here while its pty still exists.
    void TearDown() override { port.Close(); }
    bool OpenAt(std::uint32_t baud) { return port.Open(kPort, baud, 8, 0, 0, 0); }

    CComm port;
    RawPty pty;
    // Takes its path from pty, so it must stay declared after it.
    ComMapping mapping{kPort, pty.slavePath};
};

} // namespace

TEST(ComDevicePath, MapsComNumbersToDevices) {
    // The rows sit at the edges of three ranges of 32: 1 to 32 count ttyS from 0, 33 to 64 ttyUSB
    // and 65 to 96 ttyACM. Port 64, for example, is 64 - 33 = ttyUSB31.
    const struct {
        int port;
        const char* path;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"},
        {97, ""},
        {0, ""},
        {254, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComDevicePath(c.port), c.path) << c.port;
    // A mapping wins over the built-in name, which for port 5 would be /dev/ttyS4, and it also
    // gives a path to numbers outside the ranges.
    ComMapping mapped(5, "/tmp/somewhere");
    EXPECT_EQ(ComDevicePath(5), "/tmp/somewhere");
    ComMapping unusual(250, "/tmp/elsewhere");
    EXPECT_EQ(ComDevicePath(250), "/tmp/elsewhere");
}

TEST_F(SerialPort, PortsWithoutADeviceDoNotOpen) {
    const int before = OpenDescriptors();
    EXPECT_FALSE(port.Open(0, 19200, 8, 0, 0, 0));
    EXPECT_FALSE(port.Open(254, 19200, 8, 0, 0, 0)); // no device, no mapping
    {
        ComMapping missing(kPort, "/nonexistent/tty");
        EXPECT_FALSE(OpenAt(19200));
    }
    {
        // /dev/null exists and can be opened but is no terminal, so this refusal has another cause
        // than the missing path above.
        ComMapping notATerminal(kPort, "/dev/null");
        EXPECT_FALSE(OpenAt(19200));
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(OpenDescriptors(), before);
}

// A pty keeps speed, stop bits, raw mode and software flow control; it
// forces 8 data bits without parity and drops hardware flow control.
TEST_F(SerialPort, OpensRawWithTheGivenSpeedAndFraming) {
    ASSERT_TRUE(pty.Ok());
    // A stopBits of 2 is expected to set CSTOPB and a flow of 2 to set IXON; 0 leaves either one
    // off.
    const struct {
        std::uint32_t baud;
        std::uint8_t stopBits, flow;
        speed_t speed;
        bool twoStopBits, softwareFlow;
    } cases[] = {
        {19200, 0, 0, B19200, false, false}, {1200, 0, 0, B1200, false, false},
        {2400, 0, 0, B2400, false, false},   {4800, 0, 0, B4800, false, false},
        {9600, 0, 2, B9600, false, true},    {38400, 2, 0, B38400, true, false},
        {57600, 0, 0, B57600, false, false}, {115200, 0, 0, B115200, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(port.Open(kPort, c.baud, 8, 0, c.stopBits, c.flow)) << c.baud;
        // Read back through the pty, so the checks see what the terminal driver holds and not what
        // was asked for.
        const termios tio = pty.Settings();
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.baud;
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8)) << c.baud;
        EXPECT_EQ(tio.c_cflag & PARENB, 0u) << c.baud;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.baud;
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.softwareFlow) << c.baud;
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.baud;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << c.baud;
        EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u) << c.baud;
        port.Close();
        EXPECT_FALSE(port.IsOpen());
    }
    EXPECT_FALSE(OpenAt(12345)); // a speed the driver does not know
    EXPECT_FALSE(port.Open(kPort, 19200, 9, 0, 0, 0));
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPort, APortHeldByAnotherOpenerDoesNotOpen) {
    const int other = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    // Counted after the other opener has its descriptor, so a difference could come only from the
    // refused Open.
    const int before = OpenDescriptors();
    EXPECT_FALSE(OpenAt(19200));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(OpenDescriptors(), before);
    ::close(other);
    // Closing the other descriptor released its flock, so the same call now succeeds.
    EXPECT_TRUE(OpenAt(19200));

    // And while we hold it, a second opener is kept out.
    const int second = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (second >= 0) { // root passes TIOCEXCL; the lock still stops it
        EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0);
        ::close(second);
    }
}

TEST_F(SerialPort, ReadTakesWhatHasArrivedUpToItsCapacity) {
    ASSERT_TRUE(OpenAt(19200));
    std::uint8_t buffer[400];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_LT(ElapsedMs(start), 50);

    std::string sent;
    // Multiplying by 7 runs through all 256 byte values, control characters included, and i = 73
    // gives a zero byte (512 cut to 8 bits). The strings below are therefore built with explicit
    // lengths.
    for (int i = 0; i < 300; ++i)
        sent += static_cast<char>(i * 7 + 1);
    pty.Send(sent);
    ASSERT_TRUE(WaitFor([&] { return port.WaitForData(0) == PortState::Data; }, 1000));
    // WaitForData may report the first bytes alone; the pause lets the rest of the 300 arrive
    // before Read takes what is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(port.Read(buffer, 255), 255u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 255), sent.substr(0, 255));
    // The 300 - 255 = 45 bytes left over by the first read are kept in order for the next.
    ASSERT_EQ(port.Read(buffer, sizeof buffer), 45u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 45), sent.substr(255));
}

TEST_F(SerialPort, WriteDeliversEveryByte) {
    ASSERT_TRUE(OpenAt(19200));
    const std::uint8_t request[] = {'>', 'T', 0};
    // The length is explicit on both sides because the request ends in a zero byte that must be
    // sent too.
    EXPECT_TRUE(port.Write(request, 3));
    EXPECT_EQ(pty.Collect(500, 3), std::string(">T\0", 3));
    port.Close();
    EXPECT_FALSE(port.Write(request, 3));
}

TEST_F(SerialPort, ReadWithTimeoutWaitsTheWholeTimeOnASilentPort) {
    ASSERT_TRUE(OpenAt(19200));
    char buffer[21];
    // Filled with 'x' so that the zeros found afterwards must have been written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadWithTimeout(buffer, 20, 300), 0);
    // The port's tick counts whole milliseconds, so the wait may end up to one
    // millisecond before 300 measured finer.
    EXPECT_GE(ElapsedMs(start), 299);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
}

TEST_F(SerialPort, ReadWithTimeoutStopsAtItsLimit) {
    ASSERT_TRUE(OpenAt(19200));
    pty.Send(std::string(50, 'A'));
    // One byte more than the limit of 20, for the terminator that the string comparison below
    // relies on.
    char buffer[21];
    std::memset(buffer, 'x', sizeof buffer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadWithTimeout(buffer, 20, 10000), 20);
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_EQ(std::string(buffer), std::string(20, 'A'));

    // Bytes that trickle in are all collected and the text stays terminated.
    port.Close();
    ASSERT_TRUE(OpenAt(19200));
    // The four bytes come about 30 ms apart, the last after some 120 ms, well inside the 400 ms
    // allowed.
    std::thread sender([&] {
        for (char c : std::string("N:12")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty.Send(std::string(1, c));
        }
    });
    EXPECT_EQ(port.ReadWithTimeout(buffer, 20, 400), 4);
    sender.join();
    EXPECT_STREQ(buffer, "N:12");
}

TEST_F(SerialPort, CloseDiscardsWhatWasPending) {
    ASSERT_TRUE(OpenAt(19200));
    pty.Send("stale reply");
    // Gives the bytes time to arrive, so that Close really has something pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(OpenAt(19200));
    std::uint8_t buffer[32];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
}

TEST_F(SerialPort, WaitForDataTellsDataSilenceAndHangUp) {
    ASSERT_TRUE(OpenAt(19200));
    EXPECT_EQ(port.WaitForData(20), PortState::Quiet);
    pty.Send("x");
    EXPECT_EQ(port.WaitForData(1000), PortState::Data);
    std::uint8_t byte;
    // Takes the byte out, so the wait after the hang-up cannot report Data because of it.
    port.Read(&byte, 1);
    ::close(pty.heldSlave);
    // The closed descriptor's number can be handed out again, so it must not be kept and closed a
    // second time.
    pty.heldSlave = -1;
    ::close(pty.master);
    pty.master = -1;
    EXPECT_EQ(port.WaitForData(1000), PortState::HungUp);
    // A silent read on a dead port does not spin out its whole time-out.
    char buffer[21];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadWithTimeout(buffer, 20, 3000), 0);
    EXPECT_LT(ElapsedMs(start), 2000);
}
