/*
 * Streams CSV files and recordings into a ReportScan block by block, so that a report can be made
 * from files on disk. OpenReportInputs tells the two kinds apart, loads a recording's gaps and
 * puts the files in time order; StreamReportInputs needs that order, because it drops rows not
 * later than the end of the files before. Each block is hashed on a second thread while it is
 * parsed into rows, and a Feeder passes on those inside the period. A recording's times come from
 * a file beside it, parsed on a further thread and matched to rows by position alone.
 */
#include "report/ReportInput.h"

#include "base/HashChain.h"
#include "base/InputFile.h"
#include "base/Sha256.h"
#include "readings/ReceiptText.h"
#include "recording/Recorder.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

// 1 MiB, used both for the hasher's buffers and for the reads that fill them, so a read can't
// overrun a buffer.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Lines of a file read block by block; a line may span blocks.
class LineSplitter {
public:
    // Calls `line` for each whole line (without "\r\n"); false from it stops.
    template <typename F> bool Feed(std::string_view block, F&& line) {
        // Only a line cut by a block's end is copied; the others are views into the block, so
        // `line` must not keep them. Blocks "ab\ncd" and "e\n" give "ab" and then "cde".
        std::size_t at = 0;
        if (!partial_.empty()) {
            const std::size_t end = block.find('\n');
            if (end == std::string_view::npos) {
                partial_.append(block);
                // Both outcomes carry on with true; dropping a piece that reaches kLongestField
                // bounds the memory a block without newlines can take.
                return partial_.size() < kLongestField || (partial_.clear(), true);
            }
            partial_.append(block.substr(0, end));
            if (!line(Trimmed(partial_)))
                return false;
            partial_.clear();
            at = end + 1;
        }
        for (;;) {
            const std::size_t end = block.find('\n', at);
            if (end == std::string_view::npos)
                break;
            if (!line(Trimmed(block.substr(at, end - at))))
                return false;
            at = end + 1;
        }
        // The unfinished tail waits for the next block; when the block ends in a newline this is
        // empty.
        partial_.assign(block.substr(at));
        return true;
    }
    // A last line with no newline is delivered only here, so this has to follow the final Feed.
    template <typename F> void Finish(F&& line) {
        if (!partial_.empty())
            line(Trimmed(partial_));
        partial_.clear();
    }

private:
    // Runs on the joined line, so a '\r' and '\n' that fall into different blocks are still taken
    // off together.
    static std::string_view Trimmed(std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    std::string partial_;
};

// A sensor's value as a CSV gives it ("21.5", "21,5", "-3", empty for none),
// to the bit what the device's text gives.
bool ReadCsvValue(std::string_view text, float& value) {
    // Two routes: one to three digits with one decimal are put together from integers, and other
    // forms go through from_chars. Empty text is no value rather than zero.
    if (text.empty())
        return false;
    bool negative = false;
    std::size_t at = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        at = 1;
    }
    unsigned whole = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
        whole = whole * 10 + static_cast<unsigned>(text[at++] - '0');
        ++digits;
    }
    // "-21,5" arrives here with `negative` set, `whole` 21 and one digit left after the comma, and
    // becomes UsualSensorValue(true, 21, 5).
    if (digits > 0 && digits <= 3 && at + 2 == text.size() &&
        (text[at] == '.' || text[at] == ',') && text[at + 1] >= '0' && text[at + 1] <= '9') {
        value = UsualSensorValue(negative, whole, static_cast<unsigned>(text[at + 1] - '0'));
        return true;
    }
    // For forms such as "21" or "21.55". from_chars ignores the locale and knows only the dot,
    // hence the replacement, and it refuses a leading plus, hence the skip. Text left over after
    // the number fails the whole field.
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), ',', '.');
    const char* begin = copy.c_str() + (copy[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, copy.c_str() + copy.size(), value);
    return error == std::errc() && end == copy.c_str() + copy.size();
}

