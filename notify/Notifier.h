// Alarms told beyond the program: a consumer of alarm news that makes an
// e-mail and a web hook's message of each piece, keeps them in a queue on
// disk (one file each, so they survive a restart) and sends them on a
// thread of its own, in order, retrying with growing pauses for a day. A
// message the server took is removed at once, so it is not sent twice.
#pragma once

#include "alarms/AlarmKeeper.h"
#include "notify/NotifyMessages.h"
#include "notify/NotifySettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dazod8o {

struct NotifierStatus {
    std::size_t waiting = 0;   // messages their server has not taken yet
    std::uint64_t sent = 0;    // taken
    std::uint64_t givenUp = 0; // dropped after a day of trying
    // The last failure with the server's reason (Polish); empty once a
    // message went through after it.
    std::string problem;
};

// "wysłano N", "w kolejce N; ostatni błąd: ...": the status in words.
std::string NotifierStatusText(const NotifierStatus& status);

struct NotifierOptions {
    NotifySettings settings;
    std::filesystem::path queue; // the folder of waiting messages
    // The device's name and the sensors' names, asked on the thread that
    // brings the news.
    std::function<NotifyContext()> context;
    // From the sender's thread, whenever the status changes.
    std::function<void(const NotifierStatus&)> statusChanged;
    // From the sender's thread: a message taken by its server (`sent`), or
    // refused the first time or for good; `what` names its channel and
    // subject, `answer` is the server's.
    std::function<void(const std::string& what, bool sent, const std::string& answer)> delivered;
    std::chrono::milliseconds firstRetry{1000}, longestRetry{std::chrono::minutes(10)};
    std::chrono::milliseconds keepTrying{std::chrono::hours(24)};
};

// The queue's folder beside `file` (the alarm log, the logger's CSV):
// "pomiary.csv" gives "pomiary-powiadomienia".
std::filesystem::path NotifyQueueBeside(const std::filesystem::path& file);

class Notifier : public AlarmNewsConsumer {
public:
    explicit Notifier(NotifierOptions options);
    ~Notifier() override; // Finish(0)
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Makes the messages of the news and hands them to the sender's thread:
    // never waits. Nothing when no channel is set.
    void Heard(const AlarmNews& news) override;
    // Other settings from now on; what waits goes by them.
    void SetSettings(const NotifySettings& settings);
    NotifySettings Settings() const;

    // A test message on each channel, sent at once (not queued): `done` gets
    // what each server answered, one line each, and whether all took it.
    // From the sender's thread.
    using TestDone = std::function<void(const std::vector<std::string>& answers, bool ok)>;
    void SendTest(TestDone done);
    // The same by `settings` (the dialog's, before they are kept).
    void SendTest(const NotifySettings& settings, TestDone done);

    NotifierStatus Status() const;
    // Sends what is due for at most `budget`, then stops; what is left waits
    // in its folder for the next start.
    void Finish(std::chrono::milliseconds budget);

    struct Message;

private:
    void Run();
    void Load();
    bool SendOne(Message& message, const NotifySettings& settings, std::string& answer);
    void Changed(std::unique_lock<std::mutex>& lock);
    NotifierStatus StatusLocked() const;

    NotifierOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Message>> incoming_; // not yet on disk
    std::deque<std::unique_ptr<Message>> waiting_;  // on disk, oldest first
    std::deque<std::pair<NotifySettings, TestDone>> tests_;
    std::uint64_t sent_ = 0, givenUp_ = 0, serial_ = 0;
    std::string problem_;
    bool finishing_ = false, stopped_ = false;
    std::chrono::steady_clock::time_point finishBy_;
    std::thread thread_;
};

} // namespace dazod8o
