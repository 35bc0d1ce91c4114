// The report's figures in one pass over the rows, in constant memory: the
// rows may come from the table or stream from files of any length.
#pragma once

#include "report/Report.h"

#include <string_view>

namespace dazod8o {

// One row as the scan takes it; the views need only last the call.
struct ScanRow {
    const ReceiptTime* received = nullptr; // none: the row has no time of receipt
    std::array<float, kSensors> values{};
    std::uint8_t has = 0;        // bit n: sensor n + 1 has a value
    std::string_view deviceTime; // the "Time:" field's value
    std::string_view number;     // the "N:" field's value
    // Or, for rows of a table, where those fields are read when needed.
    const MeasurementStore* store = nullptr;
    std::size_t storeRow = 0;
};

class ReportScan {
public:
    // Takes the request's sensors, limits, alarms and gap file's gaps.
    explicit ReportScan(const ReportRequest& request);
    void Add(const ScanRow& row);
    std::size_t Rows() const { return rows_ + pending_.size(); }
    ReportFigures Finish();

private:
    struct Pending {
        std::optional<ReceiptTime> received;
        std::array<float, kSensors> values;
        std::uint8_t has;
        std::string deviceTime, number;
    };
    struct Open { // a sensor's run beyond a limit or without values
        bool on = false;
        std::size_t index = 0; // in excursions_ or dropouts_, when listed
        bool listed = false;
        bool high = false;
    };

    void Take(const ScanRow& row);
    void FlushPending();
    ReportMoment Moment(const ScanRow& row) const;
    ReportMoment LastMoment() const;
    bool IsGap(std::int64_t fromMs, std::int64_t toMs);
    void EndExcursion(int sensor, const ReportMoment& at, bool byGap);
    void ChartAdd(std::int64_t x, const ScanRow& row);
    ReportDay& DayOf(std::int64_t day);
    double Kinetic(float value);

    const ReportRequest& request_;
    ReportFigures f_;
    std::size_t rows_ = 0;
    bool started_ = false;
    std::vector<Pending> pending_; // the first rows, until the usual interval is known
    bool usualKnown_ = false;
    std::size_t pendingTimed_ = 0;
    std::vector<std::int64_t> intervals_;
    std::int64_t silenceMs_ = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> fileGaps_; // UTC ms, by start
    std::size_t nextFileGap_ = 0;

    // The row before.
    std::optional<ReceiptTime> previousTime_;
    std::size_t lastRow_ = 0;
    std::optional<ReceiptTime> lastReceived_;
    std::string lastDeviceTime_, lastNumber_;
    const MeasurementStore* lastStore_ = nullptr;
    std::size_t lastStoreRow_ = 0;
    std::array<bool, kSensors> previousBeyond_{};

    std::array<double, kSensors> sum_{}, kinetic_{};
    std::array<Open, kSensors> excursion_, dropout_;
    std::array<std::size_t, kSensors> excursionsListed_{}, dropoutsListed_{};
    struct KineticEntry {
        std::uint32_t bits = 0;
        bool set = false;
        double value = 0;
    };
    std::vector<KineticEntry> kineticCache_; // by tenths of a degree, from -200 °C
    std::array<bool, kSensors> pendingBreak_{};
    bool chartStarted_ = false;
    int dayOffset_ = 0;
    std::int64_t dayKey_ = 0, dayFrom_ = 0, dayTo_ = 0; // the current local day, UTC ms
};

} // namespace dazod8o
