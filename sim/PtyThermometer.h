// Runs the thermometer model on a pseudo-terminal, as a device on a serial
// port: the program opens the slave side, the simulator serves the master.
#pragma once

#include "sim/ThermometerModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SimTiming {
    int unsolicitedMs = 0; // a measurement on its own every so often; 0: never
    int fragments = 1;     // each answer is written in this many pieces...
    int fragmentGapMs = 0; // ...this far apart
    int byteDelayMs = 0;   // one byte at a time, this far apart
    bool glued = false;    // unsolicited measurements come two in one write
    int garbageMs = 0;     // noise without markers every so often; 0: never
    bool trailed = false;  // a measurement on its own follows each answer in the same write
};

// A piece of what the program sent, with the line settings it was sent at.
struct SimHeard {
    std::string bytes;
    std::uint32_t baud;
    std::string framing; // data bits, parity, stop bits: "8N1"
};

// "8N1", "7E2", ...: the framing a termios setting gives.
std::string FramingOf(const struct termios& settings);

class PtyThermometer {
public:
    PtyThermometer(SimOptions options, SimTiming timing = {});
    ~PtyThermometer();
    PtyThermometer(const PtyThermometer&) = delete;
    PtyThermometer& operator=(const PtyThermometer&) = delete;

    // Creates the pty and starts serving it. With `linkPath`, a symlink there
    // points at the slave and follows it across HangUp and Replug.
    bool Start(const std::string& linkPath = "");
    void Stop();

    std::string SlavePath() const;
    // The name the program should open: the link if there is one.
    std::string PortPath() const;

    // Unplugging: the pty closes (the program sees a hang-up) and the link goes.
    void HangUp();
    // Plugging in again: a new pty under the same link.
    bool Replug();

    // Everything the program sent, in order.
    std::string Received() const;
    std::vector<SimRequest> Requests() const;
    // Everything the program sent, at every speed, as it came.
    std::vector<SimHeard> Heard() const;
    // Measurements written out completely, and fault injections made.
    std::uint64_t MeasurementsSent() const { return measurementsSent_; }
    std::uint64_t GarbageSent() const { return garbageSent_; }
    void SetTiming(const SimTiming& timing);
    // Bytes of the caller's own on the line, as if the device sent them
    // (hostile input for tests).
    bool SendRaw(const std::string& bytes) { return WriteAll(bytes.data(), bytes.size()); }
    // Works on the model (registers, options) under the simulator's lock.
    void WithModel(const std::function<void(ThermometerModel&)>& work);
    // The speed the program last set on its side of the line.
    std::uint32_t LineBaud() const;
    // Everything the program set on its side (speed, framing, raw mode).
    bool LineSettings(struct termios& settings) const;

private:
    bool OpenPty();
    void ClosePty();
    void Serve();
    bool WriteOut(const std::string& bytes, int fragments, int gapMs, int byteDelayMs);
    bool WriteAll(const char* data, std::size_t size);
    bool ProgramListening() const;

    mutable std::mutex mutex_;
    ThermometerModel model_;
    SimTiming timing_;
    std::string received_;
    std::vector<SimHeard> heard_;
    std::string linkPath_;
    std::string slavePath_;
    int master_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> plugged_{false};
    std::atomic<std::uint64_t> measurementsSent_{0};
    std::atomic<std::uint64_t> garbageSent_{0};
    std::thread thread_;
    int wakePipe_[2] = {-1, -1};
};
