// State of the serial link, shared by the GUI thread and the link worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class MyThread_UART_Rx;

// linkMode values
enum : std::uint8_t {
    LinkStartup = 0,
    LinkIdle = 1,
    LinkConnected = 2,
    LinkCommandMode = 3,
    LinkExtendedSearch = 4,
};

constexpr std::size_t kLinkBufferSize = 1024;
constexpr int kBaudCount = 8;
constexpr int kNoBaudChosen = 8;

// GUI thread only.
extern std::uint8_t linkMode;

// Crosses threads: the GUI thread clears it to stop the worker.
extern std::atomic<std::uint8_t> portActive;
// Read by the worker when it (re)opens the port.
extern std::atomic<std::int32_t> portNumber;
extern std::atomic<std::int32_t> baudIndex;
extern const std::int32_t baudTable[kBaudCount];

extern std::atomic<MyThread_UART_Rx*> linkThread;

extern std::uint8_t rxBuffer[kLinkBufferSize];
extern std::atomic<std::uint8_t*> rxBase;
extern std::atomic<std::uint8_t*> rxWrite;
extern std::atomic<std::uint8_t*> rxRead;

extern std::uint8_t txBuffer[kLinkBufferSize];
extern std::atomic<std::uint8_t*> txBase;
extern std::atomic<std::uint8_t*> txStart;
extern std::atomic<std::uint8_t*> txEnd;

// GUI thread only.
extern std::uint8_t lineTerminator;
extern char lineBuffer[kLinkBufferSize];
extern std::uint8_t lineReady;
extern const std::uint8_t* activityMark;
