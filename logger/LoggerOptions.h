// The logging command's arguments, read without touching any port or file.
#pragma once

#include "publish/MqttMessages.h"

#include <string>
#include <vector>

namespace dazod8o {

struct LoggerOptions {
    std::string port;       // "COM3", a device path, or empty: search
    int requestSeconds = 0; // 0: the device's own automatic measurements
    std::string file;       // empty: none
    std::string mqttUrl;    // empty: none
    MqttTarget mqtt;
    bool homeAssistant = false;
    int durationSeconds = 0; // 0: until stopped
    bool quiet = false;
};

enum class LoggerCommand { Run, Help, Bad };

// Reads the arguments after the program's name; for Bad, `problem` says why
// in Polish.
LoggerCommand ParseLoggerArguments(const std::vector<std::string>& arguments,
                                   LoggerOptions& options, std::string& problem);

// The text of --help.
std::string LoggerHelpText();

// A port argument: "COM<n>" (any case) gives n; anything else is a path and
// gives 0.
int ComPortNumber(const std::string& port);

// The name a port goes by in topics and messages: "COM3", "ttyUSB0".
std::string PortDisplayName(const std::string& port);

// Whether a file name asks for CSV (".csv", any case); otherwise the
// measurement file format.
bool IsCsvFileName(const std::string& file);

} // namespace dazod8o
