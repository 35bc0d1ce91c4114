/*
 * Turns alarm news into ready-to-send messages and delivers them from one background thread. Heard
 * composes the bytes on the caller's thread and puts them in incoming_; the sender's loop in Run
 * writes each to a file, moves it to waiting_, sends what is due and removes or rewrites the file
 * by the outcome. A test message goes through the same SendOne but touches neither the disk nor
 * the counters. mutex_ guards the queues, settings, counters and end flags, and is released around
 * sends. Finish ends the loop, and unsent messages stay in files that Load reads at the next
 * start.
 */
#include "notify/Notifier.h"

#include "base/FileReplace.h"
#include "notify/NotifySend.h"
#include "readings/ReceiptText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace dazod8o {

// One message as it waits in its file: a few "key: value" lines, a blank
// line, then what goes to the server byte for byte.
struct Notifier::Message {
    enum class Channel { Mail, Hook };
    Channel channel = Channel::Mail;
    std::string file;        // its name in the queue's folder
    std::int64_t madeMs = 0; // when it was made, since 1970
    int attempts = 0;
    std::int64_t nextMs = 0; // not before, since 1970
    std::string subject;     // what it is about, for what the status says
    std::string contentType; // a hook's
    std::vector<std::string> headers;
    std::string payload; // the e-mail whole, or the hook's body
};

namespace {

// Wall-clock time, because madeMs and nextMs are kept in files and must still mean the same after
// a restart, which a steady clock's values would not.
std::int64_t NowMs() {
    return ReceiptNow().unixMs;
}

// The text that Parse reads back. Header values are written without escaping, so each must be a
// single line; the payload comes after the blank line and may hold anything.
std::string Serialise(const Notifier::Message& m) {
    std::string text =
        "kanal: " +
        std::string(m.channel == Notifier::Message::Channel::Mail ? "email" : "webhook") + "\n";
    text += "utworzono: " + std::to_string(m.madeMs) + "\n";
    text += "proby: " + std::to_string(m.attempts) + "\n";
    text += "nastepna: " + std::to_string(m.nextMs) + "\n";
    text += "temat: " + m.subject + "\n";
    if (!m.contentType.empty())
        text += "typ: " + m.contentType + "\n";
    for (const std::string& header : m.headers)
        text += "naglowek: " + header + "\n";
    return text + "\n" + m.payload;
}

// Reads what Serialise wrote; false when the blank line is missing (a file cut short in its
// header), a line has no ": ", the channel is unknown or there is no creation time. Unknown keys
// are skipped, and a missing "nastepna" leaves 0, which means due at once.
bool Parse(const std::string& text, Notifier::Message& m) {
    std::size_t at = 0;
    bool channel = false;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            break;
        // Split at the first ": " only, so "naglowek: Title: abc" gives the key "naglowek" and the
        // whole header "Title: abc" as its value.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            return false;
        const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
        if (key == "kanal") {
            m.channel = value == "email" ? Notifier::Message::Channel::Mail
                                         : Notifier::Message::Channel::Hook;
            channel = value == "email" || value == "webhook";
        } else if (key == "utworzono") {
            m.madeMs = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "proby") {
            m.attempts = std::atoi(value.c_str());
        } else if (key == "nastepna") {
            m.nextMs = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "temat") {
            m.subject = value;
        } else if (key == "typ") {
            m.contentType = value;
        } else if (key == "naglowek") {
            m.headers.push_back(value);
        }
    }
    m.payload = text.substr(at);
    return channel && m.madeMs > 0;
}

// The random part keeps ids apart where the rest may repeat: serial_ starts from 0 with each
// Notifier, and tests pass 0.
std::string MessageId(std::int64_t ms, std::uint64_t serial) {
    static std::mt19937_64 random{std::random_device{}()};
    return std::to_string(ms) + "." + std::to_string(serial) + "." + std::to_string(random()) +
           "@dazod8o";
}

} // namespace

std::string NotifierStatusText(const NotifierStatus& status) {
    std::string text = "wysłano " + std::to_string(status.sent);
    if (status.waiting > 0)
        text += ", w kolejce " + std::to_string(status.waiting);
    if (status.givenUp > 0)
        text += ", porzucono po dobie prób " + std::to_string(status.givenUp);
    if (!status.problem.empty())
        text += "; ostatni błąd: " + status.problem;
    return text;
}

// Only the last extension is dropped: "a.b.csv" gives "a.b-powiadomienia".
fs::path NotifyQueueBeside(const fs::path& file) {
    return file.parent_path() / fs::u8path(file.stem().u8string() + "-powiadomienia");
}

