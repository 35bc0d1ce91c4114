/*
 * Feeds readings, link changes and ticks to the alarm engine and passes on what starts or ends: to
 * the alarm log, the user's command and the registered consumers, in that order, through Handle.
 * Beside the engine it keeps a state for each alarm going on, with its acknowledgement and next
 * reminder, keyed by kind and sensor. EndWhatTheLogLeftOpen takes any start without an end in the
 * log for a leftover, so it belongs before this run's first alarm. Finish ends what is still on
 * and drains the log.
 */
#include "alarms/AlarmKeeper.h"

#include "store/CsvFile.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

// Finish gives this as the reason and Handle recognises it by its text to start no commands, so
// both must use the same constant.
const char* const kProgramClosed = "program zamknięty";

// Enough of a log's end for any alarm a program could have left open.
constexpr std::streamoff kLogTailBytes = 1024 * 1024;

std::optional<AlarmKind> KindNamed(const std::string& text) {
    for (AlarmKind kind : {AlarmKind::High, AlarmKind::Low, AlarmKind::NoValue, AlarmKind::Silent})
        if (text == AlarmKindText(kind))
            return kind;
    return std::nullopt;
}

// Opening at the end makes tellg give the size. Of a log of 1500000 bytes, reading begins at
// 451424; a smaller one is read whole. The text is cut to what was really read, and a file that
// cannot be opened gives an empty text.
std::string Tail(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - kLogTailBytes);
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // When no line break is found, npos + 1 wraps to 0 and nothing is erased.
    if (from > 0) // the first line may be cut
        text.erase(0, std::min(text.size(), text.find('\n') + 1));
    return text;
}

} // namespace

KeptAlarmSettings ReadAlarmSettingsOf(const KeyFile& file, const std::string& path) {
    KeptAlarmSettings kept;
    // SettingsFromFile fills `faults`, which the notice is then made from, so it must come first.
    kept.settings = SettingsFromFile(file, kept.faults);
    kept.notice = SettingsNotice(kept.faults, file.Problems(), path);
    // An empty command has no problem to report, so the arguments are split only for one that has
    // text. The notice names just the first argument, the program, which is why a default event
    // will do here.
    if (const std::string problem = CommandProblem(kept.settings.command); !problem.empty())
        kept.notice += (kept.notice.empty() ? "" : "\n") +
                       std::string("Polecenie alarmu nie da się uruchomić: ") +
                       AlarmCommandArguments(kept.settings.command, AlarmEvent{}).front() + " – " +
                       problem + ".";
    return kept;
}

std::string AlarmNewsText(const AlarmNews& news) {
    switch (news.what) {
    case AlarmNews::What::Start:
    case AlarmNews::What::End:
        return AlarmLogEventText(news.alarm);
    case AlarmNews::What::LimitChanged:
        return "zmiana granicy";
    case AlarmNews::What::Reminder:
        return "przypomnienie";
    case AlarmNews::What::Acknowledged:
        return "potwierdzenie";
    case AlarmNews::What::Test:
        return "próba";
    }
    return {};
}

// The commands hold a plain pointer to the log, so the log is made first. With no log path that
// pointer is null, and `if (log_)` guards this class's own writing.
AlarmKeeper::AlarmKeeper(AlarmKeeperOptions options) : options_(std::move(options)) {
    if (!options_.log.empty())
        log_ = std::make_unique<AlarmLog>(options_.log);
    AlarmCommandOptions commands;
    commands.outputLog = options_.commandLog;
    commands.alarmLog = log_.get();
    commands.trouble = options_.trouble;
    commands_ = std::make_unique<AlarmCommands>(std::move(commands));
}

// Waits until the commands still running are ended. Alarms going on get no end in the log here;
// that takes an earlier Finish.
AlarmKeeper::~AlarmKeeper() {
    commands_.reset(); // before the log its notes go to
}

// Only the address is kept: a consumer has to be removed before it is destroyed. One added twice
// hears everything twice, and a single Remove takes out both entries.
void AlarmKeeper::Add(AlarmNewsConsumer& consumer) {
    consumers_.push_back(&consumer);
}

void AlarmKeeper::Remove(AlarmNewsConsumer& consumer) {
    consumers_.erase(std::remove(consumers_.begin(), consumers_.end(), &consumer),
                     consumers_.end());
}

