// The alarms of one program, the window's or the logger's: the engine
// judging every reading, the alarm log, the user's command, who acknowledged
// an alarm, reminders while one is on and not acknowledged, and whoever
// reacts to alarms (the notice, the notifications, the broker), told in the
// order they were added. No toolkit and no clock of its own: the owner hands
// it the readings (it is a consumer of them) and ticks it now and then.
#pragma once

#include "alarms/AlarmActions.h"
#include "alarms/AlarmCommands.h"
#include "alarms/AlarmEngine.h"
#include "pipeline/ReadingConsumer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dazod8o {

// What happened to an alarm, as whoever reacts to alarms hears it.
struct AlarmNews {
    enum class What {
        Start,
        End,          // by a value, or for the alarm's `ending`
        LimitChanged, // the alarm goes on, judged by its new limit
        Reminder,     // still on and not acknowledged
        Acknowledged,
        Test, // a test of the notifications; no alarm is on
    };
    What what = What::Start;
    // The alarm as it started; an end's value, time, reading and reason; the
    // new limit of a change.
    AlarmEvent alarm;
    std::string who, comment; // of an acknowledgement
    ReceiptTime time;         // when it happened
};

// "początek", "koniec", "koniec (zmiana granic)", "zmiana granicy",
// "przypomnienie", "potwierdzenie", "próba": what the news is, in Polish.
std::string AlarmNewsText(const AlarmNews& news);

class AlarmNewsConsumer {
public:
    virtual ~AlarmNewsConsumer() = default;
    // On the thread that feeds the keeper; one that may be slow hands the
    // work to a thread of its own.
    virtual void Heard(const AlarmNews& news) = 0;
};

// The [Alarmy] settings of a settings file, read key by key (what does not
// read keeps its default), with the one notice in Polish for what did not
// read and for a command that cannot start (empty when all is well).
struct KeptAlarmSettings {
    AlarmSettings settings;
    std::vector<SettingsFault> faults;
    std::string notice;
};
// `path`: the file's name as the notice gives it.
KeptAlarmSettings ReadAlarmSettingsOf(const KeyFile& file, const std::string& path);

struct AlarmKeeperOptions {
    std::filesystem::path log;        // the alarm log; empty: none is kept
    std::filesystem::path commandLog; // the command's output; empty: not kept
    // A command could not start: the Polish sentence. Any thread.
    std::function<void(const std::string&)> trouble;
};

class AlarmKeeper : public ReadingConsumer {
public:
    explicit AlarmKeeper(AlarmKeeperOptions options);
    ~AlarmKeeper() override;
    AlarmKeeper(const AlarmKeeper&) = delete;
    AlarmKeeper& operator=(const AlarmKeeper&) = delete;

    // Told of every piece of news from now on, in the order added.
    void Add(AlarmNewsConsumer& consumer);
    void Remove(AlarmNewsConsumer& consumer);

    // New settings. An alarm going on whose limit changed goes on, judged by
    // the new one, with a line of its own in the log; one whose limit is
    // gone ends ("zmiana granic").
    void Configure(const AlarmSettings& settings, const ReceiptTime& now);
    const AlarmSettings& Settings() const { return engine_.Settings(); }
    // An alarm on and not acknowledged is told again this often; 0: never.
    void SetReminder(std::chrono::milliseconds every) { reminder_ = every; }

    void Take(const Reading& reading, std::int64_t row) override;
    void LinkLost(const ReceiptTime& from) override;
    void GapEnded(const LinkGap& gap) override;
    // Now and then (about every second): the thermometer's silence, with
    // `connected` whether the link is up, and the reminders due.
    void Tick(const ReceiptTime& now, bool connected);

    // Every alarm on and not acknowledged yet is acknowledged by `who`, with
    // the comment; one line each in the log. False when none was waiting.
    bool Acknowledge(const std::string& who, const std::string& comment, const ReceiptTime& now);
    std::vector<AlarmEvent> Active() const { return engine_.Active(); }
    // How many alarms on wait for someone to acknowledge them.
    int Unacknowledged() const;

    // Starts that a program which ended without a word left open in the log
    // end now ("przerwa w pracy programu"): every start has its end.
    void EndWhatTheLogLeftOpen(const ReceiptTime& now);
    // The program ends: every alarm on ends ("program zamknięty"), and the
    // log has every line.
    void Finish(const ReceiptTime& now);

    AlarmLog* Log() { return log_.get(); }
    // Every line so far is in the log (for tests).
    void DrainLog();

private:
    using Key = std::pair<AlarmKind, int>; // kind, sensor
    struct State {
        bool acknowledged = false;
        std::int64_t nextReminderMs = 0;
    };
    void Handle(const std::vector<AlarmEvent>& events);
    void Tell(const AlarmNews& news);

    AlarmKeeperOptions options_;
    AlarmEngine engine_;
    std::unique_ptr<AlarmLog> log_;
    std::unique_ptr<AlarmCommands> commands_;
    std::vector<AlarmNewsConsumer*> consumers_;
    std::map<Key, State> states_; // of the alarms on
    std::chrono::milliseconds reminder_{0};
    bool finished_ = false;
};

} // namespace dazod8o
