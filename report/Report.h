// A report of a period's readings as a PDF an auditor can keep: the curves,
// each sensor's figures (extremes with their times, mean, mean kinetic
// temperature, time beyond the limits), the alarms and gaps of the period and
// lines to sign. No toolkit: the window and the command line share it.
#pragma once

#include "alarms/AlarmSettings.h"
#include "audit/AuditTrail.h"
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
    std::optional<ReceiptTime> received; // the time with its zone, when it reads
};

// One gap of a recording (its "X.przerwy" file): the link's port was gone.
struct ReportGap {
    ReceiptTime from, to;
    std::int64_t expected = 0;    // readings expected meanwhile, 0 unknown
    std::uint64_t rowsBefore = 0; // rows of the recording before it
    bool fromData = false;        // found between the rows' times, not in a gap file
    bool edge = false;            // an end of the asked period without rows
};

// A file the report was made from, named by its content.
struct ReportSource {
    std::string name; // as given
    std::uint64_t bytes = 0;
    std::string sha256; // hex
    std::size_t rows = 0;
    std::string chainLast; // the last hash of the chain beside it (hex); empty: none
};

// Where in the period a figure happened: the row, its time of receipt when
// known, else the device's time and number.
struct ReportMoment {
    std::size_t row = 0;
    std::optional<ReceiptTime> received;
    std::string deviceTime;             // the "Time:" field
    std::optional<std::int64_t> number; // the "N:" field
};

// One run of a sensor's readings beyond a limit: from its first reading
// beyond to the first back inside (or its last before a gap or the end).
struct ReportExcursion {
    int sensor = 0;
    bool high = true; // above the upper limit, else below the lower
    ReportMoment from, to;
    bool endedByGap = false, open = false; // open: still beyond at the period's end
    bool atStart = false;                  // beyond already at the asked period's first reading
    std::int64_t ms = 0;                   // time beyond, as the sensor's total counts it
    float peak = 0;                        // the highest (lowest) value of the run
    std::size_t readings = 0;
    std::vector<std::string> acknowledgements; // from the alarm log: "kto – komentarz, czas"
};

// A sensor without a value (dashes) for rows in a row.
struct ReportDropout {
    int sensor = 0;
    ReportMoment from, to; // the first row without a value, the first with one again
    bool open = false;     // none again before the period's end
    std::size_t rows = 0;
};

// A day's figures of a sensor (local days, in the zone of their readings).
struct ReportDaySensor {
    std::size_t readings = 0;
    double min = 0, max = 0, sum = 0;
    std::int64_t msBeyond = 0;
};
struct ReportDay {
    std::int64_t day = 0; // days since 1970-01-01, local
    std::array<ReportDaySensor, kSensors> sensors;
};

// Where the zone's offset changes between two rows in a row.
struct ReportOffsetChange {
    ReceiptTime at; // the first row in the new offset
    int fromMinutes = 0;
};

// The chart's values in at most kReportChartCells cells of time (or of rows
// without times) each: per sensor, the first, last, lowest and highest value.
constexpr int kReportChartCells = 2048;
struct ReportChartCell {
    float first = 0, last = 0, low = 0, high = 0;
    std::uint32_t count = 0;
    bool breakBefore = false; // a gap since this sensor's point before
};
struct ReportChart {
    bool timed = false;
    std::int64_t origin = 0, width = 1; // cell i: [origin + i·width, origin + (i+1)·width)
    std::int64_t last = 0;              // the last x seen
    std::vector<std::array<ReportChartCell, kSensors>> cells;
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

// The rows whose time of receipt lies in [fromMs, toMs] (UTC milliseconds:
// real time, whatever the clock's offset did); rows without a time are taken
// when they lie between two that are in. False when none is in.
bool RowsOfPeriod(const ReceiptTimes& receipts, std::size_t rowCount, std::int64_t fromMs,
                  std::int64_t toMs, std::size_t& firstRow, std::size_t& lastRow);
// A wall-clock time of this PC's zone as UTC ms: in the autumn's repeated
// hour the first pass for a period's start (`earliest`), the second for its
// end; in spring's skipped hour the moment it was skipped.
std::int64_t PeriodEndOfLocal(std::int64_t localMs, bool earliest, bool* repeated = nullptr);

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
    std::filesystem::path iccProfile; // empty: DefaultIccProfile()

