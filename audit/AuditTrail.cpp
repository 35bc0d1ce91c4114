/*
 * Turns events into CSV lines and writes them in batches from a single writer thread, with one
 * chain hash per line going to a second file. Record, RecordFile and End all go through Queue; Run
 * takes whatever has gathered, hashes the files named in it and hands the finished lines to
 * WriteLines. The mutex guards the queue, its two counters and the stop flag, while the open files
 * and the chain are used by the writer thread alone. The old last line has to be read before this
 * run's start is queued, and the end has to be queued before the thread is told to stop.
 */
#include "audit/AuditTrail.h"

#include "base/HashChain.h"
#include "base/Sha256.h"
#include "readings/ReceiptText.h"
#include "recording/DurableFiles.h"
#include "store/CsvFile.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

// The column order is the one AuditLineText writes and ReadAuditLine expects, so a new column
// means changing all three, including the count of 6.
const char* const kAuditHeader = "czas,program,wersja,użytkownik,zdarzenie,szczegóły";

namespace audit {
// These texts are data as well as labels: the constructor compares kEnd with the last line on
// disk, and IsReportedAuditEvent compares whole strings. Changing one stops lines already written
// from matching.
const char* const kStart = "start programu";
const char* const kEnd = "koniec programu";
const char* const kCrash = "przerwane uruchomienie";
const char* const kDeviceFound = "termometr znaleziony";
const char* const kDeviceLost = "termometr utracony";
const char* const kDeviceBack = "termometr wrócił";
const char* const kRecordingOpened = "nagranie otwarte";
const char* const kRecordingClosed = "nagranie zamknięte";
const char* const kRecordingOffered = "nagranie zaproponowane";
const char* const kRecordingRestored = "nagranie przywrócone";
const char* const kRecordingRefused = "nagranie odrzucone";
const char* const kFileSaved = "plik zapisany";
const char* const kFileLoaded = "plik wczytany";
const char* const kSetting = "zmiana ustawienia";
const char* const kDeviceSetting = "zapis do termometru";
const char* const kAlarmStart = "alarm: początek";
const char* const kAlarmEnd = "alarm: koniec";
const char* const kAlarmReminder = "alarm: przypomnienie";
const char* const kAlarmAcknowledged = "alarm: potwierdzenie";
const char* const kAlarmLimitChanged = "alarm: zmiana granicy";
const char* const kNotificationSent = "powiadomienie wysłane";
const char* const kNotificationFailed = "powiadomienie niewysłane";
const char* const kReport = "raport";
} // namespace audit

std::string SystemUserName() {
#ifdef _WIN32
    wchar_t name[256];
    DWORD size = 256;
    // On success `size` counts the terminating null, so 1 means an empty name.
    if (GetUserNameW(name, &size) && size > 1) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, name, -1, &text[0], bytes, nullptr, nullptr);
        // The converted length includes the terminating null; cutting at the first null keeps it
        // out of the CSV field.
        text.resize(std::strlen(text.c_str()));
        if (!text.empty())
            return text;
    }
#else
    // The account database is asked before the environment, because USER may be unset or changed
    // by whoever starts the program.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
#endif
    return "nieznany";
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: `a "b", c` becomes `"a ""b"", c"`. Line breaks become spaces, so an event always takes
// one physical line, which ReadAuditTrail and the chain of lines both depend on.
std::string AuditLineText(const AuditLine& line) {
    std::string out;
    // Each field as it is: the trail's text is UTF-8 already.
    auto field = [&](const std::string& text) {
        const bool quoted = text.find_first_of(",\"\r\n") != std::string::npos;
        if (quoted)
            out += '"';
        for (char c : text)
            out +=
                c == '"' ? std::string("\"\"") : std::string(1, c == '\r' || c == '\n' ? ' ' : c);
        if (quoted)
            out += '"';
    };
    field(line.time);
    for (const std::string* f :
         {&line.program, &line.version, &line.user, &line.event, &line.details}) {
        out += ',';
        field(*f);
    }
    return out;
}

bool ReadAuditLine(std::string_view text, AuditLine& line) {
    const std::vector<std::string> f = SplitCsvLine(text, ',');
    ReceiptTime time;
    // The count is tested first, so f[0] is not touched unless there are six fields.
    if (f.size() != 6 || !ReadReceiptIsoText(f[0], time))
        return false;
    line = {f[0], f[1], f[2], f[3], f[4], f[5]};
    return true;
}

