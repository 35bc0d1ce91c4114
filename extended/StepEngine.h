// The byte-coded step engine of the extended mode: one command out per reply
// line in, checks that wait for a fitting line, actions on the GUI side.
#pragma once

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

// How far the running sequence is, in commands sent to the device, counted
// within its part that sets the device or its part that reads it: `sent`
// counts the command at the current step; `total` includes the read-out a
// pending device check will add.
struct ScriptProgress {
    int sent = 0, total = 0;
    bool readsOut = false; // this part reads the device (else it sets it)
    bool shown = false;    // the values read are on the page already
};

constexpr int kStepScriptSize = 256;

// The script being run and the step it is at.
class StepEngine {
public:
    // Runs the engine on one reply line until it waits for the next.
    void HandleReply(const char* line, StepActions& actions);
    // Starts a new sequence from the script's first entry.
    void Run(const Script& codes, StepActions& actions);
    // Ends the running sequence so that the engine's next advance lands on
    // the script's end, whatever a modal message did to the engine meanwhile.
    void LandOnEndOfScript();
    // Writes `codes` right after the current step.
    void AppendAfterCurrentStep(const Script& codes);
    ScriptProgress Progress() const;
    // Abandons any sequence in progress.
    void Idle();
    bool IsIdle() const;
    // The code at the current step (EndOfScript before any sequence).
    StepCode Current() const;
    // The running sequence writes a setting into the device.
    bool SetsDevice() const;

private:
    bool InScript(const std::uint8_t* step) const {
        return step >= script_ && step < script_ + kStepScriptSize;
    }

    std::uint8_t script_[kStepScriptSize] = {};
    std::uint8_t* current_ = nullptr;
};

// The fixed sequences.
extern const Script kOpeningSequence;
extern const Script kReadoutSequence;
extern const Script kClockSequence;
extern const Script kSwitchSequence;
extern const Script kPeriodSequence;
// What a setting's sequence becomes: the setting as it is, then, before its
// report, every register read back in one visit that ends with "ATO", so the
// page shows what the device holds and the device is in data mode whatever
// the report's box does meanwhile.
Script WithReadBack(const Script& setting);
// Returns a device left in command mode to data mode.
extern const Script kBackToDataMode;

} // namespace dazod8o