    // The period asked for (UTC ms; either end may be open), for saying how
    // much of it the rows cover; the rows are already those of the period.
    std::optional<std::int64_t> askedFromMs, askedToMs;
    std::string periodNote; // said under the period, e.g. a repeated hour taken whole
    std::vector<ReportSource> sources;
    std::vector<std::string> sourceNotes; // overlaps and the like, said as they are
    // Where the report's ID is told once it is written; null: nowhere.
    std::string* madeId = nullptr;
    // The audit trail's lines, when one was given: those of the period's
    // reported kinds are listed.
    std::vector<AuditLine> events;
    bool eventsKnown = false;
    // Each sensor's calibration as the settings keep it: certificate, date,
    // due date; empty when not given.
    std::array<std::string, kSensors> calibration;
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

// A gap is an interval between two rows' times of receipt longer than
// kGapFactor times the usual interval (the median of the intervals of the
// last kUsualIntervals) and than the alarms' silence limit when one is set.
constexpr int kGapFactor = 3;
constexpr std::size_t kUsualIntervals = 1000;
// The lists keep at most this many entries per sensor; the rest are counted.
constexpr std::size_t kMostListed = 200;

struct ReportFigures {
    std::size_t rows = 0; // rows of the period
    ReportMoment first, last;
    std::array<SensorReportFigures, kSensors> sensors;
    std::vector<ReportAlarm> alarms;  // those of the period
    std::vector<ReportGap> gaps;      // those of the period: the data's and the gap file's
    std::int64_t usualIntervalMs = 0; // the last usual interval; 0 unknown
    std::int64_t gapMs = 0;           // time in gaps
    std::size_t backwards = 0;        // rows whose time was not after the one before: left out
    std::vector<ReportExcursion> excursions; // by sensor, then time
    std::array<std::size_t, kSensors> excursionsNotListed{};
    std::vector<ReportDropout> dropouts;
    std::array<std::size_t, kSensors> dropoutsNotListed{};
    std::vector<ReportDay> days;
    std::vector<ReportOffsetChange> offsetChanges;
    ReportChart chart;
};

// Where a figure happened, as the report writes it: the time of receipt,
// else the device's time and the row's number (from 1).
std::string ReportMomentText(const ReportMoment& moment);
// "2027-03-28 03:30:03 +02:00": the local time and its offset from UTC.
std::string ReportTimeText(const ReceiptTime& time);

constexpr double kMeanKineticActivationK = 10000.0; // ΔH/R

ReportFigures ComputeFigures(const ReportRequest& request);

// The report's ID: the first 16 hexadecimal digits of a SHA-256 over its
// sources' hashes, its period, sensors, limits and title: the same data and
// choices give the same ID.
std::string ReportId(const ReportRequest& request, const ReportFigures& figures);

// Called now and then with the share done (0..1); false gives up.
using ReportProgress = std::function<bool(double done)>;

// Writes the report to `path` in one piece (the file appears whole or not
// at all). False, with a Polish reason in `problem`, when it could not be
// written or was given up.
bool WriteReport(const ReportRequest& request, const std::filesystem::path& path,
                 const ReportProgress& progress, std::string& problem);
// The same from figures already computed (request.rows may then be null).
// `replaceLink`: a symbolic link at `path` is replaced, never written through.
bool WriteReportOf(const ReportRequest& request, const ReportFigures& figures,
                   const std::filesystem::path& path, const ReportProgress& progress,
                   std::string& problem, bool replaceLink = false);

} // namespace dazod8o