bool ReadAuditTrail(const fs::path& path, std::vector<AuditLine>& lines, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "Nie można odczytać dziennika zdarzeń " + path.u8string() + ".";
        return false;
    }
    // Cleared only after the file has opened: on failure the caller's lines stay as they were.
    lines.clear();
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        AuditLine line;
        // Lines that do not parse, the header among them, are skipped without an error, so an
        // empty file gives true and no lines.
        if (ReadAuditLine(text, line))
            lines.push_back(std::move(line));
    }
    return true;
}

bool IsReportedAuditEvent(const std::string& event) {
    for (const char* reported :
         {audit::kSetting, audit::kDeviceSetting, audit::kAlarmAcknowledged, audit::kDeviceLost,
          audit::kDeviceBack, audit::kStart, audit::kEnd, audit::kCrash})
        if (event == reported)
            return true;
    return false;
}

namespace {

// The trail's last line, read from its end.
bool LastAuditLine(const fs::path& path, AuditLine& last) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Only the last 64 KiB are read, so startup does not slow down as the trail grows: with 100000
    // bytes reading begins at 34464. That may fall inside a line; the fragment is tried like the
    // others, and the last line that parses wins.
    const std::streamoff from = size > 65536 ? size - 65536 : 0;
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(&tail[0], static_cast<std::streamsize>(tail.size()));
    bool any = false;
    for (std::string_view l : CsvLines(tail)) {
        AuditLine line;
        if (ReadAuditLine(l, line)) {
            last = line;
            any = true;
        }
    }
    return any;
}

} // namespace

AuditTrail::AuditTrail(Options options) : options_(std::move(options)) {
    if (options_.user.empty())
        options_.user = SystemUserName();
    std::error_code error;
    // An empty file counts as new, so it too gets a header and a fresh chain.
    const bool existed =
        fs::exists(options_.file, error) && fs::file_size(options_.file, error) > 0;
    AuditLine last;
    if (existed && LastAuditLine(options_.file, last) && last.event != audit::kEnd)
        // The run before ended without its line: killed, a crash, the power.
        Record(audit::kCrash, "poprzednie uruchomienie (" + last.program +
                                  ") nie zapisało końca; "
                                  "ostatni wpis: " +
                                  last.time + " " + last.event);
    Record(audit::kStart, options_.program + " " + options_.version);
    // Started last, when the crash and start lines are already queued. Opening the files and
    // resuming the chain happen on this thread, so the constructor does not wait for them.
    thread_ = std::thread([this, existed] {
        int code = 0;
        file_ = OpenAppendFile(options_.file, FileOpening::Existing, code);
        std::string chainStart;
        std::uint64_t bytes = 0;
        if (existed) {
            std::error_code sizeError;
            // The size before this run appends anything: Resume needs it to tell whether the chain
            // still covers the whole file or must restart from this byte.
            bytes = fs::file_size(options_.file, sizeError);
        }
        chain_ = std::make_unique<ChainAppender>();
        if (existed)
            chain_->Resume(options_.file, ChainRecords::Lines, bytes, 0, chainStart);
        else
            chain_->Begin(ChainRecords::Lines, Sha256Digest{}, "", chainStart);
        // Opened only after Resume, which may rename an unusable chain file aside; a handle opened
        // earlier could go on writing to the renamed one.
        chainFile_ = OpenAppendFile(ChainPathOf(options_.file), FileOpening::Existing, code);
        std::size_t written = 0;
        // When the old chain simply continues, chainStart is empty and nothing is added before the
        // first hash.
        if (chainFile_ && !chainStart.empty())
            chainFile_->Append(chainStart, written, code);
        if (!existed) {
            std::lock_guard<std::mutex> lock(mutex_);
            Entry header;
            header.line.time = kAuditHeader; // written as it is
            // Goes to the front because the start line is already waiting. It is counted in
            // queued_ as well, since done_ grows by the full batch size: header and start make 2
            // on both sides.
            queue_.push_front(header);
            ++queued_;
        }
        Run();
    });
}

AuditTrail::~AuditTrail() {
    if (!ended_)
        End("zamknięty");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set after the end line is queued; Run leaves its loop only with the queue empty, so that
        // line is still taken. The join then has to finish before the members the thread uses are
        // destroyed.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AuditTrail::Queue(Entry entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(entry));
        ++queued_;
    }
    wake_.notify_all();
}

