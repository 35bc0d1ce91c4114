// What both port backends share: device names and the timed read.
#include "link/CComm.h"
#include "link/SysTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dazod8o {

// Plain substring search: a marker counts anywhere in the text, so answer must be NUL-terminated.
bool LooksLikeThermometer(const char* answer) {
    static const char* const kMarkers[] = {
        "T1=", "T2=", "T3=", "T4=", "T5=", "T6=", "T7=", "T8=", "N:", "TIME"};
    for (const char* marker : kMarkers)
        if (std::strstr(answer, marker))
            return true;
    return false;
}

namespace {

// A reply's bytes follow each other closely; a pause this long ends what
// came with the answer.
constexpr int kQuietLineMs = 30;
// Bounds the rest of the read, whatever a device keeps sending.
constexpr std::uint32_t kMostAfterAnswerMs = 1000;
constexpr std::size_t kMostAfterAnswer = 4096;

} // namespace

bool ProbeForThermometer(CComm& port, std::string* received) {
    const std::uint8_t probe[] = {'>', 'T'};
    port.Write(probe, sizeof probe);
    char answer[100];
    answer[0] = 0;
    const std::uint16_t count = port.ReadWithTimeout(answer, 20, kProbeTimeoutMs);
    const bool found = count > 0 && LooksLikeThermometer(answer);
    if (found && received) {
        // Closing the port drops what is waiting: the rest of the answer and
        // any reading behind it are read first.
        received->assign(answer, count);
        const std::uint32_t start = TickCountMs();
        std::uint8_t buffer[256];
        while (received->size() < kMostAfterAnswer && TickCountMs() - start < kMostAfterAnswerMs) {
            const std::uint32_t n = port.Read(buffer, sizeof buffer);
            if (n > 0) {
                received->append(reinterpret_cast<const char*>(buffer), n);
                continue;
            }
            if (port.WaitForData(kQuietLineMs) != PortState::Data)
                break;
        }
    }
    port.Close();
    return found;
}

std::string ComDevicePath(int port) {
    if (port < 1 || port > 255)
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "DAZOD8O_COM%d", port);
    if (const char* path = std::getenv(name); path && *path)
        return path;
#ifdef _WIN32
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", port);
    return name;
#else
    struct Range {
        int first, last;
        const char* device;
    };
    static const Range kRanges[] = {
        {1, 32, "/dev/ttyS%d"},
        {33, 64, "/dev/ttyUSB%d"},
        {65, 96, "/dev/ttyACM%d"},
    };
    for (const Range& range : kRanges)
        if (port >= range.first && port <= range.last) {
            char path[32];
            std::snprintf(path, sizeof path, range.device, port - range.first);
            return path;
        }
    return {};
#endif
}

} // namespace dazod8o

using namespace dazod8o;

// The buffer needs limit + 1 bytes, because a full read puts the closing NUL at buffer[limit];
// limit must be at least 1.
std::uint16_t CComm::ReadWithTimeout(char* buffer, std::uint16_t limit, std::uint32_t timeoutMs) {
    std::memset(buffer, 0, limit);
    const std::uint32_t start = TickCountMs();
    std::uint16_t count = 0;
    while (TickCountMs() - start < timeoutMs) {
        std::uint32_t received = 0;
        const std::uint8_t byte = ReadByte(received);
        // Stored even when nothing came: the byte is then 0 and count stays, so the text remains
        // terminated.
        buffer[count] = static_cast<char>(byte);
        if (received) {
            if (++count == limit) {
                buffer[limit] = 0;
                break;
            }
            continue;
        }
        // Nothing there: sleep on the port instead of spinning. A port that
        // has gone away will send nothing more.
        const int left = static_cast<int>(timeoutMs - (TickCountMs() - start));
        // left can reach 0 when time runs out after the loop test; the loop then ends by itself.
        if (left > 0 && WaitForData(left) == PortState::HungUp)
            break;
    }
    return count;
}
