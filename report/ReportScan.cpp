/*
 * Turns a stream of measurement rows into the figures of a report in a single forward pass,
 * without keeping the rows. Add holds back the first rows until FlushPending has a usual interval
 * from them, then replays them through Take, which later rows reach directly. Take settles the
 * time since the row before, feeds the chart and updates the sensors' extremes, sums, excursions
 * and dropouts. Finish closes what is still open, adds the period's edges and the alarms, and
 * turns the sums into means. Rows should come in order of time, and Finish is called once, last,
 * as it moves the figures out.
 */
#include "report/ReportScan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dazod8o {

namespace {

constexpr std::int64_t kDayMs = 86400000;
// Table range in tenths of a degree: from -200.0 to 300.0 °C with both ends included, hence 5001
// entries and not 5000.
constexpr int kKineticLowestTenths = -2000, kKineticTenths = 5001;

// Division rounding down, where C++ rounds towards zero. One millisecond before the epoch, -1 /
// 86400000 is 0 with a remainder and unlike signs, so the result is -1: the day before, not the
// epoch's own day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t LocalDayOf(const ReceiptTime& time) {
    return FloorDiv(LocalMs(time), kDayMs);
}

// Joins two neighbouring chart cells, where `next` must be the later one. The first value and the
// break flag stay those of `into`, unless it is empty and takes `next` whole. An empty `next`
// changes nothing, so its zero low and high never enter the extremes.
void Merge(ReportChartCell& into, const ReportChartCell& next) {
    if (next.count == 0)
        return;
    if (into.count == 0) {
        into = next;
        return;
    }
    into.last = next.last;
    into.low = std::min(into.low, next.low);
    into.high = std::max(into.high, next.high);
    into.count += next.count;
}

} // namespace

// Keeps a reference to the request, not a copy, so the request must outlive the scan. The gaps are
// copied here, so they must be in it already; the alarms and the asked period are read as late as
// Finish.
ReportScan::ReportScan(const ReportRequest& request)
    : request_(request), kineticCache_(kKineticTenths) {
    silenceMs_ = std::int64_t{request.limits.silenceSeconds} * 1000;
    for (const ReportGap& gap : request.gaps)
        fileGaps_.emplace_back(gap.from.unixMs, gap.to.unixMs);
    // In order of start, because IsGap walks the list with an index that only moves forwards.
    std::sort(fileGaps_.begin(), fileGaps_.end());
    f_.chart.cells.resize(kReportChartCells);
    intervals_.reserve(kUsualIntervals);
}

// The exponential term of one reading for the mean kinetic temperature, remembered by tenth of a
// degree since readings repeat a lot. Rounding is half away from zero: 21.5 gives 215, less -2000
// is entry 2215.
double ReportScan::Kinetic(float value) {
    const double v = value;
    const double scaled = v * 10;
    const long tenths =
        static_cast<long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5) - kKineticLowestTenths;
    // Outside the table the term is computed directly, so an extreme value costs time but not
    // accuracy.
    if (tenths < 0 || tenths >= kKineticTenths)
        return std::exp(-kMeanKineticActivationK / (v + 273.15));
    // An entry counts only for the exact float that filled it. Two floats that round to the same
    // tenth replace each other, so the result is the same as without the table.
    KineticEntry& entry = kineticCache_[static_cast<std::size_t>(tenths)];
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!entry.set || entry.bits != bits) {
        entry.bits = bits;
        entry.set = true;
        entry.value = std::exp(-kMeanKineticActivationK / (v + 273.15));
    }
    return entry.value;
}