void AuditTrail::Record(const std::string& event, const std::string& details) {
    // The time is taken here and not at the writing, so a line held up by a slow disk keeps the
    // moment of its event.
    Queue({{ReceiptIsoText(ReceiptNow()), options_.program, options_.version, options_.user, event,
            details},
           {}});
}

void AuditTrail::RecordFile(const std::string& event, const fs::path& file,
                            const std::string& details) {
    // Details begin with the path: `a.csv` with `10 wierszy` gives `a.csv, 10 wierszy`, and Run
    // appends the hash. The file is hashed when the writer reaches the entry, so it should stay
    // unchanged until then.
    Queue({{ReceiptIsoText(ReceiptNow()), options_.program, options_.version, options_.user, event,
            details.empty() ? file.u8string() : file.u8string() + ", " + details},
           file});
}

void AuditTrail::End(const std::string& how) {
    // The first reason given stands: the destructor adds its own only when nobody called End.
    if (ended_)
        return;
    ended_ = true;
    Record(audit::kEnd, how);
}

void AuditTrail::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines queued later are not waited for: with 5 queued and 3 done it returns once done_
    // reaches 5, even if more arrive meanwhile. Stopping releases the wait too.
    const std::size_t target = queued_;
    written_.wait(lock, [&] { return done_ >= target || stopping_; });
}

bool AuditTrail::WriteLines(std::vector<std::string>& lines) {
    if (!file_ || !chainFile_)
        return false;
    std::string text, chained;
    ChainAppender chain = *chain_; // moved on only once the lines are on the disk
    for (const std::string& line : lines) {
        text += line + "\r\n";
        // The hash covers the line without its "\r\n", just as the chain's reader strips it before
        // hashing.
        chain.Add(line, chained);
    }
    std::size_t written = 0;
    int code = 0;
    // The order matters: the chain gets its hashes only after the lines themselves were appended,
    // and the in-memory chain advances only when both files are synced.
    const bool ok = file_->Append(text, written, code) &&
                    chainFile_->Append(chained, written, code) && file_->Sync(code) &&
                    chainFile_->Sync(code);
    if (ok)
        *chain_ = chain;
    return ok;
}

void AuditTrail::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() && stopping_)
            break;
        std::vector<Entry> entries(queue_.begin(), queue_.end());
        queue_.clear();
        // Released for the hashing and disk work, so Record never waits behind them.
        lock.unlock();
        std::vector<std::string> lines;
        for (Entry& entry : entries) {
            if (entry.line.program.empty()) { // the header
                lines.push_back(entry.line.time);
                continue;
            }
            if (!entry.hashOf.empty()) {
                Sha256Digest digest;
                std::string problem;
                entry.line.details += Sha256OfFile(entry.hashOf, digest, problem)
                                          ? ", SHA-256 " + DigestHex(digest)
                                          : "; SHA-256 nieznany: " + problem;
                // Cleared so that a retried entry is not hashed again and does not get a second
                // SHA-256 in its details.
                entry.hashOf.clear();
            }
            lines.push_back(AuditLineText(entry.line));
        }
        const bool ok = WriteLines(lines);
        // Called on the writer thread without the lock, so the callback may call Record; Flush
        // there would wait for the very thread it runs on. troubled_ limits it to one call per run
        // of failures.
        if (!ok && !troubled_ && options_.trouble)
            options_.trouble("Nie można zapisać dziennika zdarzeń " + options_.file.u8string() +
                             ".");
        troubled_ = !ok;
        lock.lock();
        // Retried only while the trail is in use; once stopping_ is set the loop moves on, so the
        // destructor's join can end even if the disk stays full.
        if (!ok && !stopping_) {
            // Kept, and tried again in a second: a full disk loses no line.
            queue_.insert(queue_.begin(), entries.begin(), entries.end());
            // New lines do not cut this pause short, only stopping does; otherwise a busy program
            // would hammer a failing disk.
            wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
            if (!file_) {
                lock.unlock();
                int code = 0;
                file_ = OpenAppendFile(options_.file, FileOpening::Existing, code);
                lock.lock();
            }
            continue;
        }
        done_ += entries.size();
        written_.notify_all();
    }
    written_.notify_all();
}

} // namespace dazod8o