// The CSV's columns, found by the header's names.
struct CsvColumns {
    char separator = ',';
    // -1 stands for a column the header doesn't have; users test for it before indexing.
    int number = -1, time = -1, receipt = -1, zone = -1;
    std::array<int, kSensors> sensors;
    bool Read(std::string_view header) {
        // A UTF-8 byte order mark would otherwise stick to the first name and "numer" would not
        // match.
        if (header.substr(0, 3) == "\xEF\xBB\xBF")
            header.remove_prefix(3);
        // One semicolon anywhere in the header decides it, which leaves commas free to be decimal
        // marks in the rows.
        separator = header.find(';') != std::string_view::npos ? ';' : ',';
        const std::vector<std::string> names = SplitCsvLine(header, separator);
        sensors.fill(-1);
        // Columns may come in any order after the first, and unknown names are passed over;
        // "czujnik3" sets sensors[2].
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& n = names[i];
            const int c = static_cast<int>(i);
            if (n == "numer")
                number = c;
            else if (n == "czas")
                time = c;
            else if (n == "odebrano")
                receipt = c;
            else if (n == "strefa")
                zone = c;
            else if (n.size() == 8 && n.compare(0, 7, "czujnik") == 0 && n[7] >= '1' && n[7] <= '8')
                sensors[static_cast<std::size_t>(n[7] - '1')] = c;
        }
        // The number must be the first column, because StreamCsv takes it from f[0], and at least
        // one sensor column must have been found.
        return number == 0 && std::count(sensors.begin(), sensors.end(), -1) <
                                  static_cast<std::ptrdiff_t>(kSensors);
    }
};

// A row's time of receipt: exact with its zone; without one (files of older
// versions) in this PC's zone, the row before telling the autumn's repeated
// hour apart.
bool ReadCsvTime(const std::vector<std::string_view>& f, const CsvColumns& c,
                 const std::optional<std::int64_t>& previousUnixMs, ReceiptTime& time) {
    // A row may have fewer fields than the header, so the index is checked against this row; a
    // missing zone is passed on as empty text.
    if (c.receipt < 0 || static_cast<std::size_t>(c.receipt) >= f.size())
        return false;
    const std::string_view zone = c.zone >= 0 && static_cast<std::size_t>(c.zone) < f.size()
                                      ? f[static_cast<std::size_t>(c.zone)]
                                      : std::string_view();
    return ReadReceiptText(f[static_cast<std::size_t>(c.receipt)], zone, previousUnixMs, time);
}

// Fields of a CSV line without copies when no field is quoted.
void SplitFields(std::string_view line, char separator, std::vector<std::string_view>& out,
                 std::vector<std::string>& owned) {
    // The views in `out` point into `line` or into `owned`, so both must stay unchanged for as
    // long as the fields are used; the next call replaces them.
    out.clear();
    if (line.find('"') != std::string_view::npos) {
        owned = SplitCsvLine(line, separator);
        for (const std::string& s : owned)
            out.emplace_back(s);
        return;
    }
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = line.find(separator, at);
        // A trailing separator gives a last empty field: "a;b;" splits into three.
        out.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
}