// The thread starts in the body, once all the members that Run uses are initialised.
Notifier::Notifier(NotifierOptions options) : options_(std::move(options)) {
    thread_ = std::thread([this] { Run(); });
}

// With no budget nothing more is sent, but a send already under way is waited for. After an
// earlier Finish this does nothing.
Notifier::~Notifier() {
    Finish(std::chrono::milliseconds(0));
}

// Takes the lock twice: first for one copy of the settings that serves both channels, then to
// number and queue the messages. The context is asked for in between, with the lock released.
void Notifier::Heard(const AlarmNews& news) {
    NotifySettings settings;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || finishing_)
            return;
        settings = options_.settings;
    }
    if (!settings.Any() || news.what == AlarmNews::What::Test)
        return;
    const NotifyContext context = options_.context ? options_.context() : NotifyContext{};
    const NotifyText text = ComposeAlarmText(news, context);
    const std::int64_t now = NowMs();
    std::vector<std::unique_ptr<Message>> made;
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings.Mail()) {
        auto mail = std::make_unique<Message>();
        mail->channel = Message::Channel::Mail;
        mail->madeMs = now;
        mail->subject = text.subject;
        // The e-mail is composed once, its id included, and stored whole, so each retry sends the
        // same bytes, even after a restart.
        mail->payload =
            MailMessageText(text, settings.from, settings.to, news.time, MessageId(now, ++serial_));
        made.push_back(std::move(mail));
    }
    if (settings.Hook()) {
        auto hook = std::make_unique<Message>();
        hook->channel = Message::Channel::Hook;
        hook->madeMs = now;
        hook->subject = text.subject;
        if (settings.ntfy) {
            hook->contentType = "text/plain; charset=utf-8";
            hook->headers.push_back("Title: " + EncodedHeaderText(text.subject));
            // Only a beginning or continuing alarm is marked urgent; other news goes out at the
            // server's default priority.
            if (news.what == AlarmNews::What::Start || news.what == AlarmNews::What::Reminder)
                hook->headers.push_back("Priority: high");
            hook->payload = text.body;
        } else {
            hook->contentType = "application/json";
            hook->payload = HookJson(news, context);
        }
        made.push_back(std::move(hook));
    }
    for (auto& message : made) {
        // The time comes first so that sorting by name in Load puts older messages ahead. The
        // serial keeps names of the same millisecond apart: a first alarm on both channels uses 1
        // for the e-mail's id, then gives "<ms>-2-email.txt" and "<ms>-3-webhook.txt".
        message->file = std::to_string(now) + "-" + std::to_string(++serial_) +
                        (message->channel == Message::Channel::Mail ? "-email" : "-webhook") +
                        ".txt";
        incoming_.push_back(std::move(message));
    }
    wake_.notify_all();
}

// Run copies the settings anew before each queued message, so a change holds from the next
// attempt, also for messages made earlier.
void Notifier::SetSettings(const NotifySettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.settings = settings;
    wake_.notify_all();
}

NotifySettings Notifier::Settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_.settings;
}

void Notifier::SendTest(TestDone done) {
    SendTest(Settings(), std::move(done));
}

void Notifier::SendTest(const NotifySettings& settings, TestDone done) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) {
        done({"powiadomienia są wyłączone"}, false);
        return;
    }
    tests_.emplace_back(settings, std::move(done));
    wake_.notify_all();
}

// The caller must hold mutex_. Messages not yet on disk count as waiting too.
NotifierStatus Notifier::StatusLocked() const {
    NotifierStatus status;
    status.waiting = waiting_.size() + incoming_.size();
    status.sent = sent_;
    status.givenUp = givenUp_;
    status.problem = problem_;
    return status;
}

NotifierStatus Notifier::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return StatusLocked();
}

// Called with the lock held and returns with it held, but releases it for the callback, so that
// the callback may call Status(). The queues may have grown by the time it returns.
void Notifier::Changed(std::unique_lock<std::mutex>& lock) {
    const NotifierStatus status = StatusLocked();
    lock.unlock();
    if (options_.statusChanged)
        options_.statusChanged(status);
    lock.lock();
}

// The join comes after the lock is released, since Run needs the mutex to get to its end. A later
// call finds the thread no longer joinable and returns.
void Notifier::Finish(std::chrono::milliseconds budget) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable())
            return;
        finishing_ = true;
        finishBy_ = std::chrono::steady_clock::now() + budget;
        wake_.notify_all();
    }
    thread_.join();
}

