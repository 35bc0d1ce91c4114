/*
 * Runs an exchange with the device as a script of one-byte step codes. Run copies the script into
 * a fixed buffer and takes the first step; from then on each reply line goes to HandleReply, which
 * moves current_ forward until a command has been sent, a check refuses the line or the script
 * ends. StepActions does the work of the steps and may extend the script meanwhile through
 * AppendAfterCurrentStep. Progress and SetsDevice get their answers by scanning the same buffer.
 */
#include "extended/StepEngine.h"

#include <algorithm>

namespace dazod8o {

// EndOfScript stands right after the device check, where a read-out written in by
// AppendAfterCurrentStep replaces it with its own steps and end.
const Script kOpeningSequence = {
    StepCode::SendEscape,       StepCode::SkipReply,   StepCode::QuerySwitches,
    StepCode::ParseSwitches,    StepCode::SendOnline,  StepCode::ExpectOnlineOk,
    StepCode::CheckDeviceState, StepCode::EndOfScript,
};
const Script kReadoutSequence = {
    StepCode::SendEscape,
    StepCode::SkipReply,
    StepCode::QueryPeriod,
    StepCode::ParsePeriod,
    StepCode::QueryCycleStartDate,
    StepCode::ParseCycleStartDate,
    StepCode::QueryCycleStartTime,
    StepCode::ParseCycleStartTime,
    StepCode::QueryMeasurementNumber,
    StepCode::ParseMeasurementNumber,
    StepCode::QueryClockTime,
    StepCode::ParseClockTime,
    StepCode::QueryClockDate,
    StepCode::ParseClockDate,
    StepCode::QueryDeviceNumber,
    StepCode::ParseDeviceNumber,
    StepCode::QueryVersion,
    StepCode::ParseVersion,
    StepCode::ShowReadout,
    StepCode::SendOnline,
    StepCode::ExpectOnlineOk,
    StepCode::EndOfScript,
};
const Script kClockSequence = {
    StepCode::SendEscape,        StepCode::SkipReply,      StepCode::SendClockTime,
    StepCode::ExpectClockTimeOk, StepCode::SendClockDate,  StepCode::ExpectClockDateOk,
    StepCode::SendOnline,        StepCode::ExpectOnlineOk, StepCode::ReportClockChanged,
    StepCode::EndOfScript,
};
const Script kSwitchSequence = {
    StepCode::SendEscape,
    StepCode::SkipReply,
    StepCode::SendSwitches,
    StepCode::ExpectSwitchesOk,
    StepCode::SendOnline,
    StepCode::ExpectOnlineOk,
    StepCode::ReportSwitchesChanged,
    StepCode::EndOfScript,
};
const Script kPeriodSequence = {
    StepCode::SendEscape,          StepCode::SkipReply,   StepCode::SendPeriod,
    StepCode::ExpectPeriodOk,      StepCode::SendOnline,  StepCode::ExpectOnlineOk,
    StepCode::ReportPeriodChanged, StepCode::EndOfScript,
};

const Script kBackToDataMode = {
    StepCode::SendOnline,
    StepCode::ExpectOnlineOk,
    StepCode::EndOfScript,
};

namespace {

// Every register in one visit: the opening's and the read-out's queries.
const Script kReadBackSteps = {
    StepCode::SendEscape,
    StepCode::SkipReply,
    StepCode::QuerySwitches,
    StepCode::ParseSwitches,
    StepCode::QueryPeriod,
    StepCode::ParsePeriod,
    StepCode::QueryCycleStartDate,
    StepCode::ParseCycleStartDate,
    StepCode::QueryCycleStartTime,
    StepCode::ParseCycleStartTime,
    StepCode::QueryMeasurementNumber,
    StepCode::ParseMeasurementNumber,
    StepCode::QueryClockTime,
    StepCode::ParseClockTime,
    StepCode::QueryClockDate,
    StepCode::ParseClockDate,
    StepCode::QueryDeviceNumber,
    StepCode::ParseDeviceNumber,
    StepCode::QueryVersion,
    StepCode::ParseVersion,
    StepCode::ShowReadout,
    StepCode::SendOnline,
    StepCode::ExpectOnlineOk,
};

bool Sets(StepCode code) {
    return code == StepCode::SendSwitches || code == StepCode::SendPeriod ||
           code == StepCode::SendClockTime || code == StepCode::SendClockDate;
}

// One such code marks a whole visit as reading, so the other queries need no entry here: the
// read-back has QuerySwitches and the read-out QueryPeriod.
bool Reads(StepCode code) {
    return code == StepCode::QuerySwitches || code == StepCode::QueryPeriod ||
           code == StepCode::CheckDeviceState;
}

} // namespace

// The read-back brings its own escape because the setting has already gone back online.
// kPeriodSequence grows from 8 steps to 31, within the buffer's 256; a script without a report
// step comes back unchanged.
Script WithReadBack(const Script& setting) {
    Script script;
    for (StepCode code : setting) {
        if (KindOf(code) == StepKind::Report) {
            script.insert(script.end(), kReadBackSteps.begin(), kReadBackSteps.end());
        }
        script.push_back(code);
    }
    return script;
}

StepKind KindOf(StepCode code) {
    switch (code) {
    case StepCode::SendEscape:
    case StepCode::SendOnline:
    case StepCode::SendSwitches:
    case StepCode::QuerySwitches:
    case StepCode::SendPeriod:
    case StepCode::QueryPeriod:
    case StepCode::QueryCycleStartDate:
    case StepCode::QueryCycleStartTime:
    case StepCode::QueryMeasurementNumber:
    case StepCode::SendClockTime:
    case StepCode::QueryClockTime:
    case StepCode::SendClockDate:
    case StepCode::QueryClockDate:
    case StepCode::QueryDeviceNumber:
    case StepCode::QueryVersion:
        return StepKind::Send;
    case StepCode::SkipReply:
        return StepKind::Skip;
    case StepCode::ExpectOnlineOk:
    case StepCode::ExpectSwitchesOk:
    case StepCode::ParseSwitches:
    case StepCode::ExpectPeriodOk:
    case StepCode::ParsePeriod:
    case StepCode::ParseCycleStartDate:
    case StepCode::ParseCycleStartTime:
    case StepCode::ParseMeasurementNumber:
    case StepCode::ExpectClockTimeOk:
    case StepCode::ParseClockTime:
    case StepCode::ExpectClockDateOk:
    case StepCode::ParseClockDate:
    case StepCode::ParseDeviceNumber:
    case StepCode::ParseVersion:
        return StepKind::Check;
    case StepCode::CheckDeviceState:
    case StepCode::ShowReadout:
        return StepKind::Action;
    case StepCode::ReportSwitchesChanged:
    case StepCode::ReportClockChanged:
    case StepCode::ReportPeriodChanged:
        return StepKind::Report;
    case StepCode::EndOfScript:
        return StepKind::End;
    // A byte with no enumerator, such as 35, ends here, and HandleReply then stops without calling
    // Finished.
    default:
        return StepKind::Unknown;
    }
}

// Leaves current_ one slot before the end code because HandleReply still advances it after the
// report.
void StepEngine::LandOnEndOfScript() {
    script_[1] = static_cast<std::uint8_t>(StepCode::EndOfScript);
    current_ = &script_[0];
}

ScriptProgress StepEngine::Progress() const {
    ScriptProgress progress;
    if (!InScript(current_))
        return progress;
    // The script in visits, each from its escape: the visits that set the
    // device are counted apart from the ones that read it, and the current
    // one's part is what the progress is of.
    struct Visit {
        const std::uint8_t* from;
        const std::uint8_t* to;
        bool reads;
    };
    std::vector<Visit> visits;
    const std::uint8_t* end = script_;
    // Stops at the end code, since bytes of an earlier, longer script may lie behind it.
    for (; InScript(end); ++end) {
        const auto code = static_cast<StepCode>(*end);
        const StepKind kind = KindOf(code);
        if (kind == StepKind::End || kind == StepKind::Unknown)
            break;
        if (code == StepCode::SendEscape || visits.empty())
            visits.push_back({end, end, false});
        visits.back().to = end + 1;
        visits.back().reads = visits.back().reads || Reads(code);
        // A visit that sets the device sets it, whatever it reads besides.
        if (Sets(code))
            visits.back().reads = false;
    }
    if (visits.empty())
        return progress;
    std::size_t at = 0;
    while (at + 1 < visits.size() && visits[at + 1].from <= current_)
        ++at;
    // Neighbouring visits of the same kind count as one part: the opening and the read-out added
    // to it make 3 + 10 = 13 commands, while a period setting has 3 and its read-back a separate
    // 11.
    std::size_t first = at, last = at;
    while (first > 0 && visits[first - 1].reads == visits[at].reads)
        --first;
    while (last + 1 < visits.size() && visits[last + 1].reads == visits[at].reads)
        ++last;
    progress.readsOut = visits[at].reads;
    bool checkAhead = false;
    for (const std::uint8_t* step = visits[first].from; step < visits[last].to; ++step) {
        const auto code = static_cast<StepCode>(*step);
        if (KindOf(code) == StepKind::Send) {
            ++progress.total;
            // After a send current_ is already on the next step, so while the opening waits in
            // ParseSwitches two of its commands count as sent.
            progress.sent += step <= current_;
        }
        progress.shown = progress.shown || (code == StepCode::ShowReadout && step < current_);
        checkAhead = checkAhead || (code == StepCode::CheckDeviceState && step >= current_);
    }
    // The read-out is written in once the check has passed.
    if (checkAhead)
        for (StepCode code : kReadoutSequence)
            progress.total += KindOf(code) == StepKind::Send;
    return progress;
}

void StepEngine::AppendAfterCurrentStep(const Script& codes) {
    if (!InScript(current_))
        return;
    // The codes overwrite what follows rather than push it back. In the opening the check is in
    // slot 6, so the 22 read-out codes fill slots 7 to 28; codes beyond the buffer's end are
    // dropped.
    const std::size_t at = static_cast<std::size_t>(current_ - script_) + 1;
    const std::size_t room = at < kStepScriptSize ? kStepScriptSize - at : 0;
    const std::size_t count = std::min(room, codes.size());
    for (std::size_t i = 0; i < count; ++i)
        script_[at + i] = static_cast<std::uint8_t>(codes[i]);
}

// Takes the steps one line allows: with kPeriodSequence, Run sends the escape, the next line
// passes SkipReply and lets SendPeriod out, and ExpectPeriodOk then holds until a line fits.
void StepEngine::HandleReply(const char* line, StepActions& actions) {
    for (;;) {
        // A script that ran off its end stops like an unknown code.
        if (!InScript(current_))
            return;
        const auto code = static_cast<StepCode>(*current_);
        switch (KindOf(code)) {
        case StepKind::Send:
            actions.Send(code);
            ++current_;
            return;
        case StepKind::Skip:
            ++current_;
            break;
        case StepKind::Check:
            // A line that does not fit leaves current_ here, so the next line is tried against the
            // same check.
            if (!actions.Check(code, line))
                return;
            ++current_;
            break;
        case StepKind::Action:
            // current_ moves only after Act, so steps appended by the action land directly behind
            // it.
            actions.Act(code);
            ++current_;
            break;
        case StepKind::Report:
            actions.Report();
            // While the modal report was open the engine may have been restarted or idled, so the
            // position is set anew instead of relying on current_.
            LandOnEndOfScript();
            ++current_;
            break;
        case StepKind::End:
            // current_ stays on the end code, so IsIdle holds, and one more line would call
            // Finished again.
            actions.Finished();
            return;
        case StepKind::Unknown:
            return;
        }
    }
}

void StepEngine::Run(const Script& codes, StepActions& actions) {
    const std::size_t count = std::min<std::size_t>(codes.size(), kStepScriptSize);
    for (std::size_t i = 0; i < count; ++i)
        script_[i] = static_cast<std::uint8_t>(codes[i]);
    current_ = &script_[0];
    HandleReply("", actions);
}

// Slot 0 is overwritten as well as current_ reset, so Progress and SetsDevice, which scan from the
// start, find nothing either. Finished is not called.
void StepEngine::Idle() {
    script_[0] = static_cast<std::uint8_t>(StepCode::EndOfScript);
    current_ = &script_[0];
}

// False before the first Run or Idle, when current_ is null, although Current() gives EndOfScript
// then.
bool StepEngine::IsIdle() const {
    return current_ != nullptr && *current_ == static_cast<std::uint8_t>(StepCode::EndOfScript);
}

// Looks at the whole script, not at what is left, so it stays true through the read-back until the
// report step has landed on the end.
bool StepEngine::SetsDevice() const {
    for (const std::uint8_t* step = script_; InScript(step); ++step) {
        const auto code = static_cast<StepCode>(*step);
        if (KindOf(code) == StepKind::End || KindOf(code) == StepKind::Unknown)
            return false;
        if (Sets(code))
            return true;
    }
    return false;
}

StepCode StepEngine::Current() const {
    return InScript(current_) ? static_cast<StepCode>(*current_) : StepCode::EndOfScript;
}

} // namespace dazod8o
