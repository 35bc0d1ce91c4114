/*
 * Turns the extended page's actions into step sequences for the device session, and a read-out
 * into the texts the page shows. The session's DeviceReadout is the shared state: choices are
 * written into it first and sent afterwards, so SetRecording and SetAutomaticPeriod reach the
 * device only once SendSwitchSettings runs. Settings pass through RunSetting, which refuses
 * without a usable link and adds the read-back.
 */
#include "device/TrybSerwisowy.h"

#include "extended/DeviceValues.h"
#include "session/DeviceSession.h"

#include <cstdio>

using namespace dazod8o;

namespace {

// Maps each byte to the character with the same code, so bytes that are not valid UTF-8 still
// show; the explicit size keeps a zero byte from cutting the text.
wxString Bytes(const std::string& text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

} // namespace

void TrybSerwisowy::StartExtendedSession() {
    session_.StartExtended();
}

bool TrybSerwisowy::RunSetting(const Script& setting) {
    if (!session_.LinkUsable())
        return false;
    // What the device holds afterwards is read back from it, in the same
    // sequence, so it ends in data mode whatever boxes come meanwhile.
    session_.RunScript(WithReadBack(setting));
    // True means the sequence was handed to the session, not that the device has confirmed it.
    return true;
}

void TrybSerwisowy::Record(const std::string& details) const {
    if (audit_)
        audit_->Record(audit::kDeviceSetting, details);
}

bool TrybSerwisowy::AcceptClockSetting() {
    const DeviceReadout& held = session_.Values();
    const bool sent = RunSetting(kClockSequence);
    if (sent)
        Record("zegar: " + std::string(Bytes(held.date + " " + held.time).utf8_str()) +
               " → czas komputera");
    return sent;
}

// Records nothing itself: the two switch setters note each change when they make it.
bool TrybSerwisowy::SendSwitchSettings() {
    return RunSetting(kSwitchSequence);
}

TrybSerwisowy::PeriodOutcome TrybSerwisowy::AcceptPeriodSetting(const wxString& hours,
                                                                const wxString& minutes,
                                                                const wxString& seconds) {
    struct Field {
        const wxString& text;
        int max;
        std::uint8_t* value;
    };
    DeviceReadout& values = session_.Values();
    // A copy, because the loop below overwrites the live values and the record needs the old
    // period too.
    const DeviceReadout held = values;
    const Field fields[3] = {{hours, 23, &values.periodHours},
                             {minutes, 59, &values.periodMinutes},
                             {seconds, 59, &values.periodSeconds}};
    for (const Field& field : fields) {
        // With "7", "75" and "0", 7 is stored, 75 fails against 59 and the seconds are never
        // looked at. Limits of 23 and 59 fit the byte the number is cast to.
        const std::optional<int> value =
            ReadPeriodField(std::string(field.text.utf8_str()), field.max);
        if (!value)
            return PeriodOutcome::Wrong;
        *field.value = static_cast<std::uint8_t>(*value);
    }
    if (!RunSetting(kPeriodSequence))
        return PeriodOutcome::NoLink;
    auto period = [](const DeviceReadout& v) {
        char text[16];
        // Three bytes print as at most 255:255:255, 11 characters and the ending zero, which fit
        // in 16.
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(v.periodHours), int(v.periodMinutes),
                      int(v.periodSeconds));
        return std::string(text);
    };
    Record("okres pomiarów: " + period(held) + " → " + period(values));
    return PeriodOutcome::Sent;
}

void TrybSerwisowy::SetRecording(bool on) {
    std::uint16_t& switches = session_.Values().switches;
    // Compared before the bit changes, so setting the box to what the switches already hold leaves
    // no entry.
    if (((switches & SwitchBit(1)) != 0) != on)
        Record(std::string("zapis na kartę SD: ") +
               (on ? "wyłączony → włączony" : "włączony → wyłączony"));
    // Switches 1, 5 and 6 are 0x01, 0x10 and 0x20: turning on takes 0x38 to 0x09, while turning
    // off clears 0x01 alone and leaves the error flags.
    if (on)
        switches =
            static_cast<std::uint16_t>((switches | SwitchBit(1)) & ~(SwitchBit(5) | SwitchBit(6)));
    else
        switches = static_cast<std::uint16_t>(switches & ~SwitchBit(1));
}

void TrybSerwisowy::SetAutomaticPeriod(bool on) {
    std::uint16_t& switches = session_.Values().switches;
    if (((switches & SwitchBit(4)) != 0) != on)
        Record(std::string("pomiar automatyczny z ustawionym okresem: ") +
               (on ? "wyłączony → włączony" : "włączony → wyłączony"));
    switches = static_cast<std::uint16_t>(on ? switches | SwitchBit(4) : switches & ~SwitchBit(4));
}

bool TrybSerwisowy::MayRefresh() const {
    return session_.Engine().IsIdle();
}

TrybSerwisowy::Readout TrybSerwisowy::ShowReadout(const DeviceReadout& values) {
    Readout shown;
    shown.periodHours = wxString::Format("%02i", int(values.periodHours));
    shown.periodMinutes = wxString::Format("%02i", int(values.periodMinutes));
    shown.periodSeconds = wxString::Format("%02i", int(values.periodSeconds));
    shown.cycleStartDate = wxString::Format("%04d-%02d-%02d", int(values.cycleStartYear),
                                            int(values.cycleStartMonth), int(values.cycleStartDay));
    shown.cycleStartTime =
        wxString::Format("%02d:%02d:%02d", int(values.cycleStartHour), int(values.cycleStartMinute),
                         int(values.cycleStartSecond));
    shown.measurementNumber = wxString::Format("%i", int(values.measurementNumber));
    shown.clockTime = Bytes(values.time);
    shown.clockDate = Bytes(values.date);
    // This name is the program's own UTF-8 text, so Bytes, which makes one character of each byte,
    // would break its Polish letters.
    shown.clockWeekday = wxString::FromUTF8(values.weekday);
    shown.deviceNumber = Bytes(values.number);
    shown.version = Bytes(values.version);
    const std::uint16_t switches = values.switches;
    // Both flags can stand at once and then give two lines; the all-clear text appears only when
    // neither is set.
    if (switches & SwitchBit(5))
        shown.status += wxString::FromUTF8("błąd zapisu na kartę SD") + wxT("\n");
    if (switches & SwitchBit(6))
        shown.status += wxString::FromUTF8("błąd odczytu termometru");
    if (!(switches & (SwitchBit(5) | SwitchBit(6))))
        shown.status = wxString::FromUTF8("BRAK BŁĘDÓW");
    shown.recording = (switches & SwitchBit(1)) != 0;
    shown.automaticPeriod = (switches & SwitchBit(4)) != 0;
    return shown;
}

wxString TrybSerwisowy::ProgressText(const ScriptProgress& progress) {
    return wxString::Format(wxString::FromUTF8(progress.readsOut ? "Odczyt rejestrów: %d z %d"
                                                                 : "Zapis ustawień: %d z %d"),
                            progress.sent, progress.total);
}
