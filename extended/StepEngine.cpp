#include "extended/StepEngine.h"

#include <algorithm>

const std::vector<std::uint8_t> kOpeningSequence = {
    SendEscape, SkipReply,      QuerySwitches,    ParseSwitches,
    SendOnline, ExpectOnlineOk, CheckDeviceState, EndOfScript,
};
const std::vector<std::uint8_t> kReadoutSequence = {
    SendEscape,
    SkipReply,
    QueryPeriod,
    ParsePeriod,
    QueryCycleStartDate,
    ParseCycleStartDate,
    QueryCycleStartTime,
    ParseCycleStartTime,
    QueryMeasurementNumber,
    ParseMeasurementNumber,
    QueryClockTime,
    ParseClockTime,
    QueryClockDate,
    ParseClockDate,
    QueryDeviceNumber,
    ParseDeviceNumber,
    QueryVersion,
    ParseVersion,
    ShowReadout,
    SendOnline,
    ExpectOnlineOk,
    EndOfScript,
};
const std::vector<std::uint8_t> kClockSequence = {
    SendEscape,        SkipReply,  SendClockTime,  ExpectClockTimeOk,  SendClockDate,
    ExpectClockDateOk, SendOnline, ExpectOnlineOk, ReportClockChanged, EndOfScript,
};
const std::vector<std::uint8_t> kSwitchSequence = {
    SendEscape, SkipReply,      SendSwitches,          ExpectSwitchesOk,
    SendOnline, ExpectOnlineOk, ReportSwitchesChanged, EndOfScript,
};
const std::vector<std::uint8_t> kPeriodSequence = {
    SendEscape, SkipReply,      SendPeriod,          ExpectPeriodOk,
    SendOnline, ExpectOnlineOk, ReportPeriodChanged, EndOfScript,
};

StepKind KindOf(std::uint8_t code) {
    switch (code) {
    case SendEscape:
    case SendOnline:
    case SendSwitches:
    case QuerySwitches:
    case SendPeriod:
    case QueryPeriod:
    case QueryCycleStartDate:
    case QueryCycleStartTime:
    case QueryMeasurementNumber:
    case SendClockTime:
    case QueryClockTime:
    case SendClockDate:
    case QueryClockDate:
    case QueryDeviceNumber:
    case QueryVersion:
        return StepKind::Send;
    case SkipReply:
        return StepKind::Skip;
    case ExpectOnlineOk:
    case ExpectSwitchesOk:
    case ParseSwitches:
    case ExpectPeriodOk:
    case ParsePeriod:
    case ParseCycleStartDate:
    case ParseCycleStartTime:
    case ParseMeasurementNumber:
    case ExpectClockTimeOk:
    case ParseClockTime:
    case ExpectClockDateOk:
    case ParseClockDate:
    case ParseDeviceNumber:
    case ParseVersion:
        return StepKind::Check;
    case CheckDeviceState:
    case ShowReadout:
        return StepKind::Action;
    case ReportSwitchesChanged:
    case ReportClockChanged:
    case ReportPeriodChanged:
        return StepKind::Report;
    case EndOfScript:
        return StepKind::End;
    default:
        return StepKind::Unknown;
    }
}

namespace {

bool InScript(const std::uint8_t* step) {
    return step >= stepScript && step < stepScript + kStepScriptSize;
}

} // namespace

void LandOnEndOfScript() {
    stepScript[1] = EndOfScript;
    currentStep = &stepScript[0];
}

void AppendAfterCurrentStep(const std::vector<std::uint8_t>& codes) {
    if (!InScript(currentStep))
        return;
    const std::size_t at = static_cast<std::size_t>(currentStep - stepScript) + 1;
    const std::size_t room = at < kStepScriptSize ? kStepScriptSize - at : 0;
    std::copy_n(codes.begin(), std::min(room, codes.size()), stepScript + at);
}

void HandleExtendedReply(const char* line, StepActions& actions) {
    for (;;) {
        // A script that ran off its end stops like an unknown code.
        if (!InScript(currentStep))
            return;
        const std::uint8_t code = *currentStep;
        switch (KindOf(code)) {
        case StepKind::Send:
            actions.Send(code);
            ++currentStep;
            return;
        case StepKind::Skip:
            ++currentStep;
            break;
        case StepKind::Check:
            if (!actions.Check(code, line))
                return;
            ++currentStep;
            break;
        case StepKind::Action:
            actions.Act(code);
            ++currentStep;
            break;
        case StepKind::Report:
            actions.Report();
            LandOnEndOfScript();
            ++currentStep;
            break;
        case StepKind::End:
            actions.Finished();
            return;
        case StepKind::Unknown:
            return;
        }
    }
}

void RunScript(const std::vector<std::uint8_t>& codes, StepActions& actions) {
    const std::size_t count = std::min<std::size_t>(codes.size(), kStepScriptSize);
    std::copy_n(codes.begin(), count, stepScript);
    currentStep = &stepScript[0];
    HandleExtendedReply("", actions);
}