// What every kind of file gives the scan: the period's rows only.
class Feeder {
public:
    // `notAfter`: the last time of the files before; a row of this one not
    // after it is theirs already (an overlap) and is left out.
    Feeder(ReportScan& scan, const ReportTimeSpan& period, std::optional<std::int64_t> notAfter)
        : scan_(scan), period_(period), notAfter_(notAfter) {}
    // A row without a time shares the fate of the last timed row, and rows before the first time
    // count as inside the period. With `notAfter_` 1000, rows at 900, untimed and 1100 give two
    // overlapping rows and one taken.
    void Row(ScanRow& row) {
        // Counts rows outside the period too, since callers use it to tell a file without readings
        // from one that merely lies elsewhere in time.
        ++read_;
        if (row.received) {
            const std::int64_t ms = row.received->unixMs;
            in_ = (!period_.fromMs || ms >= *period_.fromMs) &&
                  (!period_.toMs || ms <= *period_.toMs);
            overlap_ = notAfter_ && ms <= *notAfter_;
            // Set from rows outside the period as well. `lastMs_` is the last timed row in file
            // order, not the largest time.
            if (!firstMs_)
                firstMs_ = ms;
            lastMs_ = ms;
        }
        // Overlap is counted only inside the period, so the note to the reader tells of rows the
        // report would have used.
        if (overlap_ && in_) {
            ++overlapping_;
            return;
        }
        if (in_) {
            scan_.Add(row);
            ++taken_;
        }
    }
    std::size_t Read() const { return read_; }
    std::size_t Taken() const { return taken_; }
    std::size_t Overlapping() const { return overlapping_; }
    std::optional<std::int64_t> firstMs_, lastMs_;

private:
    ReportScan& scan_;
    // Held by reference like the scan, so both must outlive the feeder.
    const ReportTimeSpan& period_;
    std::optional<std::int64_t> notAfter_;
    bool in_ = true, overlap_ = false;
    std::size_t read_ = 0, taken_ = 0, overlapping_ = 0;
};

// Hashes blocks on a thread of its own while the next ones are parsed: the
// hash costs as much as the parsing.
class BlockHasher {
public:
    static constexpr int kBuffers = 3;
    // The thread may start before the buffers exist: it touches none until Queue raises `queued_`.
    // Free and Queue are to be called in turn from a single thread.
    explicit BlockHasher(Sha256& hash) : hash_(hash), thread_([this] { Run(); }) {
        for (auto& b : buffers_)
            b.reset(new char[kBlock]);
    }
    // Run leaves only when nothing is queued, so blocks already handed over are hashed before the
    // join returns.
    ~BlockHasher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // A buffer free to be read into (waits while all are being hashed).
    char* Free() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The counters only grow, and a block's slot is its count modulo 3. With 4 queued and 2
        // hashed, slots 2 and 0 are still waiting and slot 1 is free.
        done_.wait(lock, [this] { return queued_ - hashed_ < kBuffers; });
        return buffers_[queued_ % kBuffers].get();
    }
    // The buffer Free gave, now holding `size` bytes: hashed in turn.
    void Queue(std::size_t size) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sizes_[queued_ % kBuffers] = size;
            ++queued_;
        }
        wake_.notify_all();
    }
    // The digest may be finished by the caller only after this, as until then the thread can still
    // be updating it.
    void WaitAll() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return hashed_ == queued_; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || hashed_ < queued_; });
            if (hashed_ == queued_)
                return;
            // The slot is hashed without the lock so that the parser can go on. `hashed_` rises
            // only afterwards, which keeps Free from giving the slot out early; a single thread
            // taking slots in turn keeps the blocks in file order.
            const std::size_t at = hashed_ % kBuffers, size = sizes_[at];
            lock.unlock();
            hash_.Update(std::string_view(buffers_[at].get(), size));
            lock.lock();
            ++hashed_;
            done_.notify_all();
        }
    }

    Sha256& hash_;
    std::unique_ptr<char[]> buffers_[kBuffers];
    std::size_t sizes_[kBuffers] = {};
    std::size_t queued_ = 0, hashed_ = 0; // under mutex_
    bool ending_ = false;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // Declared last so that the mutex, the conditions and the counters are built before the thread
    // that uses them starts.
    std::thread thread_;
};

std::string NoReadingProblem(const std::string& name) {
    return "Plik " + name + " nie zawiera pomiarów: w pierwszych " +
           std::to_string(kMostBytesBeforeReading >> 20) + " MB nie ma żadnego odczytu.";
}

