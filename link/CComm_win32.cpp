// The serial port on Windows (kernel32). Needs no toolkit header, so that it
// can be compiled on its own.
#ifdef _WIN32

#include "link/CComm.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

using namespace dazod8o;

// The handle reaches m_handle only after SetCommState has accepted the settings; the failures
// before that close it here.
bool CComm::Open(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                 std::uint8_t stopBits, std::uint8_t flowMode) {
    Close();
    if (port == 0)
        return false;
    const std::string path = ComDevicePath(port);
    if (path.empty())
        return false;
    // Share mode 0 makes the port exclusive. Without the overlapped flag, reads and writes run
    // synchronously in the calling thread.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    COMMTIMEOUTS timeouts{};
    // MAXDWORD here with both read totals at 0 makes ReadFile return at once with what is
    // buffered, even nothing. ReadByte depends on this.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    SetCommTimeouts(handle, &timeouts);

    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // Reading the current state first keeps the driver's values in the fields that are not set
    // below.
    if (!GetCommState(handle, &dcb)) {
        CloseHandle(handle);
        return false;
    }
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.fParity = parity != 0 ? 1 : 0;
    // The number goes straight into the DCB, whose values match the POSIX side: 0 none, 1 odd, 2
    // even, 3 mark, 4 space.
    dcb.Parity = parity;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.ByteSize = dataBits;
    dcb.StopBits = stopBits;
    switch (flowMode) {
    case 0:
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        break;
    case 1:
        dcb.fOutxCtsFlow = 1;
        dcb.fOutxDsrFlow = 1;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        break;
    case 2:
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fOutX = 1;
        dcb.fInX = 1;
        break;
    // Other modes keep the flow settings that GetCommState returned.
    default:
        break;
    }
    if (!SetCommState(handle, &dcb)) {
        CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void CComm::Close() {
    if (m_handle == kNoCommHandle)
        return;
    PurgeComm(m_handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(m_handle);
    m_handle = kNoCommHandle;
}

bool CComm::Write(const std::uint8_t* data, std::uint16_t count) {
    DWORD written = 0;
    return WriteFile(m_handle, data, count, &written, nullptr) != 0;
}

// Asks for no more than is queued, so it does not wait: with 5 bytes queued and a capacity of 3 it
// reads 3. ClearCommError also lifts an error state that would hold up further transfers; if it
// fails, status stays zero and the result is 0.
std::uint32_t CComm::Read(std::uint8_t* buffer, std::uint32_t capacity) {
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(m_handle, &errors, &status);
    DWORD wanted = status.cbInQue < capacity ? status.cbInQue : capacity;
    if (wanted == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, wanted, &got, nullptr))
        return 0;
    return got;
}

// Skips the queue check of Read and relies on the timeouts set in Open to come back at once when
// nothing is there.
std::uint8_t CComm::ReadByte(std::uint32_t& received) {
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (!ReadFile(m_handle, &byte, 1, &got, nullptr))
        got = 0;
    received = got;
    return byte;
}

// Checks the queue about every millisecond, at least once even with a timeout of 0. A port that no
// longer answers ClearCommError counts as hung up.
PortState CComm::WaitForData(int timeoutMs) {
    if (m_handle == kNoCommHandle)
        return PortState::HungUp;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_handle, &errors, &status))
            return PortState::HungUp;
        if (status.cbInQue > 0)
            return PortState::Data;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs))
            return PortState::Quiet;
        Sleep(1);
    }
}

#endif