// Called in the order of adding, on the caller's thread. Heard must not call Add or Remove, which
// would change the vector under this loop.
void AlarmKeeper::Tell(const AlarmNews& news) {
    for (AlarmNewsConsumer* consumer : consumers_)
        consumer->Heard(news);
}

void AlarmKeeper::Handle(const std::vector<AlarmEvent>& events) {
    const AlarmSettings& settings = engine_.Settings();
    for (const AlarmEvent& event : events) {
        if (log_)
            log_->Append(event, settings.polishLog);
        // Started by a thread of its own: whatever it does costs the
        // measuring nothing. Not for the program's own end, which ends the
        // commands too.
        if (event.ending != kProgramClosed)
            commands_->Run(event, settings.command, std::chrono::seconds(settings.commandSeconds),
                           settings.polishLog);
        // The engine has at most one alarm on for a kind and sensor, so the pair identifies it;
        // the silent thermometer has sensor -1. The state is updated before Tell, so a consumer
        // that asks Unacknowledged from Heard gets a count that includes this event.
        const Key key{event.kind, event.sensor};
        // A fresh state each time: an alarm that ended and starts again has to be acknowledged
        // again.
        if (event.start)
            states_[key] = State{false, event.time.unixMs + reminder_.count()};
        else
            states_.erase(key);
        AlarmNews news;
        news.what = event.start ? AlarmNews::What::Start : AlarmNews::What::End;
        news.alarm = event;
        news.time = event.time;
        Tell(news);
    }
}

void AlarmKeeper::Configure(const AlarmSettings& settings, const ReceiptTime& now) {
    // Taken before the engine puts the new limits into its alarms; afterwards the old ones could
    // not be compared.
    const std::vector<AlarmEvent> before = engine_.Active();
    std::vector<AlarmEvent> events;
    engine_.Configure(settings, now, events);
    Handle(events);
    // Still on by another limit: said, and judged by it from the next reading.
    for (const AlarmEvent& alarm : engine_.Active()) {
        const auto was = std::find_if(before.begin(), before.end(), [&](const AlarmEvent& old) {
            return old.kind == alarm.kind && old.sensor == alarm.sensor;
        });
        // Alarms without a limit, such as a missing value, compare empty with empty and are passed
        // over. If T3's upper limit goes from 250 to 260 while its alarm is on, the two differ and
        // the change is told.
        if (was == before.end() || was->limit == alarm.limit)
            continue;
        AlarmEvent changed = alarm;
        // The note is about the change, not a reading, so it carries the present time and neither
        // number nor value.
        changed.time = now;
        changed.number.reset();
        changed.value.reset();
        if (log_)
            log_->AppendNote(changed, "zmiana granicy", settings.polishLog);
        AlarmNews news;
        news.what = AlarmNews::What::LimitChanged;
        news.alarm = changed;
        news.time = now;
        Tell(news);
    }
}

void AlarmKeeper::Take(const Reading& reading, std::int64_t) {
    std::vector<AlarmEvent> events;
    engine_.Take(reading, events);
    Handle(events);
}

void AlarmKeeper::LinkLost(const ReceiptTime& from) {
    std::vector<AlarmEvent> events;
    engine_.LinkLost(from, events);
    Handle(events);
}

void AlarmKeeper::GapEnded(const LinkGap& gap) {
    std::vector<AlarmEvent> events;
    engine_.GapEnded(gap, events);
    Handle(events);
}

void AlarmKeeper::Tick(const ReceiptTime& now, bool connected) {
    std::vector<AlarmEvent> events;
    engine_.CheckSilence(now, connected, events);
    Handle(events);
    // Checked after the silence, so that without reminders the silence is still watched.
    if (reminder_.count() <= 0)
        return;
    // With reminders 60000 ms apart, one due at 100000 and given by a tick at 100500 is next due
    // at 160000, not 160500.
    for (const AlarmEvent& alarm : engine_.Active()) {
        State& state = states_[{alarm.kind, alarm.sensor}];
        if (state.acknowledged || now.unixMs < state.nextReminderMs)
            continue;
        // Due again one interval on, not one interval after a late tick.
        state.nextReminderMs = std::max(state.nextReminderMs + reminder_.count(), now.unixMs);
        AlarmNews news;
        news.what = AlarmNews::What::Reminder;
        news.alarm = alarm;
        news.time = now;
        Tell(news);
    }
}