// Reads the whole of `file` block by block, hashing it; `take` gets each block
// and says false to stop early (the hash then covers the whole file still). A
// file whose first megabytes gave `feeder` no row is given up at once.
template <typename F>
bool ReadBlocks(InputFile& file, Sha256& hash, std::uint64_t& bytes, std::string& problem,
                const Feeder& feeder, const std::string& name, F&& take) {
    // `problem` must come in empty, because the loop takes any text in it as a reason to give up.
    BlockHasher hasher(hash);
    bool taking = true;
    for (;;) {
        char* buffer = hasher.Free();
        const std::ptrdiff_t got = file.Read(buffer, kBlock);
        if (got < 0) {
            problem = file.Problem();
            hasher.WaitAll();
            return false;
        }
        // The end of the file is success even when `take` stopped earlier without a problem.
        if (got == 0) {
            hasher.WaitAll();
            return true;
        }
        const std::string_view block(buffer, static_cast<std::size_t>(got));
        bytes += static_cast<std::uint64_t>(got);
        // Hashed while it is parsed: neither changes the block.
        hasher.Queue(block.size());
        // After a stop, further blocks are only hashed. If `take` also set a problem, the check at
        // the end of this pass returns false at once instead.
        if (taking && !take(block))
            taking = false;
        // Counts rows the feeder saw, whether or not they fell in the period, and doesn't
        // overwrite a problem `take` has already given.
        if (feeder.Read() == 0 && bytes >= kMostBytesBeforeReading && problem.empty()) {
            problem = NoReadingProblem(name);
            taking = false;
        }
        if (!taking && !problem.empty()) {
            hasher.WaitAll();
            return false;
        }
    }
}

bool StreamCsv(const ReportInputFile& input, InputFile& file, Feeder& feeder, Sha256& hash,
               std::uint64_t& bytes, std::string& problem) {
    LineSplitter lines;
    CsvColumns columns;
    bool header = false;
    // Kept outside the callback so that their memory is reused from line to line; a row's views
    // and time pointer refer to them while the feeder handles it.
    std::vector<std::string_view> f;
    std::vector<std::string> owned;
    std::optional<std::int64_t> previous;
    ReceiptTime time;
    // The first line that isn't empty is the header. False is returned only together with a
    // problem, which makes ReadBlocks give up.
    auto line = [&](std::string_view text) {
        if (!header) {
            if (text.empty())
                return true;
            header = true;
            if (!columns.Read(text)) {
                problem = "Plik " + input.name + " nie jest plikiem CSV z pomiarami.";
                return false;
            }
            return true;
        }
        if (text.empty())
            return true;
        SplitFields(text, columns.separator, f, owned);
        // Such lines are not rows and don't raise the feeder's count. The test also makes f[0]
        // valid below.
        if (f.size() < 3)
            return true;
        ScanRow row;
        for (int n = 0; n < kSensors; ++n) {
            const int c = columns.sensors[static_cast<std::size_t>(n)];
            if (c >= 0 && static_cast<std::size_t>(c) < f.size() &&
                ReadCsvValue(f[static_cast<std::size_t>(c)],
                             row.values[static_cast<std::size_t>(n)]))
                row.has |= static_cast<std::uint8_t>(1u << n);
        }
        // `previous` moves only when a time reads, so a row without one doesn't lose the reference
        // for the next.
        if (ReadCsvTime(f, columns, previous, time)) {
            row.received = &time;
            previous = time.unixMs;
        }
        row.number = f[0];
        if (columns.time >= 0 && static_cast<std::size_t>(columns.time) < f.size())
            row.deviceTime = f[static_cast<std::size_t>(columns.time)];
        feeder.Row(row);
        return true;
    };
    const bool read = ReadBlocks(file, hash, bytes, problem, feeder, input.name,
                                 [&](std::string_view block) { return lines.Feed(block, line); });
    if (!read)
        return false;
    // A file holding just one line without a newline has its header read here, so a problem can
    // still turn up after the blocks are done.
    lines.Finish(line);
    if (!problem.empty())
        return false;
    // Reached by an empty file or one with nothing but blank lines.
    if (!header) {
        problem = "Plik " + input.name + " nie jest plikiem CSV z pomiarami.";
        return false;
    }
    return true;
}