// Describes a row for the report, numbered by `rows_`. It must therefore run before Take raises
// that counter. Rows of a table have their text fields read from the store here, only when a
// moment is needed.
ReportMoment ReportScan::Moment(const ScanRow& row) const {
    ReportMoment moment;
    moment.row = rows_;
    if (row.received)
        moment.received = *row.received;
    std::string number;
    if (row.store) {
        moment.deviceTime = std::string(FieldValue(row.store->Cell(row.storeRow, 1), "Time:"));
        number = std::string(FieldValue(row.store->Cell(row.storeRow, 0), "N:"));
    } else {
        moment.deviceTime = std::string(row.deviceTime);
        number = std::string(row.number);
    }
    const std::string_view n = number;
    // Digits only, and at most 17 of them, which fits 64 bits with no overflow. Anything else,
    // such as an empty field or a sign, leaves the moment without a number.
    if (!n.empty() && n.size() < 18 &&
        std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        moment.number = std::strtoll(std::string(n).c_str(), nullptr, 10);
    return moment;
}

// Rebuilds the moment of the last row taken. Moment would number it with the current `rows_`, so
// the number is put right afterwards. For a table row the store is read again and must still
// exist.
ReportMoment ReportScan::LastMoment() const {
    ScanRow row;
    row.received = lastReceived_ ? &*lastReceived_ : nullptr;
    row.deviceTime = lastDeviceTime_;
    row.number = lastNumber_;
    row.store = lastStore_;
    row.storeRow = lastStoreRow_;
    ReportMoment moment = Moment(row);
    moment.row = lastRow_;
    return moment;
}

// Decides whether the time between two timed rows is a gap. With a known usual interval the span
// must exceed both the multiple of it and the silence limit, so a slow but regular recording is
// not cut up.
bool ReportScan::IsGap(std::int64_t fromMs, std::int64_t toMs) {
    const std::int64_t span = toMs - fromMs;
    if (f_.usualIntervalMs > 0 && span > kGapFactor * f_.usualIntervalMs && span > silenceMs_)
        return true;
    // Without a usual interval, only the silence limit can tell, and a limit of zero turns this
    // test off.
    if (f_.usualIntervalMs == 0 && silenceMs_ > 0 && span > silenceMs_)
        return true;
    // The gap file knows when the port was gone.
    while (nextFileGap_ < fileGaps_.size() && fileGaps_[nextFileGap_].first < fromMs)
        ++nextFileGap_;
    // Even a short span is a gap if one from the gap file lies wholly inside it. The search uses
    // its own index, leaving `nextFileGap_` in place; skipping earlier starts for good works
    // because Take lets no row go back in time.
    for (std::size_t i = nextFileGap_; i < fileGaps_.size() && fileGaps_[i].first <= toMs; ++i)
        if (fileGaps_[i].second <= toMs)
            return true;
    return false;
}

// Until the usual interval is known, rows are copied, because the views in a ScanRow last only for
// the call. The store pointer is not kept, so its two fields are read at once.
void ReportScan::Add(const ScanRow& row) {
    if (usualKnown_) {
        Take(row);
        return;
    }
    Pending p;
    if (row.received)
        p.received = *row.received;
    p.values = row.values;
    p.has = row.has;
    if (row.store) {
        p.deviceTime = std::string(FieldValue(row.store->Cell(row.storeRow, 1), "Time:"));
        p.number = std::string(FieldValue(row.store->Cell(row.storeRow, 0), "N:"));
    } else {
        p.deviceTime = std::string(row.deviceTime);
        p.number = std::string(row.number);
    }
    pendingTimed_ += p.received.has_value();
    pending_.push_back(std::move(p));
    // One timed row more than kUsualIntervals gives up to that many steps between them. The second
    // bound stops rows without times from piling up while waiting for timed ones.
    if (pendingTimed_ > kUsualIntervals || pending_.size() > 4 * kUsualIntervals)
        FlushPending();
}

// Sets the usual interval to the median of the steps between held rows, then replays them. Steps
// of zero or backwards are ignored. With steps of 10, 10, 10 and 600 s the element at index 2 is
// 10 s, so one long outage does not shift it as it would a mean.
void ReportScan::FlushPending() {
    std::vector<std::int64_t> steps;
    std::optional<std::int64_t> before;
    for (const Pending& p : pending_) {
        if (!p.received)
            continue;
        if (before && p.received->unixMs > *before)
            steps.push_back(p.received->unixMs - *before);
        before = p.received->unixMs;
    }
    if (!steps.empty()) {
        std::nth_element(steps.begin(),
                         steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                         steps.end());
        f_.usualIntervalMs = steps[steps.size() / 2];
    }
    usualKnown_ = true;
    // Swapped out first, so that Rows() does not count a row both as pending and as taken.
    std::vector<Pending> rows;
    rows.swap(pending_);
    for (const Pending& p : rows) {
        ScanRow row;
        row.received = p.received ? &*p.received : nullptr;
        row.values = p.values;
        row.has = p.has;
        row.deviceTime = p.deviceTime;
        row.number = p.number;
        Take(row);
    }
    // The replay collected intervals that the median above already used; the next median starts
    // from new ones.
    intervals_.clear();
}

// Finds or appends a local day, looking back over the three newest at most, since the day in hand
// is near the end. The reference holds until a later call appends a day, as that may move the
// vector.
ReportDay& ReportScan::DayOf(std::int64_t day) {
    for (auto it = f_.days.rbegin(); it != f_.days.rend() && it - f_.days.rbegin() < 3; ++it)
        if (it->day == day)
            return *it;
    ReportDay added;
    added.day = day;
    f_.days.push_back(added);
    return f_.days.back();
}

// Closes a sensor's excursion, if one is open. One beyond the listing limit has no entry to
// complete, but its state must still be cleared so the next can begin.
void ReportScan::EndExcursion(int sensor, const ReportMoment& at, bool byGap) {
    Open& open = excursion_[static_cast<std::size_t>(sensor)];
    if (!open.on)
        return;
    if (open.listed) {
        ReportExcursion& e = f_.excursions[open.index];
        e.to = at;
        e.endedByGap = byGap;
    }
    open.on = false;
}

// Puts a row into a fixed number of cells, whatever the length of the period. `x` is a time in ms
// or a row number. A value before the origin falls in cell 0; one past the end doubles the cell
// width until it fits.
void ReportScan::ChartAdd(std::int64_t x, const ScanRow& row) {
    ReportChart& chart = f_.chart;
    if (!chartStarted_) {
        chartStarted_ = true;
        chart.origin = x;
        chart.width = 1;
    }
    chart.last = std::max(chart.last, x);
    std::int64_t cell = std::max<std::int64_t>(0, (x - chart.origin) / chart.width);
    while (cell >= kReportChartCells) {
        // Twice as wide: each cell takes its pair.
        for (int i = 0; i < kReportChartCells / 2; ++i)
            for (int n = 0; n < kSensors; ++n) {
                // Working upwards in place is sound: cell i is written after cells 2i and 2i + 1
                // are read, and later pairs lie further on.
                ReportChartCell merged = chart.cells[static_cast<std::size_t>(2 * i)][n];
                Merge(merged, chart.cells[static_cast<std::size_t>(2 * i + 1)][n]);
                chart.cells[static_cast<std::size_t>(i)][n] = merged;
            }
        // The upper half has moved down and must be emptied, or its values would be counted twice.
        std::fill(chart.cells.begin() + kReportChartCells / 2, chart.cells.end(),
                  std::array<ReportChartCell, kSensors>{});
        chart.width *= 2;
        // At width 1, an offset equal to the number of cells is one too far; at width 2 it lands
        // on the first cell of the emptied half.
        cell = (x - chart.origin) / chart.width;
    }
    auto& cells = chart.cells[static_cast<std::size_t>(cell)];
    for (int n = 0; n < kSensors; ++n) {
        if (!(row.has & (1u << n)))
            continue;
        const float v = row.values[static_cast<std::size_t>(n)];
        ReportChartCell& c = cells[static_cast<std::size_t>(n)];
        // A pending break is handed over only when a cell gets its first value. If the cell
        // already has values, the break waits for the next empty one.
        if (c.count == 0) {
            c.first = c.low = c.high = v;
            c.breakBefore = pendingBreak_[static_cast<std::size_t>(n)];
            pendingBreak_[static_cast<std::size_t>(n)] = false;
        }
        c.last = v;
        c.low = std::min(c.low, v);
        c.high = std::max(c.high, v);
        ++c.count;
    }
}

// Takes one row in order of time. The interval since the row before is settled first, while
// `previousBeyond_` and the last-row fields still describe that row; the loop over the sensors
// then overwrites them.
void ReportScan::Take(const ScanRow& row) {
    // A row before the one before (an overlap of two files, a clock set
    // back) is left out: every interval and figure runs forwards in time.
    if (row.received && previousTime_ && row.received->unixMs < previousTime_->unixMs) {
        // A row left out changes neither `rows_` nor `previousTime_`, so the next one is compared
        // with the last row kept. Equal times are let through.
        ++f_.backwards;
        return;
    }
    // The first row kept decides the chart's axis. After a timed start, rows without a time count
    // in the figures but are not drawn.
    if (!started_) {
        started_ = true;
        f_.first = Moment(row);
        f_.chart.timed = row.received != nullptr;
    }
    std::int64_t today = 0;
    if (row.received) {
        // The local day: the one before unless its midnight has passed or
        // the offset changed.
        const ReceiptTime& t = *row.received;
        // The day's bounds are kept in UTC, so most rows need two comparisons and no division. At
        // an offset of +60 minutes, the day begins 3600000 ms before midnight UTC.
        if (t.utcOffsetMinutes != dayOffset_ || t.unixMs < dayFrom_ || t.unixMs >= dayTo_ ||
            f_.days.empty()) {
            dayOffset_ = t.utcOffsetMinutes;
            dayKey_ = LocalDayOf(t);
            dayFrom_ = dayKey_ * kDayMs - std::int64_t{dayOffset_} * 60000;
            dayTo_ = dayFrom_ + kDayMs;
            DayOf(dayKey_);
        }
        today = dayKey_;
        // The previous time is that of the last timed row; rows without one in between do not
        // break the interval.
        if (previousTime_) {
            const std::int64_t from = previousTime_->unixMs, to = row.received->unixMs;
            if (previousTime_->utcOffsetMinutes != row.received->utcOffsetMinutes)
                f_.offsetChanges.push_back({*row.received, previousTime_->utcOffsetMinutes});
            if (IsGap(from, to)) {
                ReportGap gap;
                gap.from = *previousTime_;
                gap.to = *row.received;
                gap.fromData = true;
                gap.rowsBefore = rows_;
                // A gap from the file lying wholly within this one lends its count of expected
                // rows, and the gap then no longer counts as found from the data alone.
                for (const ReportGap& known : request_.gaps)
                    if (known.from.unixMs >= from && known.to.unixMs <= to && known.expected > 0) {
                        gap.expected = known.expected;
                        gap.fromData = false;
                    }
                // Otherwise the count is estimated, rounded to the nearest interval. With a usual
                // 10 s and a span of 40 s, (40 + 5) / 10 is 4, less the row that did arrive: 3
                // missing.
                if (gap.expected == 0 && f_.usualIntervalMs > 0)
                    gap.expected = std::max<std::int64_t>(
                        0, (to - from + f_.usualIntervalMs / 2) / f_.usualIntervalMs - 1);
                f_.gapMs += to - from;
                f_.gaps.push_back(gap);
                // Excursions end at the last row before the silence, so its length is not counted
                // as time beyond a limit. LastMoment still means that row, as the fields are
                // updated at the end of Take.
                const ReportMoment before = LastMoment();
                for (int n = 0; n < kSensors; ++n)
                    EndExcursion(n, before, true);
                pendingBreak_.fill(true);
                previousBeyond_.fill(false);
            } else {
                const std::int64_t span = to - from;
                // A day's share ends at its local midnight.
                const std::int64_t fromDay = LocalDayOf(*previousTime_);
                const std::int64_t midnight =
                    (fromDay + 1) * kDayMs - std::int64_t{previousTime_->utcOffsetMinutes} * 60000;
                // The whole interval belongs to the state at its start: a sensor beyond its limit
                // in the row before is taken to have stayed there until this row.
                for (int n = 0; n < kSensors; ++n) {
                    const auto s = static_cast<std::size_t>(n);
                    if (!previousBeyond_[s])
                        continue;
                    f_.sensors[s].msBeyond += span;
                    if (excursion_[s].on && excursion_[s].listed)
                        f_.excursions[excursion_[s].index].ms += span;
                    // From 23:50 to 00:20, ten minutes go to the old day and twenty to the new.
                    // The days must differ too, since a changed offset can put both rows on one
                    // local day.
                    if (to > midnight && fromDay != today) {
                        DayOf(fromDay).sensors[s].msBeyond += midnight - from;
                        DayOf(today).sensors[s].msBeyond += to - midnight;
                    } else {
                        DayOf(fromDay).sensors[s].msBeyond += span;
                    }
                }
                // Gaps never get here, so outages do not stretch the usual interval. Each full
                // batch replaces it with its own median, which lets the gap test follow a changed
                // recording rate.
                intervals_.push_back(span);
                if (intervals_.size() >= kUsualIntervals) {
                    std::nth_element(intervals_.begin(),
                                     intervals_.begin() +
                                         static_cast<std::ptrdiff_t>(intervals_.size() / 2),
                                     intervals_.end());
                    f_.usualIntervalMs = intervals_[intervals_.size() / 2];
                    intervals_.clear();
                }
            }
        }
        ChartAdd(row.received->unixMs, row);
    } else if (!f_.chart.timed) {
        ChartAdd(static_cast<std::int64_t>(rows_), row);
    }

    // This pointer stays good for the whole loop, because nothing in it appends a day.
    ReportDay* day = row.received ? &DayOf(today) : nullptr;
    for (int n = 0; n < kSensors; ++n) {
        const auto s = static_cast<std::size_t>(n);
        SensorReportFigures& fig = f_.sensors[s];
        if (!(row.has & (1u << n))) {
            // The time after a row of dashes is not counted as beyond. An open excursion is not
            // ended here, though: if the sensor returns beyond the same limit, it goes on.
            previousBeyond_[s] = false;
            pendingBreak_[s] = true; // the curve does not bridge the dashes
            Open& d = dropout_[s];
            if (!d.on) {
                d.on = true;
                // Each sensor lists up to kMostListed runs, and the rest are only counted, so a
                // flickering sensor cannot fill memory. `Open` holds an index, not a pointer, as
                // the list may move while growing.
                d.listed = dropoutsListed_[s] < kMostListed;
                dropoutsListed_[s] += d.listed;
                if (d.listed) {
                    ReportDropout dropout;
                    dropout.sensor = n;
                    dropout.from = Moment(row);
                    dropout.open = true;
                    d.index = f_.dropouts.size();
                    f_.dropouts.push_back(dropout);
                } else {
                    ++f_.dropoutsNotListed[s];
                }
            }
            if (d.listed)
                ++f_.dropouts[d.index].rows;
            continue;
        }
        // The dropout ends at the first row that has a value again, not at the last row of dashes.
        if (dropout_[s].on) {
            if (dropout_[s].listed) {
                f_.dropouts[dropout_[s].index].to = Moment(row);
                f_.dropouts[dropout_[s].index].open = false;
            }
            dropout_[s].on = false;
        }
        const float value = row.values[s];
        const double v = value;
        // The comparison is strict, so of equal extremes the earliest row is the one reported. The
        // first reading is taken whatever the field held before.
        if (fig.readings == 0 || v < fig.min) {
            fig.min = v;
            fig.minAt = Moment(row);
        }
        if (fig.readings == 0 || v > fig.max) {
            fig.max = v;
            fig.maxAt = Moment(row);
        }
        ++fig.readings;
        sum_[s] += v;
        kinetic_[s] += Kinetic(value);
        if (day) {
            ReportDaySensor& ds = day->sensors[s];
            if (ds.readings == 0 || v < ds.min)
                ds.min = v;
            if (ds.readings == 0 || v > ds.max)
                ds.max = v;
            ++ds.readings;
            ds.sum += v;
        }
        const LimitSide side = SideOf(request_.limits.sensors[s], value);
        const bool beyond = side != LimitSide::Inside;
        fig.readingsBeyond += beyond;
        previousBeyond_[s] = beyond;
        Open& e = excursion_[s];
        const bool high = side == LimitSide::High;
        // A jump from above the high limit to below the low one ends one excursion and starts
        // another in the same row.
        if (e.on && (!beyond || e.high != high))
            EndExcursion(n, Moment(row), false);
        if (beyond && !e.on) {
            e.on = true;
            e.high = high;
            e.listed = excursionsListed_[s] < kMostListed;
            excursionsListed_[s] += e.listed;
            if (e.listed) {
                ReportExcursion x;
                x.sensor = n;
                x.high = high;
                x.from = Moment(row);
                x.peak = value;
                e.index = f_.excursions.size();
                f_.excursions.push_back(std::move(x));
            } else {
                ++f_.excursionsNotListed[s];
            }
        }
        if (beyond && e.listed) {
            ReportExcursion& x = f_.excursions[e.index];
            ++x.readings;
            x.peak = high ? std::max(x.peak, value) : std::min(x.peak, value);
        }
    }
    // `previousTime_` outlives rows without a time, for measuring intervals, while `lastReceived_`
    // describes exactly the last row and is cleared by one.
    if (row.received)
        previousTime_ = *row.received;
    lastRow_ = rows_;
    if (row.received)
        lastReceived_ = *row.received;
    else
        lastReceived_.reset();
    lastStore_ = row.store;
    lastStoreRow_ = row.storeRow;
    // Text is copied for streamed rows only; for a table row, LastMoment reads it from the store.
    if (!row.store) {
        lastDeviceTime_.assign(row.deviceTime);
        lastNumber_.assign(row.number);
    }
    ++rows_;
}

// Completes the figures. Open runs are closed before the lists are sorted, because `excursion_`
// and `dropout_` point into them by position.
ReportFigures ReportScan::Finish() {
    if (!usualKnown_)
        FlushPending();
    f_.rows = rows_;
    if (rows_ == 0)
        return std::move(f_);
    f_.last = LastMoment();
    const ReportMoment last = f_.last;
    // An asked period's ends the rows do not reach are said as gaps too.
    if (f_.first.received && f_.last.received) {
        // An edge must exceed the usual gap length, the silence limit and a minute, so a period
        // asked from 8:00 with a first row seconds later shows no gap.
        const std::int64_t threshold = std::max<std::int64_t>(
            {kGapFactor * f_.usualIntervalMs, silenceMs_, std::int64_t{60000}});
        if (request_.askedFromMs && f_.first.received->unixMs - *request_.askedFromMs > threshold) {
            ReportGap edge;
            edge.from = {*request_.askedFromMs, f_.first.received->utcOffsetMinutes};
            edge.to = *f_.first.received;
            edge.fromData = true;
            edge.edge = true;
            f_.gaps.insert(f_.gaps.begin(), edge);
        }
        if (request_.askedToMs && *request_.askedToMs - f_.last.received->unixMs > threshold) {
            ReportGap edge;
            edge.from = *f_.last.received;
            edge.to = {*request_.askedToMs, f_.last.received->utcOffsetMinutes};
            edge.fromData = true;
            edge.edge = true;
            f_.gaps.push_back(edge);
        }
        // One interval is not subtracted here, since an edge has a row at one end only: an hour at
        // 10 s lacks 360 rows.
        for (ReportGap& gap : f_.gaps)
            if (gap.edge && f_.usualIntervalMs > 0)
                gap.expected = (gap.to.unixMs - gap.from.unixMs) / f_.usualIntervalMs;
        // An excursion already on in the first row of an asked period may have begun before it, so
        // it is marked.
        for (ReportExcursion& e : f_.excursions)
            e.atStart = request_.askedFromMs && e.from.row == f_.first.row;
    }
    for (int n = 0; n < kSensors; ++n) {
        const auto s = static_cast<std::size_t>(n);
        if (excursion_[s].on && excursion_[s].listed) {
            // Still beyond at the last row: the excursion gets that row as its end but stays
            // marked open.
            f_.excursions[excursion_[s].index].to = last;
            f_.excursions[excursion_[s].index].open = true;
        }
        if (dropout_[s].on && dropout_[s].listed)
            f_.dropouts[dropout_[s].index].to = last;
    }

    // The alarm log's lines of the period, by their times with zone where
    // they have one.
    const bool timed = f_.first.received && f_.last.received;
    const std::optional<std::int64_t> firstNumber = f_.first.number, lastNumber = f_.last.number;
    // Chooses the alarms of the period by UTC time, else by local time, else by row number. If the
    // data allow none of these, the alarm is kept. Both ends count as inside, and an alarm with a
    // negative sensor passes the sensor filter.
    for (const ReportAlarm& alarm : request_.alarms) {
        if (alarm.sensor >= 0 && !request_.sensors[static_cast<std::size_t>(alarm.sensor)])
            continue;
        bool in = true;
        if (timed && alarm.received) {
            in = alarm.received->unixMs >= f_.first.received->unixMs &&
                 alarm.received->unixMs <= f_.last.received->unixMs;
        } else if (timed) {
            std::int64_t ms;
            in = AlarmLocalMs(alarm, ms) && ms >= LocalMs(*f_.first.received) &&
                 ms <= LocalMs(*f_.last.received);
        } else if (firstNumber && lastNumber && !alarm.number.empty()) {
            const long long number = std::strtoll(alarm.number.c_str(), nullptr, 10);
            in = number >= *firstNumber && number <= *lastNumber;
        }
        if (!in)
            continue;
        f_.alarms.push_back(alarm);
        // An acknowledgement goes beside the sensor's last excursion begun by then.
        const std::string ack = "potwierdzenie: ";
        if (alarm.sensor >= 0 && alarm.event.compare(0, ack.size(), ack) == 0 && alarm.received) {
            ReportExcursion* to = nullptr;
            // The last match is the latest excursion, because the list is still in order of start;
            // the sort by sensor must come after this loop.
            for (ReportExcursion& e : f_.excursions)
                if (e.sensor == alarm.sensor && e.from.received &&
                    e.from.received->unixMs <= alarm.received->unixMs)
                    to = &e;
            if (to)
                to->acknowledgements.push_back(alarm.event.substr(ack.size()) + " (" +
                                               ReportTimeText(*alarm.received) + ")");
        }
    }
    // Stable, so each sensor's excursions stay in order of time.
    std::stable_sort(
        f_.excursions.begin(), f_.excursions.end(),
        [](const ReportExcursion& a, const ReportExcursion& b) { return a.sensor < b.sensor; });
    // A sensor with no value at all is not connected: its dashes are no dropout.
    f_.dropouts.erase(
        std::remove_if(f_.dropouts.begin(), f_.dropouts.end(),
                       [&](const ReportDropout& d) {
                           return f_.sensors[static_cast<std::size_t>(d.sensor)].readings == 0;
                       }),
        f_.dropouts.end());
    std::stable_sort(
        f_.dropouts.begin(), f_.dropouts.end(),
        [](const ReportDropout& a, const ReportDropout& b) { return a.sensor < b.sensor; });

    for (int n = 0; n < kSensors; ++n) {
        const auto s = static_cast<std::size_t>(n);
        SensorReportFigures& fig = f_.sensors[s];
        fig.shown = request_.sensors[s];
        fig.limits = request_.limits.sensors[s];
        for (const ReportAlarm& alarm : f_.alarms)
            fig.alarms += alarm.sensor == n && alarm.start;
        // Without readings there is no mean to divide out and no logarithm to take. The unlisted
        // dropouts are zeroed to agree with the listed ones just removed.
        if (fig.readings == 0) {
            f_.dropoutsNotListed[s] = 0;
            continue;
        }
        const double count = static_cast<double>(fig.readings);
        fig.mean = sum_[s] / count;
        // Takes the mean of the exponential terms back to a temperature. At a constant 5 °C each
        // term is exp(-K / 278.15), so the quotient is 278.15 and the result 5 °C; with varying
        // values the warm ones weigh more.
        fig.meanKinetic = kMeanKineticActivationK / -std::log(kinetic_[s] / count) - 273.15;
        fig.shareBeyond = static_cast<double>(fig.readingsBeyond) / count;
    }
    return std::move(f_);
}

} // namespace dazod8o
