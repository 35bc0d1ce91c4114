// The audit trail ("dziennik zdarzeń"): one CSV line per event of the
// program, with its time and offset, the program and version, the system
// user, the event and its details (old → new for settings). Appended and
// synced on a thread of its own, so no reading waits for it; a SHA-256
// chain beside it shows a line changed afterwards. No toolkit: both programs
// keep one.
#pragma once

#include "readings/Reading.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dazod8o {

class AppendFile;
class ChainAppender;

extern const char* const kAuditHeader; // "czas,program,wersja,użytkownik,zdarzenie,szczegóły"

// The events' names, as the trail writes them.
namespace audit {
extern const char* const kStart;            // "start programu"
extern const char* const kEnd;              // "koniec programu"
extern const char* const kCrash;            // "przerwane uruchomienie"
extern const char* const kDeviceFound;      // "termometr znaleziony"
extern const char* const kDeviceLost;       // "termometr utracony"
extern const char* const kDeviceBack;       // "termometr wrócił"
extern const char* const kRecordingOpened;  // "nagranie otwarte"
extern const char* const kRecordingClosed;  // "nagranie zamknięte"
extern const char* const kRecordingOffered; // "nagranie zaproponowane"
extern const char* const kRecordingRestored;
extern const char* const kRecordingRefused;
extern const char* const kFileSaved;     // "plik zapisany"
extern const char* const kFileLoaded;    // "plik wczytany"
extern const char* const kSetting;       // "zmiana ustawienia"
extern const char* const kDeviceSetting; // "zapis do termometru"
extern const char* const kAlarmStart;
extern const char* const kAlarmEnd;
extern const char* const kAlarmReminder;
extern const char* const kAlarmAcknowledged;
extern const char* const kAlarmLimitChanged;
extern const char* const kNotificationSent;
extern const char* const kNotificationFailed;
extern const char* const kReport; // "raport"
} // namespace audit

// The name of the system user running the program ("nieznany" when none).
std::string SystemUserName();

// One line of the trail (without its line end), as written and read back.
struct AuditLine {
    std::string time; // ISO 8601 with the offset
    std::string program, version, user, event, details;
};
std::string AuditLineText(const AuditLine& line);
// False for the header and for a line that is not the trail's.
bool ReadAuditLine(std::string_view text, AuditLine& line);

// Every line of a trail file; false, with a Polish reason, when it cannot
// be read.
bool ReadAuditTrail(const std::filesystem::path& path, std::vector<AuditLine>& lines,
                    std::string& problem);
// The events a report lists beside its readings: settings changed, devices
// written, acknowledgements, a device lost or back, a program's start and end.
bool IsReportedAuditEvent(const std::string& event);

class AuditTrail {
public:
    struct Options {
        std::filesystem::path file;
        std::string program, version;
        std::string user; // empty: SystemUserName()
        // A line could not be written: the Polish sentence, once until a
        // line is written again. Any thread.
        std::function<void(const std::string&)> trouble;
    };
    // Opens (or makes) the file; an earlier run that wrote no end is said as
    // such, then this start.
    explicit AuditTrail(Options options);
    // Writes every line queued, the end first when `End` was not called.
    ~AuditTrail();
    AuditTrail(const AuditTrail&) = delete;
    AuditTrail& operator=(const AuditTrail&) = delete;

    // Queues a line; never waits for the disk.
    void Record(const std::string& event, const std::string& details = {});
    // A line about a file ("plik zapisany", "raport"): `details`, then the
    // file's SHA-256, hashed on the trail's thread.
    void RecordFile(const std::string& event, const std::filesystem::path& file,
                    const std::string& details = {});
    // "koniec programu" with how it ended ("zamknięty", "sygnał SIGTERM", ...).
    void End(const std::string& how);
    // Waits until every line queued so far is on the disk (tests, the end).
    void Flush();
    const std::filesystem::path& File() const { return options_.file; }

private:
    struct Entry {
        AuditLine line;
        std::filesystem::path hashOf; // empty: none
    };
    void Queue(Entry entry);
    void Run();
    bool WriteLines(std::vector<std::string>& lines);

    Options options_;
    std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::deque<Entry> queue_; // under mutex_
    std::size_t queued_ = 0, done_ = 0;
    bool stopping_ = false, ended_ = false;
    std::unique_ptr<AppendFile> file_, chainFile_; // the writer's own
    std::unique_ptr<ChainAppender> chain_;
    bool troubled_ = false;
    std::thread thread_;
};

} // namespace dazod8o