// A recording's times file read ahead on a thread: batches of parsed times
// handed over through a short queue, so the rows never wait on the text.
class TimesReader {
public:
    // `stop_` releases a thread waiting on a full queue, which would otherwise block the join for
    // good. When Open failed there is no thread to join.
    ~TimesReader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // Started only once the file is open; from then on `file_` belongs to the thread.
    bool Open(const fs::path& path) {
        std::string ignored;
        if (!OpenInputFile(path, file_, ignored))
            return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    // The next row's time; false for a line that does not read or after the last.
    bool Next(ReceiptTime& time) {
        // The lock is taken once a batch, not once a row; inside a batch the times are read
        // without it.
        if (at_ >= batch_.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
            // Tested after the wait, so batches still queued when the thread ended are delivered
            // first; later calls keep returning false.
            if (ready_.empty())
                return false;
            batch_ = std::move(ready_.front());
            ready_.pop_front();
            at_ = 0;
            changed_.notify_all();
        }
        const Parsed& p = batch_[at_++];
        time = p.time;
        // A line that didn't read has used up its place all the same, so the rows after it still
        // get their own times.
        return p.ok;
    }

private:
    struct Parsed {
        ReceiptTime time;
        bool ok = false;
    };
    // Four queued batches of 65536 hold at most 262144 parsed times, which bounds the memory when
    // the rows fall behind.
    static constexpr std::size_t kBatch = 1 << 16, kQueued = 4;

    void Run() {
        std::unique_ptr<char[]> buffer(new char[kBlock]);
        LineSplitter lines;
        std::vector<Parsed> batch;
        batch.reserve(kBatch);
        // Waits for room, hands the batch over by moving it and starts a new one. False means the
        // reader is being destroyed, and it stops the parsing through `line`.
        auto hand = [&] {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return ready_.size() < kQueued || stop_; });
            if (stop_)
                return false;
            ready_.push_back(std::move(batch));
            batch = std::vector<Parsed>();
            batch.reserve(kBatch);
            changed_.notify_all();
            return true;
        };
        // A line that fails to parse is still pushed, marked not ok, because a line's position is
        // all that ties it to its row.
        auto line = [&](std::string_view text) {
            Parsed p;
            p.ok = ReadReceiptIsoText(text, p.time);
            batch.push_back(p);
            return batch.size() < kBatch || hand();
        };
        for (;;) {
            const std::ptrdiff_t got = file_.Read(buffer.get(), kBlock);
            // A read error ends the times like the end of the file does; rows beyond it go without
            // a time.
            if (got <= 0 ||
                !lines.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)), line))
                break;
        }
        // The last line may lack a newline and the last batch is seldom full, so both are handed
        // over before `ended_` is set; set earlier, it could let Next report the end too soon.
        lines.Finish(line);
        if (!batch.empty())
            hand();
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    InputFile file_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Parsed>> ready_; // under mutex_
    bool ended_ = false, stop_ = false;     // under mutex_
    std::vector<Parsed> batch_;             // the reader's own
    std::size_t at_ = 0;
};

