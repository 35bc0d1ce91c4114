// What a part of the program implements to receive readings: the table, the
// chart's index, and whatever else reacts to a measurement.
#pragma once

#include <cstdint>
#include <utility>

namespace dazod8o {

class ChartIndex;
class MeasurementStore;
struct LinkGap;
struct Reading;
struct ReceiptTime;

// Told of every reading in arrival order, and of the table emptied or
// replaced by a file. Called on the thread that feeds the pipeline (the GUI
// thread in the program): a consumer that may be slow hands the work to a
// thread of its own instead of blocking.
class ReadingConsumer {
public:
    virtual ~ReadingConsumer() = default;
    // `row`: the table row the reading was stored in, -1 when none.
    virtual void Take(const Reading& reading, std::int64_t row) = 0;
    virtual void Cleared() {}
    virtual void Loaded(const MeasurementStore& rows) { (void)rows; }
    // The link's port vanished while measuring: no reading can come.
    virtual void LinkLost(const ReceiptTime& from) { (void)from; }
    // ... and the gap that followed, once the port is back or measuring ended.
    virtual void GapEnded(const LinkGap& gap) { (void)gap; }
};

// A consumer that stays registered while what it hands readings to comes and
// goes (a recording restarted, a publisher made anew): it hands them to the
// target set now, to none while there is none.
class ForwardedConsumer : public ReadingConsumer {
public:
    void SetTarget(ReadingConsumer* target) { target_ = target; }
    ReadingConsumer* Target() const { return target_; }
    void Take(const Reading& reading, std::int64_t row) override {
        if (target_)
            target_->Take(reading, row);
    }
    void Cleared() override {
        if (target_)
            target_->Cleared();
    }
    void Loaded(const MeasurementStore& rows) override {
        if (target_)
            target_->Loaded(rows);
    }
    void LinkLost(const ReceiptTime& from) override {
        if (target_)
            target_->LinkLost(from);
    }
    void GapEnded(const LinkGap& gap) override {
        if (target_)
            target_->GapEnded(gap);
    }

private:
    ReadingConsumer* target_ = nullptr;
};

// Where a reading becomes a row: the measurement table.
class ReadingTable {
public:
    virtual ~ReadingTable() = default;
    // Stores the reading; the row it went into, or -1.
    virtual std::int64_t Place(const Reading& reading) = 0;
    virtual void ClearRows() = 0;
    // Puts a file's rows in place of the table's; `count` of them are in use.
    virtual void LoadRows(MeasurementStore&& rows, int count) = 0;
    // The same with the chart's index of those rows, read as they loaded; a
    // table without a chart ignores it.
    virtual void LoadRows(MeasurementStore&& rows, int count, ChartIndex&& index) {
        (void)index;
        LoadRows(std::move(rows), count);
    }
    virtual const MeasurementStore& Rows() const = 0;
};

} // namespace dazod8o