// Acknowledges every alarm going on that was not acknowledged yet; false means there was none. The
// alarms stay on in the engine, but Tick gives no more reminders of them until they end and start
// anew.
bool AlarmKeeper::Acknowledge(const std::string& who, const std::string& comment,
                              const ReceiptTime& now) {
    bool any = false;
    for (const AlarmEvent& alarm : engine_.Active()) {
        State& state = states_[{alarm.kind, alarm.sensor}];
        if (state.acknowledged)
            continue;
        state.acknowledged = true;
        any = true;
        AlarmEvent acknowledged = alarm;
        acknowledged.time = now;
        acknowledged.number.reset();
        acknowledged.value.reset();
        if (log_)
            log_->AppendNote(acknowledged,
                             "potwierdzenie: " + who + (comment.empty() ? "" : " – " + comment),
                             engine_.Settings().polishLog);
        AlarmNews news;
        news.what = AlarmNews::What::Acknowledged;
        news.alarm = acknowledged;
        news.who = who;
        news.comment = comment;
        news.time = now;
        Tell(news);
    }
    return any;
}

int AlarmKeeper::Unacknowledged() const {
    int waiting = 0;
    for (const AlarmEvent& alarm : engine_.Active()) {
        // Looked up with find, since operator[] would insert and this method is const. An alarm
        // without a state counts as unacknowledged.
        const auto state = states_.find({alarm.kind, alarm.sensor});
        waiting += state == states_.end() || !state->second.acknowledged;
    }
    return waiting;
}

void AlarmKeeper::EndWhatTheLogLeftOpen(const ReceiptTime& now) {
    if (!log_)
        return;
    const std::string text = Tail(log_->Path());
    // The ends are appended in the form the log already has, told by its separator, whatever the
    // present settings say.
    const char separator = AlarmLogSeparator(text);
    const bool polish = separator == ';';
    // What remains after replaying the lines in order is open: a start puts its sensor and kind
    // in, an end takes them out, and a repeated start replaces the earlier one.
    std::map<std::pair<std::string, std::string>, AlarmLogEntry> open;
    AlarmLogEntry entry;
    for (std::string_view line : CsvLines(text)) {
        if (!ReadAlarmLogLine(line, separator, entry))
            continue; // the header, or not a line of the log
        const std::pair<std::string, std::string> key{entry.sensor, entry.kind};
        // The key was copied out above, so the entry can be moved from. Lines with another event,
        // such as a note of a changed limit, neither open nor close an alarm.
        if (entry.event == "początek")
            open[key] = std::move(entry);
        else if (entry.event.rfind("koniec", 0) == 0)
            open.erase(key);
    }
    for (const auto& [key, f] : open) {
        const std::optional<AlarmKind> kind = KindNamed(f.kind);
        if (!kind)
            continue;
        AlarmEvent end;
        end.kind = *kind;
        end.start = false;
        // "T3" becomes sensor 2; text other than T1 to T8 leaves the default -1, which is right
        // for the silent thermometer.
        if (f.sensor.size() == 2 && f.sensor[0] == 'T' && f.sensor[1] >= '1' && f.sensor[1] <= '8')
            end.sensor = f.sensor[1] - '1';
        int limit = 0;
        if (ReadTenths(f.limit, limit))
            end.limit = limit;
        end.time = now;
        end.ending = "przerwa w pracy programu";
        // Goes to the log alone: no command is run and no consumer told, as these alarms were
        // never on in this engine.
        log_->Append(end, polish);
    }
}

// A second call does nothing. The ends pass through Handle before the log is drained, so they are
// among what is drained.
void AlarmKeeper::Finish(const ReceiptTime& now) {
    if (finished_)
        return;
    finished_ = true;
    std::vector<AlarmEvent> events;
    engine_.EndAll(now, kProgramClosed, events);
    Handle(events);
    DrainLog();
}

void AlarmKeeper::DrainLog() {
    if (log_)
        log_->Drain();
}

} // namespace dazod8o