// Runs before the first message is taken from incoming_, so those left from the last run stay
// ahead of new ones. A folder that cannot be opened gives an empty list, not an exception.
void Notifier::Load() {
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(options_.queue, error))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        auto message = std::make_unique<Message>();
        if (!Parse(text, *message)) {
            fs::remove(path, error); // not one of ours, or half of one: never sent
            continue;
        }
        // The name is not stored inside the file, yet Run needs it to remove or rewrite the file
        // later.
        message->file = path.filename().u8string();
        waiting_.push_back(std::move(message));
    }
}

// Works on its arguments alone, so Run can call it without the lock. A channel that is no longer
// set counts as a failure: the message stays queued and is retried until its time is up.
bool Notifier::SendOne(Message& message, const NotifySettings& settings, std::string& answer) {
    if (message.channel == Message::Channel::Mail) {
        if (!settings.Mail()) {
            answer = "nie ustawiono serwera poczty";
            return false;
        }
        // Read afresh for each e-mail, so a changed password file takes effect at the next
        // attempt.
        std::string password;
        if (!settings.smtpPasswordFile.empty() &&
            !ReadPasswordFile(settings.smtpPasswordFile, password, answer))
            return false;
        const SendResult result = SendMail(settings, password, message.payload);
        answer = result.answer;
        return result.ok;
    }
    if (!settings.Hook()) {
        answer = "nie ustawiono adresu powiadomień HTTP";
        return false;
    }
    const SendResult result =
        PostHook(settings.webhook, message.contentType, message.headers, message.payload);
    answer = result.answer;
    return result.ok;
}

