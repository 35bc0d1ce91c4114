// A serial port. Each object owns its own handle, so the link worker's port
// and a search's probe can never be mixed up; the port closes with its object.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
using CommHandle = void*;
constexpr CommHandle kNoCommHandle = nullptr;
#else
using CommHandle = int;
constexpr CommHandle kNoCommHandle = -1;
#endif

namespace dazod8o {

// What a wait on the open port found.
enum class PortState { Data, Quiet, HungUp };

} // namespace dazod8o

class CComm {
public:
    CComm() = default;
    virtual ~CComm() { Close(); }
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    bool IsOpen() const { return m_handle != kNoCommHandle; }
    // The last Open failed because the port exists but this user may not
    // open it (POSIX permissions; on Windows a refused port is a busy one).
    bool OpenDenied() const { return m_denied; }

    // Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop bits: 0 one,
    // 1 one and a half, 2 two. Flow: 0 none, 1 hardware, 2 XON/XOFF.
    bool Open(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
              std::uint8_t stopBits, std::uint8_t flowMode);
    // Discards both queues, then closes. Opening an open port closes it first.
    void Close();
    // Returns once the driver has taken every byte (or the port failed).
    bool Write(const std::uint8_t* data, std::uint16_t count);
    // What has arrived, at most `capacity` bytes; never waits.
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t capacity);
    // Collects bytes for `timeoutMs` unless `limit` bytes come first; the
    // buffer holds limit + 1 bytes and stays NUL-terminated.
    std::uint16_t ReadWithTimeout(char* buffer, std::uint16_t limit, std::uint32_t timeoutMs);
    std::uint8_t ReadByte(std::uint32_t& received);

    // Waits up to `timeoutMs` for bytes to read, or for the port to go away.
    dazod8o::PortState WaitForData(int timeoutMs);

private:
    CommHandle m_handle = kNoCommHandle;
    bool m_denied = false;
};

namespace dazod8o {

// The device behind COM `port` on this system; empty when it has none.
std::string ComDevicePath(int port);

// The search: every COM port at this speed, asked for one measurement.
constexpr int kLastComPort = 254;
constexpr std::uint32_t kSearchBaud = 19200;
constexpr int kSearchBaudIndex = 4;
constexpr std::uint32_t kProbeTimeoutMs = 2000;
// Whether an answer holds any of a measurement's markers.
bool LooksLikeThermometer(const char* answer);
// Asks the device on the open `port` for a measurement and closes the port;
// true when what came back looks like the thermometer's. `received`, when
// given, gets everything that came until the line fell quiet: the answer and
// whatever the device sent after it.
bool ProbeForThermometer(CComm& port, std::string* received = nullptr);

} // namespace dazod8o
