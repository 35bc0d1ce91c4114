// What both port backends share: device names and the timed read.
#include "link/CComm.h"
#include "link/SysTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dazod8o {

bool LooksLikeThermometer(const char* answer) {
    static const char* const kMarkers[] = {
        "T1=", "T2=", "T3=", "T4=", "T5=", "T6=", "T7=", "T8=", "N:", "TIME"};
    for (const char* marker : kMarkers)
        if (std::strstr(answer, marker))
            return true;
    return false;
}

bool ProbeForThermometer(CComm& port) {
    const std::uint8_t probe[] = {'>', 'T'};
    port.Write(probe, sizeof probe);
    char answer[100];
    answer[0] = 0;
    const std::uint16_t received = port.ReadWithTimeout(answer, 20, kProbeTimeoutMs);
    port.Close();
    return received > 0 && LooksLikeThermometer(answer);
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

std::uint16_t CComm::ReadWithTimeout(char* buffer, std::uint16_t limit, std::uint32_t timeoutMs) {
    std::memset(buffer, 0, limit);
    const std::uint32_t start = TickCountMs();
    std::uint16_t count = 0;
    while (TickCountMs() - start < timeoutMs) {
        std::uint32_t received = 0;
        const std::uint8_t byte = ReadByte(received);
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
        if (left > 0 && WaitForData(left) == PortState::HungUp)
            break;
    }
    return count;
}
