/*
 * Defines the link's shared variables; the buffer pointers stay null until the buffers are first
 * reset.
 */
#include "link/LinkState.h"

std::uint8_t linkMode = LinkStartup;
std::atomic<std::uint8_t> portActive{0};
std::atomic<std::int32_t> portNumber{0};
// Valid from 0 to 7; with any other value, such as kNoBaudChosen, the worker does not open the
// port.
std::atomic<std::int32_t> baudIndex{0};
const std::int32_t baudTable[kBaudCount] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::atomic<MyThread_UART_Rx*> linkThread{nullptr};

std::uint8_t rxBuffer[kLinkBufferSize] = {};
std::atomic<std::uint8_t*> rxBase{nullptr};
std::atomic<std::uint8_t*> rxWrite{nullptr};
std::atomic<std::uint8_t*> rxRead{nullptr};

std::uint8_t txBuffer[kLinkBufferSize] = {};
std::atomic<std::uint8_t*> txBase{nullptr};
std::atomic<std::uint8_t*> txStart{nullptr};
std::atomic<std::uint8_t*> txEnd{nullptr};

std::uint8_t lineTerminator = 0;
char lineBuffer[kLinkBufferSize] = {};
std::uint8_t lineReady = 0;
const std::uint8_t* activityMark = nullptr;
