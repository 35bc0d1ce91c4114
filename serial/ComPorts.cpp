/*
 * Turns a port number into the device path to open, preferring a non-empty environment variable
 * for that number, and gives an empty string when there is none.
 */
#include "serial/CComm.h"

#include <cstdio>
#include <cstdlib>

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
            // Devices count from 0 within each range: port 33 becomes /dev/ttyUSB0, port 96
            // /dev/ttyACM31.
            std::snprintf(path, sizeof path, range.device, port - range.first);
            return path;
        }
    return {};
#endif
}
