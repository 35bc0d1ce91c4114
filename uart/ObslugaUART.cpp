#include "uart/ObslugaUART.h"

// TODO: to be filled with the device search and measurement cycle.
void ObslugaUART::SearchDevice() {}
// TODO: to be filled with the measurement request.
void ObslugaUART::QueueMeasureCommand() {}
// TODO: to be filled with the reply time-out check.
void ObslugaUART::CheckLinkActivity() {}
// TODO: to be filled with the measurement reply parser.
void ObslugaUART::PollMeasurementReply() {}
// TODO: to be filled with the measurement table.
void ObslugaUART::ClearMeasurementTable(int) {}
// TODO: to be filled with the extended-mode scan.
void ObslugaUART::ConnectExtended() {}
// TODO: to be filled with the extended-mode reply lines.
void ObslugaUART::PollExtendedReply() {}