bool StreamMeasurements(const ReportInputFile& input, InputFile& file, Feeder& feeder, Sha256& hash,
                        std::uint64_t& bytes, std::string& problem) {
    // The recording's times, one line a row, read and parsed on a thread of
    // their own and taken in step with the rows.
    fs::path timesPath = input.path;
    timesPath.replace_extension(kTimesExtension);
    std::error_code error;
    std::unique_ptr<TimesReader> times;
    // A recording with no times file, or one that won't open, is still read, with its rows
    // untimed.
    if (fs::exists(timesPath, error)) {
        auto reader = std::make_unique<TimesReader>();
        if (reader->Open(timesPath))
            times = std::move(reader);
    }
    const bool timed = times != nullptr;
    auto nextTime = [&](ReceiptTime& time) { return times->Next(time); };

    MeasurementFileReader reader;
    reader.KeepNoRows();
    SensorValues values;
    ReceiptTime time;
    reader.OnRow([&](std::size_t, const std::array<std::string_view, 10>& cells,
                     const std::array<bool, 10>& present) {
        ScanRow row;
        // When the quick values aren't to be had, the cells are parsed and the first value of each
        // sensor that has one is taken.
        if (!reader.LastUsualValues(row.values, row.has)) {
            ReadSensorValues(cells, MeasurementStore::kColumns, values);
            row.has = 0;
            for (int n = 0; n < kSensors; ++n)
                if (values.count[static_cast<std::size_t>(n)] > 0) {
                    row.values[static_cast<std::size_t>(n)] =
                        values.values[static_cast<std::size_t>(n)][0];
                    row.has |= static_cast<std::uint8_t>(1u << n);
                }
        }
        if (present[0])
            row.number = FieldValue(cells[0], "N:");
        if (present[1])
            row.deviceTime = FieldValue(cells[1], "Time:");
        // Must run exactly once for each row, even one with no values: a call left out would shift
        // the times of all rows after it. On false the row stays untimed and the feeder decides by
        // the row before.
        if (timed && nextTime(time))
            row.received = &time;
        feeder.Row(row);
    });
    const bool read = ReadBlocks(file, hash, bytes, problem, feeder, input.name,
                                 [&](std::string_view block) { return reader.Feed(block); });
    if (!read)
        return false;
    reader.Finish();
    return true;
}

// The first time of receipt in a file's first block, for putting files in order.
std::optional<ReceiptTime> FirstTime(const ReportInputFile& input) {
    // Looks no further than the first 64 KiB. A recording is judged by the first line of its times
    // file alone, while a CSV is searched row by row. No time found is not an error; the file just
    // sorts after the timed ones.
    InputFile file;
    std::string ignored;
    fs::path path = input.path;
    if (!input.csv)
        path.replace_extension(kTimesExtension);
    std::error_code error;
    if (!fs::exists(path, error) || !OpenInputFile(path, file, ignored))
        return std::nullopt;
    std::string block(1 << 16, '\0');
    const std::ptrdiff_t got = file.Read(block.data(), block.size());
    if (got <= 0)
        return std::nullopt;
    block.resize(static_cast<std::size_t>(got));
    const std::vector<std::string_view> lines = CsvLines(block);
    if (!input.csv) {
        ReceiptTime time;
        if (!lines.empty() && ReadReceiptIsoText(lines[0], time))
            return time;
        return std::nullopt;
    }
    CsvColumns columns;
    if (lines.empty() || !columns.Read(lines[0]))
        return std::nullopt;
    std::vector<std::string_view> f;
    std::vector<std::string> owned;
    // The block may cut its last line short, so that line is left out: of three lines only the one
    // at index 1 is tried.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        SplitFields(lines[i], columns.separator, f, owned);
        ReceiptTime time;
        if (ReadCsvTime(f, columns, std::nullopt, time))
            return time;
    }
    return std::nullopt;
}

// The last hash of the chain beside a file, from its last line; empty when
// there is none.
std::string LastChainHash(const fs::path& file) {
    // Only the last 200 bytes are read, room for three lines of 64 digits with their newlines (195
    // bytes); a shorter file is read whole.
    std::ifstream in(ChainPathOf(file), std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > 200 ? size - 200 : 0;
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(&tail[0], static_cast<std::streamsize>(tail.size()));
    const std::vector<std::string_view> lines = CsvLines(tail);
    // Searched from the end for a line of exactly 64 lowercase hex digits, passing over blank or
    // other lines.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->size() == 64 && it->find_first_not_of("0123456789abcdef") == std::string_view::npos)
            return std::string(*it);
    return {};
}

} // namespace

