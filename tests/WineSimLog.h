// What the simulated thermometer, running natively beside Wine, heard from
// the Windows program: its --verbose output, in the file DAZOD8O_SIM_LOG
// names (a Windows path, such as Z:\tmp\sim.log).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct SimLine {
    std::string kind; // HEARD or REQUEST
    std::uint32_t baud = 0;
    std::string framing; // HEARD only
    std::string bytes;   // as the simulator writes them: \r, \0, \xNN
};

inline std::vector<SimLine> ReadSimLog() {
    std::vector<SimLine> lines;
    const char* path = std::getenv("DAZOD8O_SIM_LOG");
    if (!path)
        return lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        SimLine line;
        fields >> line.kind >> line.baud;
        if (line.kind == "HEARD")
            fields >> line.framing;
        else if (line.kind != "REQUEST")
            continue;
        fields.get(); // the blank before the bytes
        std::getline(fields, line.bytes);
        lines.push_back(line);
    }
    return lines;
}

// Waits (bounded) until the simulator has written `text` as a line of its own
// ("UNPLUGGED", ...).
inline bool SimSays(const std::string& text, int timeoutMs) {
    const char* path = std::getenv("DAZOD8O_SIM_LOG");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        std::ifstream in(path ? path : "");
        std::string line;
        while (std::getline(in, line))
            if (line == text)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Waits (bounded) until the log has a line `match` accepts.
inline bool SimLogHas(const std::function<bool(const SimLine&)>& match, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        for (const SimLine& line : ReadSimLog())
            if (match(line))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Every byte the simulator heard, at any speed, escaped as in the log; from
// its `skip`-th line on.
inline std::string HeardBytes(std::size_t skip = 0) {
    std::string all;
    const std::vector<SimLine> lines = ReadSimLog();
    for (std::size_t i = skip; i < lines.size(); ++i)
        if (lines[i].kind == "HEARD")
            all += lines[i].bytes;
    return all;
}
