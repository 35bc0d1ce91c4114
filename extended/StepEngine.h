// The byte-coded step engine of the extended mode: one command out per reply
// line in, checks that wait for a fitting line, actions on the GUI side.
#pragma once

#include "extended/StepEngineState.h"

#include <cstdint>
#include <vector>

namespace dazod8o {

// Scoped: several codes share their names with the page's actions.
enum class StepCode : std::uint8_t {
    SendEscape = 0,
    SkipReply = 1,
    SendOnline = 2,
    ExpectOnlineOk = 3,
    SendSwitches = 4,
    ExpectSwitchesOk = 5,
    QuerySwitches = 6,
    ParseSwitches = 7,
    CheckDeviceState = 8,
    SendPeriod = 9,
    ExpectPeriodOk = 10,
    QueryPeriod = 11,
    ParsePeriod = 12,
    ShowReadout = 13,
    QueryCycleStartDate = 14,
    ParseCycleStartDate = 15,
    QueryCycleStartTime = 16,
    ParseCycleStartTime = 17,
    QueryMeasurementNumber = 18,
    ParseMeasurementNumber = 19,
    SendClockTime = 20,
    ExpectClockTimeOk = 21,
    QueryClockTime = 22,
    ParseClockTime = 23,
    SendClockDate = 24,
    ExpectClockDateOk = 25,
    QueryClockDate = 26,
    ParseClockDate = 27,
    QueryDeviceNumber = 28,
    ParseDeviceNumber = 29,
    QueryVersion = 30,
    ParseVersion = 31,
    ReportSwitchesChanged = 32,
    ReportClockChanged = 33,
    ReportPeriodChanged = 34,
    EndOfScript = 127,
};
using Script = std::vector<StepCode>;

enum class StepKind { Send, Skip, Check, Action, Report, End, Unknown };
StepKind KindOf(StepCode code);

// What the steps do; the engine only sequences them.
class StepActions {
public:
    virtual ~StepActions() = default;
    virtual void Send(StepCode code) = 0;
    virtual bool Check(StepCode code, const char* line) = 0;
    virtual void Act(StepCode code) = 0;
    // Tells the user the setting was made (a modal message).
    virtual void Report() = 0;
    // The sequence is over.
    virtual void Finished() = 0;
};

// Runs the engine on one reply line until it waits for the next.
void HandleExtendedReply(const char* line, StepActions& actions);
// Starts a new sequence from the first entry of stepScript.
void RunScript(const Script& codes, StepActions& actions);
// Ends the running sequence so that the engine's next advance lands on
// EndOfScript, whatever a modal message did to the engine meanwhile.
void LandOnEndOfScript();
// Writes `codes` right after the current step.
void AppendAfterCurrentStep(const Script& codes);

// How far the running sequence is, in commands sent to the device: `sent`
// counts the command at the current step; `total` includes the read-out a
// pending device check will add.
struct ScriptProgress {
    int sent = 0, total = 0;
    bool readsOut = false; // the sequence reads the device (else it sets it)
    bool shown = false;    // the values read are on the page already
};
ScriptProgress CurrentScriptProgress();

// The fixed sequences.
extern const Script kOpeningSequence;
extern const Script kReadoutSequence;
extern const Script kClockSequence;
extern const Script kSwitchSequence;
extern const Script kPeriodSequence;

} // namespace dazod8o
