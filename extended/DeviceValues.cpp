/*
 * Holds the Polish weekday names, looked up by weekday number.
 */
#include "extended/DeviceValues.h"

namespace dazod8o {

const char* const weekdayNames[8] = {
    "", "PONIEDZIAŁEK", "WTOREK", "ŚRODA", "CZWARTEK", "PIĄTEK", "SOBOTA", "NIEDZIELA",
};

} // namespace dazod8o
