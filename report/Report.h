// A report of a period's readings as a PDF an auditor can keep: the curves,
// each sensor's figures (extremes with their times, mean, mean kinetic
// temperature, time beyond the limits), the alarms and gaps of the period and
// lines to sign. No toolkit: the window and the command line share it.
#pragma once

#include "alarms/AlarmSettings.h"
#include "readings/Reading.h"
#include "readings/SensorNames.h"
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o {

// One line of the alarm log (AlarmLog's form, plain or Polish), as written.
struct ReportAlarm {
    std::string time;   // "2027-01-02 08:00:05", the PC's local time
    std::string number; // the reading's "N:", may be empty
    int sensor = -1;    // 0..7; -1 for the silent thermometer
    std::string value, limit;
    std::string event; // "początek", "koniec", or the note about its command
    std::string kind;  // "górna granica", ...
    bool start = false;
};

// One gap of a recording (its "X.przerwy" file): the link's port was gone.
struct ReportGap {
    ReceiptTime from, to;
    std::int64_t expected = 0;    // readings expected meanwhile, 0 unknown
    std::uint64_t rowsBefore = 0; // rows of the recording before it
};

// A file's whole text; false, with a Polish reason, when it is missing or
// cannot be read.
bool ReadReportFile(const std::filesystem::path& path, std::string& text, std::string& problem);

// Reads an alarm log; false, with a Polish reason, when it cannot be read.
// Lines that do not read are left out.
bool ReadAlarmLog(const std::filesystem::path& path, std::vector<ReportAlarm>& alarms,
                  std::string& problem);
// Reads a gap file; false, with a Polish reason, when it cannot be read.
bool ReadGapFile(const std::filesystem::path& path, std::vector<ReportGap>& gaps,
                 std::string& problem);

// A local civil time in milliseconds since 1970 (the clock's reading where
// the row was received, zone applied), for comparing times of a period.
std::int64_t LocalMs(const ReceiptTime& time);
// "2027-01-02 08:00", "2027-01-02 08:00:30", "2027-01-02T08:00" or
// "2027-01-02" (midnight): local civil milliseconds; false for anything else.
bool ReadLocalTime(const std::string& text, std::int64_t& localMs);
// The alarm log's time text as local civil milliseconds; false when it does
// not read.
bool AlarmLocalMs(const ReportAlarm& alarm, std::int64_t& localMs);

// The rows whose time of receipt lies in [fromLocalMs, toLocalMs] (local
// civil time); rows without a time are taken when they lie between two that
// are in. False when none is in.
bool RowsOfPeriod(const ReceiptTimes& receipts, std::size_t rowCount, std::int64_t fromLocalMs,
                  std::int64_t toLocalMs, std::size_t& firstRow, std::size_t& lastRow);

// The folder of DejaVuSans.ttf and DejaVuSans-Bold.ttf: on Linux the
// installed fonts' folder, on Windows "fonty" beside the program.
std::filesystem::path DefaultReportFontFolder();

struct ReportRequest {
    // The rows; the report covers firstRow..lastRow, both included.
    const MeasurementStore* rows = nullptr;
    const ReceiptTimes* receipts = nullptr; // may be null: no times of receipt
    std::size_t firstRow = 0, lastRow = 0;
    std::array<bool, kSensors> sensors{true, true, true, true, true, true, true, true};

    std::string title;
    std::string preparedBy;               // "Sporządził", may be empty: a blank line to fill in
    std::string checkedBy;                // "Sprawdził", likewise
    std::string deviceName, deviceNumber; // empty when not known
    SensorNames names;
    AlarmSettings limits;
    // The alarm log's entries and the recording's gaps; those outside the
    // period are left out of the report.
    std::vector<ReportAlarm> alarms;
    // False when no alarm log was at hand: the report then says the alarms
    // are not known rather than that there were none.
    bool alarmLogKnown = true;
    std::vector<ReportGap> gaps;
    std::string version;
    ReceiptTime madeAt;               // when the report is made, passed in so tests can fix it
    std::filesystem::path fontFolder; // empty: DefaultReportFontFolder()
};

// Where in the period a figure happened: the row, its time of receipt when
// known, else the device's time and number.
struct ReportMoment {
    std::size_t row = 0;
    std::optional<ReceiptTime> received;
    std::string deviceTime;             // the "Time:" field
    std::optional<std::int64_t> number; // the "N:" field
};

struct SensorReportFigures {
    bool shown = false;
    std::size_t readings = 0; // rows with a value (dashes and blanks skipped)
    double min = 0, max = 0, mean = 0;
    ReportMoment minAt, maxAt; // the first row with the extreme
    // Mean kinetic temperature, °C: ΔH/R = 10000 K over the readings.
    double meanKinetic = 0;
    SensorLimits limits;
    // Time beyond the limits: for each two rows in a row with times of
    // receipt, the interval between them counts when the first one's value
    // lies beyond a limit; an interval across a recording's gap does not
    // count. Readings beyond: those outside the limits, of `readings`.
    std::int64_t msBeyond = 0;
    std::size_t readingsBeyond = 0;
    double shareBeyond = 0; // readingsBeyond / readings, 0..1
    std::size_t alarms = 0; // alarm starts of the sensor in the period
};

struct ReportFigures {
    std::size_t rows = 0; // rows of the period
    ReportMoment first, last;
    std::array<SensorReportFigures, kSensors> sensors;
    std::vector<ReportAlarm> alarms; // those of the period
    std::vector<ReportGap> gaps;     // those of the period
};

// Where a figure happened, as the report writes it: the time of receipt,
// else the device's time and the row's number (from 1).
std::string ReportMomentText(const ReportMoment& moment);

constexpr double kMeanKineticActivationK = 10000.0; // ΔH/R

ReportFigures ComputeFigures(const ReportRequest& request);

// Called now and then with the share done (0..1); false gives up.
using ReportProgress = std::function<bool(double done)>;

// Writes the report to `path` in one piece (the file appears whole or not
// at all). False, with a Polish reason in `problem`, when it could not be
// written or was given up.
bool WriteReport(const ReportRequest& request, const std::filesystem::path& path,
                 const ReportProgress& progress, std::string& problem);

} // namespace dazod8o