// Opens each file only to look at it; StreamReportInputs opens it again to read it. The first that
// won't open ends the call with false, leaving the ones before it in `files`.
bool OpenReportInputs(const std::vector<std::string>& names, std::vector<ReportInputFile>& files,
                      std::string& problem) {
    files.clear();
    for (const std::string& name : names) {
        ReportInputFile input;
        input.name = name;
        input.path = fs::u8path(name);
        InputFile file;
        if (!OpenInputFile(input.path, file, problem))
            return false;
        // Eight bytes are just enough for a byte order mark of three and "numer" of five. A failed
        // read leaves `start` empty, and the extension alone decides.
        char head[8] = {};
        const std::ptrdiff_t got = file.Read(head, sizeof head);
        const std::string_view start(head, got > 0 ? static_cast<std::size_t>(got) : 0);
        std::string extension = input.path.extension().string();
        // Goes through unsigned char because tolower is undefined for negative values, which
        // letters outside ASCII can give.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        input.csv = extension == ".csv" || start.substr(0, 5) == "numer" ||
                    start.substr(0, 8) == "\xEF\xBB\xBFnumer";
        if (!input.csv) {
            fs::path gaps = input.path;
            gaps.replace_extension(kGapsExtension);
            std::string ignored;
            std::error_code error;
            // Gaps are optional: a missing or unreadable file leaves the list empty and raises no
            // problem.
            if (fs::exists(gaps, error))
                ReadGapFile(gaps, input.gaps, ignored);
        }
        input.firstTime = FirstTime(input);
        files.push_back(std::move(input));
    }
    // In time order; files without times keep their place after the others.
    std::stable_sort(files.begin(), files.end(),
                     [](const ReportInputFile& a, const ReportInputFile& b) {
                         // Two files without times compare as equal, which the sort needs for a
                         // consistent order and which keeps them as given. Untimed A, B at 10:00
                         // and C at 09:00 come out as C, B, A.
                         if (!a.firstTime || !b.firstTime)
                             return a.firstTime.has_value() && !b.firstTime.has_value();
                         return a.firstTime->unixMs < b.firstTime->unixMs;
                     });
    return true;
}

// Appends to `sources` and `notes` without clearing them. On false, entries of the files already
// finished stay there, and the scan keeps their rows.
bool StreamReportInputs(const std::vector<ReportInputFile>& files, const ReportTimeSpan& period,
                        ReportScan& scan, std::vector<ReportSource>& sources,
                        std::vector<std::string>& notes, std::string& problem) {
    std::optional<std::int64_t> lastMs;
    std::string lastName;
    for (const ReportInputFile& input : files) {
        InputFile file;
        if (!OpenInputFile(input.path, file, problem))
            return false;
        // A new feeder for each file, so its counts and last time are that file's own; only
        // `lastMs` carries over.
        Feeder feeder(scan, period, lastMs);
        Sha256 hash;
        ReportSource source;
        source.name = input.name;
        const bool read =
            input.csv ? StreamCsv(input, file, feeder, hash, source.bytes, problem)
                      : StreamMeasurements(input, file, feeder, hash, source.bytes, problem);
        if (!read)
            return false;
        // Tests rows read, not rows taken, so a file wholly outside the period is accepted and
        // listed as a source.
        if (feeder.Read() == 0) {
            problem = "Plik " + input.name + " nie zawiera żadnego pomiaru.";
            return false;
        }
        source.sha256 = DigestHex(hash.Finish());
        source.chainLast = LastChainHash(input.path);
        source.rows = feeder.Read();
        // Overlap can be counted only when `lastMs` was set, so `lastName` is already filled in
        // here.
        if (feeder.Overlapping() > 0)
            notes.push_back("Pliki " + lastName + " i " + input.name +
                            " nakładają się w czasie: pominięto odczyty drugiego nie późniejsze "
                            "niż ostatni odczyt pierwszego (" +
                            std::to_string(feeder.Overlapping()) + ").");
        // Moves forward only. If one file ends at 1000 and the next at 700, the limit stays at
        // 1000 under the first one's name, and the file after them is measured against that.
        if (feeder.lastMs_ && (!lastMs || *feeder.lastMs_ > *lastMs)) {
            lastMs = feeder.lastMs_;
            lastName = input.name;
        }
        sources.push_back(std::move(source));
    }
    return true;
}

} // namespace dazod8o