void Notifier::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    {
        lock.unlock();
        std::error_code error;
        fs::create_directories(options_.queue, error);
        lock.lock();
        Load();
        if (!waiting_.empty())
            Changed(lock);
    }
    for (;;) {
        // New messages go to disk first: from there they survive a restart.
        while (!incoming_.empty()) {
            // Taken out of the queue before unlocking, so this thread alone owns the message while
            // it is written and Heard can go on adding others.
            std::unique_ptr<Message> message = std::move(incoming_.front());
            incoming_.pop_front();
            lock.unlock();
            ReplaceFileContent(options_.queue / fs::u8path(message->file), Serialise(*message));
            lock.lock();
            waiting_.push_back(std::move(message));
        }
        // A test goes at once, outside the queue.
        while (!tests_.empty()) {
            TestDone done = std::move(tests_.front().second);
            const NotifySettings settings = tests_.front().first;
            tests_.pop_front();
            const NotifyContext context = options_.context ? options_.context() : NotifyContext{};
            lock.unlock();
            AlarmNews test;
            test.what = AlarmNews::What::Test;
            test.time = ReceiptNow();
            const NotifyText text = ComposeAlarmText(test, context);
            std::vector<std::string> answers;
            bool ok = settings.Any();
            if (!settings.Any())
                answers.push_back("nie ustawiono ani serwera poczty, ani adresu HTTP");
            if (settings.Mail()) {
                Message mail;
                mail.channel = Message::Channel::Mail;
                mail.payload = MailMessageText(text, settings.from, settings.to, test.time,
                                               MessageId(test.time.unixMs, 0));
                std::string answer;
                const bool sent = SendOne(mail, settings, answer);
                // The send comes before the "and", so a failed e-mail does not keep the HTTP
                // channel from being tested.
                ok = ok && sent;
                answers.push_back((sent ? "e-mail: wysłano (" : "e-mail: błąd: ") + answer +
                                  (sent ? ")" : ""));
            }
            if (settings.Hook()) {
                Message hook;
                hook.channel = Message::Channel::Hook;
                if (settings.ntfy) {
                    hook.contentType = "text/plain; charset=utf-8";
                    hook.headers.push_back("Title: " + EncodedHeaderText(text.subject));
                    hook.payload = text.body;
                } else {
                    hook.contentType = "application/json";
                    hook.payload = HookJson(test, context);
                }
                std::string answer;
                const bool sent = SendOne(hook, settings, answer);
                ok = ok && sent;
                answers.push_back((sent ? "HTTP: wysłano (" : "HTTP: błąd: ") + answer +
                                  (sent ? ")" : ""));
            }
            done(answers, ok);
            lock.lock();
        }
        // What is due, oldest first; a channel that failed waits its pause,
        // and so does everything behind it on that channel, keeping the order.
        const std::int64_t now = NowMs();
        // Index 0 is e-mail, 1 is HTTP. If the first of three e-mails is not due yet, all three
        // are passed over while hook messages still go.
        bool blocked[2] = {false, false};
        bool changed = false;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            // The reference and the iterator outlive the unlocked stretches below because only
            // this thread changes waiting_.
            Message& message = **it;
            const int channel = message.channel == Message::Channel::Mail ? 0 : 1;
            if (blocked[channel] || message.nextMs > now) {
                blocked[channel] = true;
                ++it;
                continue;
            }
            // The budget is checked between messages, not during one, so a slow server can hold
            // Finish beyond it.
            if (finishing_ && std::chrono::steady_clock::now() >= finishBy_)
                break;
            const NotifySettings settings = options_.settings;
            lock.unlock();
            std::string answer;
            const bool sent = SendOne(message, settings, answer);
            std::error_code error;
            const fs::path path = options_.queue / fs::u8path(message.file);
            if (sent)
                fs::remove(path, error);
            // Age is weighed only after an attempt, so a message found after two days of
            // standstill still gets one try before it is dropped.
            const bool givingUp = now - message.madeMs >= options_.keepTrying.count();
            // attempts is raised further down, so 0 here means the first try. Failures between the
            // first and the last are not reported, and as the count is kept in the file, a restart
            // does not repeat the first report.
            if (options_.delivered && (sent || message.attempts == 0 || givingUp))
                options_.delivered(
                    std::string(message.channel == Message::Channel::Mail ? "e-mail" : "HTTP") +
                        " „" + message.subject + "”",
                    sent, answer);
            lock.lock();
            changed = true;
            if (sent) {
                ++sent_;
                problem_.clear();
                it = waiting_.erase(it);
                continue;
            }
            problem_ = answer;
            ++message.attempts;
            if (now - message.madeMs >= options_.keepTrying.count()) {
                ++givenUp_;
                problem_ = "porzucono po dobie prób wiadomość „" + message.subject + "”: " + answer;
                lock.unlock();
                fs::remove(path, error);
                lock.lock();
                it = waiting_.erase(it);
                continue;
            }
            // Growing pauses: the first retry soon, then twice as long each.
            std::int64_t pause = options_.firstRetry.count();
            // With the default 1 s and 10 min, failures 1, 2 and 3 give 1, 2 and 4 s, the tenth
            // 512 s; the eleventh doubles to 1024 s and is cut to 600 s below. Stopping at the
            // longest pause also keeps the doubling from overflowing.
            for (int i = 1; i < message.attempts && pause < options_.longestRetry.count(); ++i)
                pause *= 2;
            // The clock is read again, as the send may have taken long and the pause should run
            // from its end.
            message.nextMs = NowMs() + std::min<std::int64_t>(pause, options_.longestRetry.count());
            lock.unlock();
            // The new count and time go to the file, so a restart carries on with the pauses
            // instead of beginning them anew.
            ReplaceFileContent(path, Serialise(message));
            lock.lock();
            blocked[channel] = true;
            ++it;
        }
        if (changed)
            Changed(lock);
        if (finishing_) {
            bool due = false;
            for (const auto& message : waiting_)
                due = due || message->nextMs <= NowMs();
            if (std::chrono::steady_clock::now() >= finishBy_ ||
                (!due && incoming_.empty() && tests_.empty()))
                break;
            if (due)
                continue;
        }
        // Asleep until the next is due, something new comes, or the end.
        std::int64_t nextMs = INT64_MAX;
        for (const auto& message : waiting_)
            nextMs = std::min(nextMs, message->nextMs);
        // nextMs is wall-clock time, so the remaining span is carried over to the steady clock,
        // with 0 for a time already past. The hour is just an upper bound when nothing waits.
        auto until =
            nextMs == INT64_MAX
                ? std::chrono::steady_clock::now() + std::chrono::hours(1)
                : std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(std::max<std::int64_t>(0, nextMs - NowMs()));
        if (finishing_)
            until = std::min(until, finishBy_);
        // Compared with its value before the wait, so that Finish wakes the sleeper once, while a
        // wait begun during finishing does not return at once because of the flag.
        const bool wasFinishing = finishing_;
        wake_.wait_until(lock, until, [&] {
            return !incoming_.empty() || !tests_.empty() || finishing_ != wasFinishing;
        });
    }
    // What is still in memory goes to disk: it is sent at the next start.
    while (!incoming_.empty()) {
        // Moved to waiting_ once written, so Status() still counts it after the thread has ended.
        std::unique_ptr<Message> message = std::move(incoming_.front());
        incoming_.pop_front();
        ReplaceFileContent(options_.queue / fs::u8path(message->file), Serialise(*message));
        waiting_.push_back(std::move(message));
    }
    stopped_ = true;
    // Tests that were not reached are answered as failed, so whoever asked is not left waiting.
    for (auto& test : tests_)
        test.second({"program kończy pracę"}, false);
    tests_.clear();
}

} // namespace dazod8o
