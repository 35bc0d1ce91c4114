// Readings and folders for the recorder's tests and its child program.
#pragma once

#include "readings/MeasurementReply.h"
#include "readings/Reading.h"

#include <cstdio>
#include <string>

namespace dazod8o::testing_support {

// The reply the thermometer sends for measurement `number`.
inline std::string ReplyText(int number) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:%02d:%02d T1=+%d.%dC T2=+21.6C T3=-0.5C T4=+21.8C T5=+21.9C "
                  "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                  number % 10000, number / 60 % 60, number % 60, 20 + number % 7, number % 10);
    return text;
}

// The row a recording holds for it: the ten fields, each followed by ";".
inline std::string RecordedRow(int number) {
    const std::string reply = ReplyText(number);
    std::string row;
    ConsumeMeasurementReplies(reply, [&](const MeasurementReply& r) {
        for (int c = 0; c < kColumnCount; ++c)
            row += r.cells[c] + ";";
    });
    return row;
}

inline Reading ReadingOf(int number, ReceiptTime received) {
    Reading reading;
    const std::string reply = ReplyText(number);
    ConsumeMeasurementReplies(
        reply, [&](const MeasurementReply& r) { reading = MakeReading(r, received); });
    return reading;
}

} // namespace dazod8o::testing_support
