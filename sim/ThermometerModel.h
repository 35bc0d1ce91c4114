// The thermometer as the program sees it on the serial line: bytes in, bytes
// out. No port or thread here; the pty runner feeds it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct SimOptions {
    // The speed at which the device understands anything.
    std::uint32_t baud = 19200;
    // The speed at which it takes the escape and commands; 0: `baud`. At
    // another speed than this one it ignores them, and measures on.
    std::uint32_t commandBaud = 0;

    // Measurement replies.
    std::string separator = " ";
    std::string unit = "C";
    bool blankAfterSign = false;
    std::uint8_t missingSensors = 0; // bit n-1: sensor n is not connected
    double base = 21.5;              // sensor 1's value; each next sensor +0.5
    double amplitude = 2.0;          // swing of the curve
    double rise = 0.0;               // added per measurement
    int curvePeriod = 40;            // measurements per swing

    // Faults.
    int silentAfter = -1;   // answers nothing after this many requests
    int malformedReply = 0; // the n-th reply (1-based) is broken

    // Extended-mode registers.
    std::uint16_t switches = 0;
    int periodHours = 0, periodMinutes = 1, periodSeconds = 30;
    int cycleYear = 2014, cycleMonth = 1, cycleDay = 6, cycleWeekday = 1;
    int cycleHour = 8, cycleMinute = 30, cycleSecond = 0;
    std::uint16_t measurementNumber = 123;
    std::string deviceNumber = "D8O-0042";
    std::string version = "2.03";
};

// One request the device got, with the line speed it came at.
struct SimRequest {
    std::string bytes;
    std::uint32_t baud;
};

class ThermometerModel {
public:
    explicit ThermometerModel(SimOptions options);

    // Handles bytes from the program; returns the device's answers.
    std::string Receive(const std::string& bytes, std::uint32_t lineBaud);
    // The next measurement, as the device sends it on its own.
    std::string NextMeasurement();

    bool InCommandMode() const { return commandMode_; }
    const std::vector<SimRequest>& Requests() const { return requests_; }
    const SimOptions& Registers() const { return options_; }
    SimOptions& MutableOptions() { return options_; }
    int RepliesProduced() const { return replies_; }
    // Device clock, seconds since the epoch in the device's own local time.
    std::time_t Clock() const;

private:
    bool Answering();
    std::string Measurement(bool broken);
    std::string Command(const std::string& line);
    std::string Reply(std::string text);

    SimOptions options_;
    bool commandMode_ = false;
    std::string pending_;
    std::vector<SimRequest> requests_;
    int requestCount_ = 0;
    int replies_ = 0;
    unsigned measurementSerial_ = 0;
    std::time_t clockOffset_ = 0; // device clock minus the PC's, seconds
};

// Value text of a temperature as the device prints it ("+21.5", "- 3.0").
std::string FormatTemperature(double value, bool blankAfterSign);
