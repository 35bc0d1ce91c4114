// Any reply line through every check of the extended mode.
#include "extended/ExtendedProtocol.h"

#include <cstdlib>
#include <string>

using namespace dazod8o;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // Lines reach the checks NUL-terminated, without their carriage return.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));

    (void)HasOk(line);
    for (const char* tag : {"AT$S501<", "AT$S503<"})
        if (const auto time = ReadTimeReply(line, tag))
            if (time->hours > 23 || time->minutes > 59 || time->seconds > 59 || time->hours < 0)
                std::abort();
    if (const auto date = ReadCycleDateReply(line))
        if (date->year < 1980 || date->year > 2107 || date->month < 1 || date->month > 12 ||
            date->day < 1 || date->day > 31)
            std::abort();
    (void)ReadMeasurementNumberReply(line);
    if (const auto time = ReadClockTimeReply(line))
        if (time->size() != 8)
            std::abort();
    const ClockDate clock = ReadClockDateReply(line);
    if (clock.date.size() != 10 || clock.weekday < 1 || clock.weekday > 7)
        std::abort();
    std::uint16_t switches = 0x2A;
    (void)ReadSwitchesReply(line, switches);
    if (switches & ~0x3F)
        std::abort(); // only switches 1..6 exist
    (void)ReadTextReply(line, "AT/N<");
    if (const auto field = ReadPeriodField(line, 59))
        if (*field < 0 || *field > 59)
            std::abort();

    // Every step code with this line: what a check takes stays in range,
    // and only a step of the sending kind puts bytes on the wire.
    std::tm now{};
    now.tm_year = 126;
    now.tm_mday = 1;
    for (int code = 0; code < 256; ++code) {
        const auto step = static_cast<StepCode>(code);
        DeviceReadout values;
        if (StepReply(step, line, values) && KindOf(step) != StepKind::Check)
            std::abort();
        if (values.periodHours > 23 || values.periodMinutes > 59 || values.periodSeconds > 59 ||
            values.cycleStartHour > 23 || values.switches & ~0x3F)
            std::abort();
        if (StepCommand(step, values, now).has_value() != (KindOf(step) == StepKind::Send))
            std::abort();
    }
    return 0;
}
