// Alarms without a window: when they start and end, their settings in the
// file's key form, the alarm log's lines and the user's command.
#include "RecordingTestSupport.h"
#include "ZoneForTest.h"
#include "alarms/AlarmActions.h"
#include "alarms/AlarmCommands.h"
#include "alarms/AlarmEngine.h"
#include "alarms/AlarmKeeper.h"
#include "alarms/AlarmSettings.h"
#include "readings/ReceiptText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A reading whose sensor 1 (and 2) hold these values; "-": no value.
Reading At(std::int64_t ms, const char* t1, const char* t2 = "20.0", int number = 1) {
    // The pair in `received` is the moment in milliseconds and the zone's offset in minutes: 60
    // comes out as +01:00 in the log lines further down. With both values given as "-" the reading
    // still counts as one that arrived, just without temperatures.
    Reading reading;
    reading.number = number;
    reading.received = {ms, 60};
    int tenths = 0;
    // A text that ReadTenths refuses leaves the sensor as empty as "-" does, so a typing slip in a
    // case shows up as a missing value and not as an error here.
    if (std::string(t1) != "-" && ReadTenths(t1, tenths))
        reading.tenths[0] = tenths;
    if (std::string(t2) != "-" && ReadTenths(t2, tenths))
        reading.tenths[1] = tenths;
    return reading;
}

// Puts the events in one line, in the order the engine added them: the start of a High alarm for
// sensor 0 with the value 251 becomes "+górna granica T1 25.1; ". No events give "". The order
// matters to the cases that expect an end and a start from one reading.
std::string Said(const std::vector<AlarmEvent>& events) {
    std::string text;
    for (const AlarmEvent& e : events) {
        // Sensors count from 0 and their names from 1. The silent thermometer belongs to no sensor
        // and carries -1, which is why the tests expect "T0" for it.
        text += std::string(e.start ? "+" : "-") + AlarmKindText(e.kind) + " T" +
                std::to_string(e.sensor + 1);
        if (e.value)
            text += " " + TenthsText(*e.value);
        text += "; ";
    }
    return text;
}

// Sets limits for sensor 1 alone; "" leaves that side without a limit. The rest keeps its
// defaults, among them the hysteresis of 0.5 degrees that the expected texts are worked out with.
AlarmSettings Limits(const char* low, const char* high, int missing = 3) {
    AlarmSettings settings;
    int tenths = 0;
    if (*low && ReadTenths(low, tenths))
        settings.sensors[0].low = tenths;
    if (*high && ReadTenths(high, tenths))
        settings.sensors[0].high = tenths;
    settings.missingReadings = missing;
    return settings;
}

} // namespace

// Runs each case on an engine of its own, one reading a second, and compares what was said after
// every single reading, so an alarm that comes one reading early or late fails too.
TEST(AlarmEngine, LimitsStartAndEndWithTheHysteresis) {
    // The first case, limit 25.0: 24.9 is inside, 25.1 starts the alarm, 24.8 is still above 25.0
    // - 0.5, 24.5 ends it, 25.0 is not yet over the limit, 25.1 starts it again. The lower limit
    // mirrors this: 4.9 starts and 5.0 + 0.5 = 5.5 ends. With two missing readings allowed for,
    // the second "-" raises the alarm, the third repeats nothing, and 24.0 ends the missing value
    // first and the limit after it.
    const struct {
        const char* name;
        AlarmSettings settings;
        std::vector<const char*> values; // sensor 1, one reading each
        // Must have as many entries as `values`, since both are read with the same index.
        std::vector<std::string> said;   // after each reading
    } cases[] = {
        {"above, back by the hysteresis",
         Limits("", "25.0"),
         {"24.9", "25.1", "24.8", "24.5", "25.0", "25.1"},
         {"", "+górna granica T1 25.1; ", "", "-górna granica T1 24.5; ", "",
          "+górna granica T1 25.1; "}},
        {"below, back by the hysteresis",
         Limits("5.0", ""),
         {"5.0", "4.9", "5.4", "5.5"},
         {"", "+dolna granica T1 4.9; ", "", "-dolna granica T1 5.5; "}},
        {"straight from above to below",
         Limits("5.0", "25.0"),
         {"30.0", "0.0"},
         {"+górna granica T1 30.0; ", "-górna granica T1 0.0; +dolna granica T1 0.0; "}},
        {"a missing value changes nothing, then is an alarm of its own",
         Limits("", "25.0", 2),
         {"26.0", "-", "-", "-", "24.0"},
         {"+górna granica T1 26.0; ", "", "+brak odczytu T1; ", "",
          "-brak odczytu T1 24.0; -górna granica T1 24.0; "}},
        {"no limits: nothing, whatever comes",
         Limits("", ""),
         {"99.0", "-", "-", "-", "-99.0"},
         {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmEngine engine;
        std::vector<AlarmEvent> events;
        engine.Configure(c.settings, {0, 60}, events);
        ASSERT_TRUE(events.empty());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // The engine appends to the list it is given, so without this the events of earlier
            // readings would be compared again.
            events.clear();
            engine.Take(At(1000 * static_cast<std::int64_t>(i), c.values[i]), events);
            EXPECT_EQ(Said(events), c.said[i]) << "reading " << i;
        }
    }
}

// Changes the settings while an alarm is on. A moved limit leaves the alarm running and is applied
// by the next reading; a removed one ends the alarm inside Configure itself.
TEST(AlarmEngine, NewLimitsEndWhatIsGoneAndJudgeTheRestFromTheNextReading) {
    AlarmEngine engine;
    std::vector<AlarmEvent> events;
    engine.Configure(Limits("", "25.0"), {0, 60}, events);
    engine.Take(At(0, "25.5"), events);
    ASSERT_EQ(Said(events), "+górna granica T1 25.5; ");

    events.clear();
    engine.Configure(Limits("", "26.0"), {1000, 60}, events);
    EXPECT_EQ(Said(events), ""); // still on, now against 26.0
    // The running alarm already carries the new limit, in tenths: 260 is 26.0.
    EXPECT_EQ(*engine.Active().at(0).limit, 260);
    // 26.0 less the hysteresis of 0.5 is exactly 25.5, so the same value that started the alarm
    // under the old limit now ends it.
    engine.Take(At(2000, "25.5"), events); // inside 26.0 by the hysteresis
    EXPECT_EQ(Said(events), "-górna granica T1 25.5; ");

    events.clear();
    engine.Take(At(3000, "27.0"), events);
    // The list is not cleared between Take and Configure, so the check below sees the start and
    // the end together. The end has no temperature after "T1", because no reading caused it.
    engine.Configure(Limits("", ""), {4000, 60}, events); // limit removed: ends at once
    EXPECT_EQ(Said(events), "+górna granica T1 27.0; -górna granica T1; ");
    EXPECT_TRUE(engine.Active().empty());
}

// Silence is judged by CheckSilence, which is handed the present moment and whether the link is
// up; no real time passes here.
TEST(AlarmEngine, ASilentThermometerIsNoticedOnlyAfterRegularReadings) {
    const struct {
        const char* name;
        // 0 stands for three times the measured period, which is 3000 ms with the readings below;
        // another number is the time to wait in seconds, whatever the period.
        int silenceSeconds;
        bool limits, connected;
        std::int64_t checkAt; // ms after the last reading
        bool alarm;
    } cases[] = {
        {"three periods not yet over", 0, true, true, 2900, false},
        {"three periods over", 0, true, true, 3100, true},
        {"a set time not yet over", 10, true, true, 9000, false},
        {"a set time over", 10, true, true, 10100, true},
        {"the link was ended", 0, true, false, 60000, false},
        {"no alarm set", 0, false, true, 60000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a limit there is no alarm set, and then even a minute of silence on a live link
        // says nothing.
        AlarmSettings settings = Limits("", c.limits ? "99.0" : "");
        settings.silenceSeconds = c.silenceSeconds;
        AlarmEngine engine;
        std::vector<AlarmEvent> events;
        engine.Configure(settings, {0, 60}, events);
        // Readings at 0, 1000, 2000 and 3000 ms give three equal gaps, from which the engine takes
        // its period. The last one is at 3000, hence the 3000 added to `checkAt` below.
        for (int n = 0; n < 4; ++n)
            engine.Take(At(1000 * n, "20.0"), events);
        // The case table rests on this period: 2900 and 3100 ms lie on either side of three times
        // 1000. With another period the checks below would mean nothing, so the test stops here.
        ASSERT_EQ(engine.PeriodMs(), 1000);
        engine.CheckSilence({3000 + c.checkAt, 60}, c.connected, events);
        ASSERT_EQ(events.size(), c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(events[0].kind, AlarmKind::Silent);
            events.clear();
            // The reading ends the silence by arriving; its temperature is not part of the event,
            // so Said prints no value.
            engine.Take(At(3000 + c.checkAt + 10, "20.0"), events); // a reading ends it
            EXPECT_EQ(Said(events), "-termometr milczy T0; ");
        }
    }
    // Readings at irregular moments (clicks) are never expected to go on.
    AlarmEngine clicks;
    // The gaps here are 900, 4100, 300 and 14700 ms, from which no period follows. The check comes
    // 480 s after the last reading and still raises nothing.
    std::vector<AlarmEvent> events;
    clicks.Configure(Limits("", "99.0"), {0, 60}, events);
    for (std::int64_t at : {0, 900, 5000, 5300, 20000})
        clicks.Take(At(at, "20.0"), events);
    clicks.CheckSilence({500000, 60}, true, events);
    EXPECT_TRUE(events.empty());
}

// A port that vanishes silences the thermometer at once, says why, and the
// silence after the port is back is timed from then, not from the last reading.
TEST(AlarmEngine, AVanishedPortIsASilentThermometerUntilItIsBack) {
    AlarmEngine engine;
    std::vector<AlarmEvent> events;
    engine.Configure(Limits("", "99.0"), {0, 60}, events);
    // The last reading is at 3000 ms, so the loss at 3200 comes long before three periods are
    // over: the alarm below is due to the lost port and not to the clock.
    for (int n = 0; n < 4; ++n)
        engine.Take(At(1000 * n, "20.0"), events);
    engine.LinkLost({3200, 60}, events);
    ASSERT_EQ(Said(events), "+termometr milczy T0; ");
    // The kind is the same as for a thermometer that stopped sending; the text alone tells the two
    // causes apart, as the check near the end of this test shows.
    EXPECT_EQ(AlarmText(events[0]), "Termometr milczy: port niedostępny (odłączony?)");
    EXPECT_EQ(events[0].time.unixMs, 3200);
    events.clear();
    // By now seven seconds have passed since the last reading, more than three periods. The list
    // stays empty because the silence alarm is already on, which the single event checked below
    // proves.
    engine.CheckSilence({10000, 60}, true, events); // already said
    // Takes the gap with its start and its end; the alarm's end is stamped with the moment the
    // port came back, 60000, not with the moment of the call or the loss.
    engine.GapEnded({{3200, 60}, {60000, 60}, 56}, events);
    ASSERT_EQ(Said(events), "-termometr milczy T0; ");
    EXPECT_EQ(events[0].time.unixMs, 60000);
    events.clear();
    // 62900 is 2900 ms after the port's return and 63100 is 3100 ms after it. Timed from the last
    // reading at 3000, the first check would already have raised the alarm.
    engine.CheckSilence({62900, 60}, true, events); // three periods from the port's return
    EXPECT_TRUE(events.empty());
    engine.CheckSilence({63100, 60}, true, events);
    EXPECT_EQ(Said(events), "+termometr milczy T0; ");
    EXPECT_EQ(AlarmText(events[0]), "Termometr milczy: brak pomiarów");

    // With no alarm set, a vanished port raises none.
    AlarmEngine unwatched;
    // This engine was not given any settings, so the loss and the return of the port both pass
    // without an event.
    events.clear();
    unwatched.LinkLost({3200, 60}, events);
    unwatched.GapEnded({{3200, 60}, {60000, 60}, 56}, events);
    EXPECT_TRUE(events.empty());
}

// Goes from settings to keys and back, then reads keys typed by hand, which may be looser than
// what the program writes.
TEST(AlarmSettings, TheKeyFormIsReadAsWritten) {
    AlarmSettings settings;
    // Limits are whole tenths, and sensor index 0 is key T1: 255 here is "25.5" under T1_max, and
    // -30 at index 2 is "-3.0" under T3_min.
    settings.sensors[0].high = 255;
    settings.sensors[2].low = -30;
    settings.sensors[2].high = 40;
    settings.hysteresisTenths = 10;
    settings.missingReadings = 5;
    settings.silenceSeconds = 120;
    settings.sound = false;
    settings.command = "/usr/local/bin/powiadom --sms";
    settings.polishLog = true;
    const SettingsKeys keys = SettingsToKeys(settings);
    EXPECT_EQ(keys.at("dziennik"), "csv_pl");
    EXPECT_EQ(keys.at("T1_max"), "25.5");
    EXPECT_EQ(keys.at("T3_min"), "-3.0");
    EXPECT_EQ(keys.count("T1_min"), 0u); // no limit: no key
    EXPECT_EQ(keys.at("dzwiek"), "0");
    std::vector<SettingsFault> faults;
    // Compares key forms, not the settings themselves: whatever a field loses on its way through
    // the keys would show as a different text or a missing key.
    EXPECT_EQ(SettingsToKeys(SettingsFromKeys(keys, faults)), keys);
    EXPECT_TRUE(faults.empty());

    // As an administrator writes it: a comma, blanks, an empty limit.
    const AlarmSettings typed =
        SettingsFromKeys({{"T8_max", " 30,5 "}, {"T8_min", ""}, {"milczenie", "60"}}, faults);
    // The list still holds what the round trip above put there, so this covers both readings.
    EXPECT_TRUE(faults.empty());
    // " 30,5 " is read as 305 tenths: blanks around the value are dropped and the comma counts as
    // the decimal point.
    EXPECT_EQ(*typed.sensors[7].high, 305);
    EXPECT_FALSE(typed.sensors[7].low);
    EXPECT_EQ(typed.silenceSeconds, 60);
    EXPECT_EQ(typed.hysteresisTenths, 5); // the default stays
    EXPECT_EQ(typed.commandSeconds, 60);
}

namespace {

// The settings that differ from the defaults, in the key form.
std::string Working(const AlarmSettings& settings) {
    // Compares with the key form of untouched settings, so a key the file spells out with its
    // default value does not show: "histereza=0.5" and "dzwiek=1" in the last case of the table
    // below leave no trace.
    const SettingsKeys defaults = SettingsToKeys(AlarmSettings{});
    std::string text;
    // The pairs come in the order in which SettingsKeys is walked, and the `working` texts of the
    // cases have to follow that order, not the order of the file.
    for (const auto& [key, value] : SettingsToKeys(settings)) {
        const auto it = defaults.find(key);
        // Limits have no key while they are not set, so a set limit is missing from the defaults;
        // that counts as a difference as well.
        if (it == defaults.end() || it->second != value)
            text += (text.empty() ? "" : " ") + key + "=" + value;
    }
    return text;
}

// The path in the last line must be the one handed to SettingsNotice below. A case without faults
// expects an empty notice, without this heading.
const char* const kNoticeHead = "Ustawienia alarmów: pominięto, czego nie można odczytać; "
                                "reszta działa.\nPlik: /etc/dazod8o.conf\n";

} // namespace

// The campaign's files: every key that reads works, each that does not is
// named in the one notice, and the file's faults of form too; values are
// taken as written.
TEST(AlarmSettings, AFileIsReadKeyByKeyAndWhatDoesNotReadIsNamed) {
    // These two texts are shared by several cases; the wording is part of what is tested, since
    // the user reads it as it stands.
    const std::string limit = "wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5";
    const std::string order = "dolna granica musi być mniejsza od górnej";
    // A bad value costs its own key and no other: "8.0 °C" is refused while "9,5" beside it works
    // as 9.5. A lower limit of 9.0 with an upper one of 8.0 drops both, as neither can be told to
    // be the wrong one, and names both. A time-out of 0 lies outside 1 to 86400, so the default
    // stays. A repeated key takes its last value; a repeated group is joined to the first. Line
    // numbers count from 1 through the whole file, other groups included.
    const struct {
        const char* file;
        const char* working;
        std::string notice; // after the heading; "" when none
    } cases[] = {
        {"[Alarmy]\nT1_max=8.0\ndzwiek=tak\n", "T1_max=8.0",
         "dzwiek = „tak”: wpisz 1 (włączony) lub 0 (wyłączony)"},
        {"[Alarmy]\nT1_max=8.0\nmilczenie=10 min\n", "T1_max=8.0",
         "milczenie = „10 min”: wpisz liczbę sekund od 0"},
        {"[Alarmy]\nT1_max=8.0 °C\nT2_max=9,5\n", "T2_max=9.5", "T1_max = „8.0 °C”: " + limit},
        {"[Alarmy]\nT1_max=8.0\nhistereza=-5\n", "T1_max=8.0",
         "histereza = „-5”: wpisz liczbę nieujemną, np. 0.5"},
        {"[Alarmy]\nT1_max=NaN\nT1_min=2.0\n", "T1_min=2.0", "T1_max = „NaN”: " + limit},
        {"[Alarmy]\nT1_min=9.0\nT1_max=8.0\nT2_max=9.0\n", "T2_max=9.0",
         "T1_min = „9.0”: " + order + "\nT1_max = „8.0”: " + order},
        {"[Alarmy]\nT1_max=8.0\nczas_polecenia=0\ndzwiek=0\n", "T1_max=8.0 dzwiek=0",
         "czas_polecenia = „0”: wpisz liczbę sekund od 1 do 86400"},
        {"[Alarmy]\nT1_max=8.0\nczas_polecenia=5\nT9_max=3\n", "T1_max=8.0 czas_polecenia=5",
         "T9_max = „3”: nieznany klucz"},
        {"[Alarmy]\r\nT1_max=8.0\r\n[MQTT]\r\nadres=mqtt://x\r\n[Alarmy]\r\nT2_max=9.0\r\n=5\r\n"
         "T3_max\r\n",
         "T1_max=8.0 T2_max=9.0",
         "wiersz 5: grupa [Alarmy] po raz drugi – jej klucze odczytano razem z pierwszą\n"
         "wiersz 7: „=5” – brak nazwy klucza; wiersz pominięty\n"
         "wiersz 8: „T3_max” – to ani grupa [nazwa], ani klucz=wartość; wiersz pominięty"},
        {"[Alarmy]\nT1_max=8.0\nT1_max=7.5\n", "T1_max=7.5",
         "wiersz 3: klucz T1_max po raz drugi w grupie [Alarmy] – obowiązuje ostatni"},
        // Literal: no quotes taken away, nothing expanded, no escapes.
        {"[Alarmy]\npolecenie=\"/path with blanks/x\" arg $HOME $(LANG) C:\\dir\\x \\n\n",
         "polecenie=\"/path with blanks/x\" arg $HOME $(LANG) C:\\dir\\x \\n", ""},
        // A quoted command as earlier versions wrote it.
        {"[Alarmy]\npolecenie=\"\\\"/opt/moje skrypty/x\\\" -v C:\\\\x\"\n",
         "polecenie=\"/opt/moje skrypty/x\" -v C:\\x", ""},
        {"\xEF\xBB\xBF# przygotował "
         "administrator\n[Alarmy]\nT1_max=8.0\nT1_min=2,0\nhistereza=0.5\n"
         "brak_odczytu=3\nmilczenie=600\ndzwiek=1\npolecenie=/usr/local/bin/powiadom --sms\n",
         "T1_max=8.0 T1_min=2.0 milczenie=600 polecenie=/usr/local/bin/powiadom --sms", ""},
    };
    for (const auto& c : cases) {
        // Kept in a variable because two things are asked of it: the values, whose faults go to
        // `faults`, and Problems(), the faults of form with their line numbers. SettingsNotice
        // joins the two.
        const KeyFile file(c.file);
        std::vector<SettingsFault> faults;
        const AlarmSettings settings = SettingsFromFile(file, faults);
        EXPECT_EQ(Working(settings), c.working) << c.file;
        EXPECT_EQ(SettingsNotice(faults, file.Problems(), "/etc/dazod8o.conf"),
                  c.notice.empty() ? std::string() : kNoticeHead + c.notice)
            << c.file;
    }

    // The quoted form the README shows runs the program with blanks in its
    // path, with its own argument first.
    std::vector<SettingsFault> faults;
    const AlarmSettings quoted = SettingsFromFile(
        KeyFile("[Alarmy]\npolecenie=\"/path with blanks/x\" arg $HOME\n"), faults);
    // An empty event is enough here: the alarm's fields follow the command's own words, and those
    // alone are compared. "$HOME" stays as typed, since no shell reads the line.
    const std::vector<std::string> words = AlarmCommandArguments(quoted.command, AlarmEvent{});
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[0], "/path with blanks/x");
    EXPECT_EQ(words[1], "arg");
    EXPECT_EQ(words[2], "$HOME");
}

// What the dialog writes back: the keys the user left as they were stay as
// the administrator wrote them, and so does every other line.
TEST(AlarmSettings, WritingBackKeepsTheKeysThatDidNotReadAndEveryOtherLine) {
    // Holds a value that does not read, a switch that does not read, an unknown key and a foreign
    // group, so there is something to lose in each place.
    const std::string file = "# przygotował administrator\n[Alarmy]\nT1_max=8.0 °C\n"
                             "dzwiek=tak\nT2_max=9.0\npolecenie=\"/a b/x\" $HOME\n"
                             "T9_max=1\n\n[MQTT]\nadres=mqtt://x\n";
    std::vector<SettingsFault> faults;
    AlarmSettings settings = SettingsFromFile(KeyFile(file), faults);
    // The faults are T1_max, dzwiek and T9_max. The command with quotes and "$HOME" reads well and
    // is not among them.
    ASSERT_EQ(faults.size(), 3u);
    settings.sensors[1].high = 100;
    settings.silenceSeconds = 60;
    // The third argument lists keys to leave as they stand in the text, although `settings` holds
    // no limit for T1_max and just the default for the sound. T2_max is replaced where it was,
    // T9_max stays without being listed, and the keys the file lacked go after the group's last
    // line, before the blank line and [MQTT].
    EXPECT_EQ(WriteSettingsInto(file, settings, {"T1_max", "dzwiek"}),
              "# przygotował administrator\n[Alarmy]\nT1_max=8.0 °C\ndzwiek=tak\nT2_max=10.0\n"
              "polecenie=\"/a b/x\" $HOME\nT9_max=1\nhistereza=0.5\nbrak_odczytu=3\n"
              "milczenie=60\nczas_polecenia=60\ndziennik=csv\n\n[MQTT]\nadres=mqtt://x\n");
    // Fields the user set are written; a limit switched off goes.
    settings.sensors[0].high = 80;
    // Clears both limits of the second sensor. Its line then has to vanish from the file: the text
    // below expects "dzwiek=0" to be followed directly by "polecenie=".
    settings.sensors[1] = {};
    settings.sound = false;
    // Without a list of keys to keep, the settings win: the unreadable T1_max becomes 8.0 and
    // "tak" becomes 0.
    const std::string set = WriteSettingsInto(file, settings);
    EXPECT_NE(set.find("[Alarmy]\nT1_max=8.0\ndzwiek=0\npolecenie="), std::string::npos) << set;
    EXPECT_EQ(set.find("T2_max"), std::string::npos) << set;
    // A file with no group gets one at its end.
    EXPECT_EQ(WriteSettingsInto("[MQTT]\nadres=mqtt://x", AlarmSettings{}),
              "[MQTT]\nadres=mqtt://x\n\n[Alarmy]\nhistereza=0.5\nbrak_odczytu=3\nmilczenie=0\n"
              "dzwiek=1\npolecenie=\nczas_polecenia=60\ndziennik=csv\n");
}

// Writes one log in three turns: a new file, a second run on the same file, and a run that asks
// for the other form.
TEST(AlarmActions, TheLogHasAHeaderAndOneLinePerStartAndEnd) {
    const fs::path folder = fs::temp_directory_path() / "dazod8o-alarm-log-test";
    // Removes what an earlier run may have left, as an old log would be continued. The folder is
    // not made again here: AlarmLog has to do it.
    fs::remove_all(folder);
    // The fields are kind, start or end, sensor, value, limit, reading number and time. They come
    // out as "T1", 25.1, 25.0, 0042 and, with the offset of 60 minutes, 2026-12-15
    // 18:05:32.123,+01:00.
    AlarmEvent start{AlarmKind::High, true, 0, 251, 250, 42, {1797354332123, 60}};
    AlarmEvent end = start;
    end.start = false;
    end.value = 244;
    end.number = 43;
    {
        // The inner block closes the first log before the second one opens the same file, as when
        // the program is started again.
        AlarmLog log(folder / "alarmy.csv");
        log.Append(start);
        log.Append(end);
        log.Drain();
    }
    AlarmLog again(folder / "alarmy.csv"); // a second run appends, without a header
    again.Append(start);
    // The file is read while `again` is still open, so its line must have reached the disk by the
    // time Drain returns.
    again.Drain();
    const std::string plainLog =
        std::string(kAlarmLogHeader) +
        "2026-12-15 18:05:32.123,+01:00,0042,T1,25.1,25.0,początek,górna granica\r\n"
        "2026-12-15 18:05:32.123,+01:00,0043,T1,24.4,25.0,koniec,górna granica\r\n"
        "2026-12-15 18:05:32.123,+01:00,0042,T1,25.1,25.0,początek,górna granica\r\n";
    EXPECT_EQ(ReadAll(folder / "alarmy.csv"), plainLog);

    // The Polish form chosen: the plain log is kept aside whole and a new one
    // begins, never a file of both forms.
    {
        AlarmLog polish(folder / "alarmy.csv");
        // The second argument asks for the Polish form: semicolons, decimal commas, times without
        // milliseconds and a byte order mark in front, which the text expected below spells out.
        polish.Append(end, true);
        polish.Drain();
    }
    EXPECT_EQ(ReadAll(folder / "alarmy.csv"),
              "\xEF\xBB\xBF"
              "czas;strefa;numer;czujnik;wartość;granica;zdarzenie;rodzaj\r\n"
              "2026-12-15 18:05:32;+01:00;0043;T1;24,4;25,0;koniec;górna granica\r\n");
    // The old log gets a name beginning with "alarmy-do-"; the rest of the name is not checked.
    // Counting matters as well as comparing, because with no such file the loop would pass without
    // having compared anything.
    int keptAside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("alarmy-do-", 0) == 0) {
            ++keptAside;
            EXPECT_EQ(ReadAll(entry.path()), plainLog) << name;
        }
    }
    EXPECT_EQ(keptAside, 1);
    fs::remove_all(folder);
}

// Each line's time with its zone's offset, two offsets in one log (the
// autumn's hour going back), plain and Polish. A log begun by an earlier
// version, without "strefa", is continued in its own fields, even the end of
// what it left open; its lines read back to the same times in this
// machine's zone.
TEST(AlarmActions, EachLineSaysItsZoneAndALogBegunWithoutOneIsContinuedWithout) {
    // In UTC the start is 00:30:00.125, the end 01:10 and `now` 02:00. On the clock the end reads
    // twenty minutes before the start, so neither order nor length can be had from the local time
    // alone.
    ReceiptTime startTime, endTime, now;
    ASSERT_TRUE(ReadReceiptIsoText("2027-10-31T02:30:00.125+02:00", startTime));
    ASSERT_TRUE(ReadReceiptIsoText("2027-10-31T02:10:00.000+01:00", endTime));
    ASSERT_TRUE(ReadReceiptIsoText("2027-10-31T03:00:00.000+01:00", now));
    const AlarmEvent start{AlarmKind::High, true, 0, 251, 250, 42, startTime};
    AlarmEvent end = start;
    end.start = false;
    end.value = 244;
    end.number = 43;
    end.time = endTime;
    // `times` is what the lines read back to, in file order. The Polish form drops the
    // milliseconds, so .125 returns there as .000. The old logs begin with an open alarm of T2,
    // which is why they get one line more than the new ones: its end at `now`, with no number and
    // no value.
    const struct {
        const char* name;
        bool polish;
        std::string before, after; // the log
        std::vector<std::string> times;
    } cases[] = {
        {"new, plain",
         false,
         "",
         "czas,strefa,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n"
         "2027-10-31 02:30:00.125,+02:00,0042,T1,25.1,25.0,początek,górna granica\r\n"
         "2027-10-31 02:10:00.000,+01:00,0043,T1,24.4,25.0,koniec,górna granica\r\n",
         {"2027-10-31T02:30:00.125+02:00", "2027-10-31T02:10:00.000+01:00"}},
        {"new, Polish",
         true,
         "",
         "\xEF\xBB\xBF"
         "czas;strefa;numer;czujnik;wartość;granica;zdarzenie;rodzaj\r\n"
         "2027-10-31 02:30:00;+02:00;0042;T1;25,1;25,0;początek;górna granica\r\n"
         "2027-10-31 02:10:00;+01:00;0043;T1;24,4;25,0;koniec;górna granica\r\n",
         {"2027-10-31T02:30:00.000+02:00", "2027-10-31T02:10:00.000+01:00"}},
        {"old, plain",
         false,
         "czas,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n"
         "2027-10-31 02:20:00.000,0041,T2,9.0,8.0,początek,górna granica\r\n",
         "czas,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n"
         "2027-10-31 02:20:00.000,0041,T2,9.0,8.0,początek,górna granica\r\n"
         "2027-10-31 02:30:00.125,0042,T1,25.1,25.0,początek,górna granica\r\n"
         "2027-10-31 02:10:00.000,0043,T1,24.4,25.0,koniec,górna granica\r\n"
         "2027-10-31 03:00:00.000,,T2,,8.0,koniec (przerwa w pracy programu),górna granica\r\n",
         {"2027-10-31T02:20:00.000+02:00", "2027-10-31T02:30:00.125+02:00",
          "2027-10-31T02:10:00.000+01:00", "2027-10-31T03:00:00.000+01:00"}},
        {"old, Polish",
         true,
         "\xEF\xBB\xBF"
         "czas;numer;czujnik;wartość;granica;zdarzenie;rodzaj\r\n"
         "2027-10-31 02:20:00;0041;T2;9,0;8,0;początek;górna granica\r\n",
         "\xEF\xBB\xBF"
         "czas;numer;czujnik;wartość;granica;zdarzenie;rodzaj\r\n"
         "2027-10-31 02:20:00;0041;T2;9,0;8,0;początek;górna granica\r\n"
         "2027-10-31 02:30:00;0042;T1;25,1;25,0;początek;górna granica\r\n"
         "2027-10-31 02:10:00;0043;T1;24,4;25,0;koniec;górna granica\r\n"
         "2027-10-31 03:00:00;;T2;;8,0;koniec (przerwa w pracy programu);górna granica\r\n",
         {"2027-10-31T02:20:00.000+02:00", "2027-10-31T02:30:00.000+02:00",
          "2027-10-31T02:10:00.000+01:00", "2027-10-31T03:00:00.000+01:00"}},
    };
    // The process number in the name keeps two runs at the same time out of each other's files.
    const fs::path folder =
        fs::temp_directory_path() / ("dazod8o-alarm-zone-" + std::to_string(CurrentProcessId()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / "alarmy.csv";
        // An empty `before` means no file at all, so the log starts with its header. Binary mode
        // keeps each "\r\n" as written; text mode on Windows would add another "\r".
        if (!c.before.empty())
            std::ofstream(path, std::ios::binary) << c.before;
        {
            // Closed before the keeper below opens the same path, so that the keeper finds the log
            // as a finished run leaves it.
            AlarmLog log(path);
            log.Append(start, c.polish);
            log.Append(end, c.polish);
            log.Drain();
        }
        {
            AlarmKeeperOptions options;
            options.log = path;
            AlarmKeeper keeper(options);
            // The keeper is given a path and a moment but not the form. The Polish case expects
            // its line with semicolons and a decimal comma, so the form has to come from the log
            // itself. In the new logs the start has its end already and nothing is added.
            keeper.EndWhatTheLogLeftOpen(now);
            keeper.DrainLog();
        }
        const std::string text = ReadAll(path);
        EXPECT_EQ(text, c.after);
#ifndef _WIN32
        // Lines without "strefa" can be turned into moments just by the zone of the machine, so
        // the reading back is repeated for each of these zone names.
        for (const char* zone : WarsawZones()) {
            SCOPED_TRACE(zone);
            ZoneForTest inZone(zone);
            std::vector<std::string> times;
            AlarmLogEntry entry;
            // Starts empty for each zone and then holds the moment of the line before. On this
            // night the hour from 02:00 to 03:00 comes twice, and in an old log the order of the
            // lines settles which one is meant: 02:30 after 02:20 is still +02:00, but 02:10 after
            // 02:30 goes back on the clock and so belongs to the second pass, +01:00.
            std::optional<std::int64_t> previous;
            for (std::string_view line : CsvLines(text)) {
                // Skips what is not an entry, such as the header.
                if (!ReadAlarmLogLine(line, AlarmLogSeparator(text), entry))
                    continue;
                ReceiptTime time;
                EXPECT_TRUE(AlarmLogEntryTime(entry, previous, time)) << line;
                previous = time.unixMs;
                times.push_back(ReceiptIsoText(time));
            }
            EXPECT_EQ(times, c.times);
        }
#endif
    }
    fs::remove_all(folder);
}

// Checks the words a command is started with and the line a note about it leaves in the log,
// without starting anything.
TEST(AlarmActions, TheCommandGetsTheFieldsAsArgumentsAndEnvironment) {
    const AlarmEvent event{AlarmKind::Low, true, 2, -31, -30, 7, {1797354332123, 60}};
    // The quotes hold the path with a blank together and are then dropped. After the command's own
    // words come, in this order: event, kind, sensor, value, limit, number and time; -31 tenths
    // arrive as "-3.1". The zone is not among them.
    EXPECT_EQ(
        AlarmCommandArguments("\"/opt/moje skrypty/alarm\" -v", event),
        (std::vector<std::string>{"/opt/moje skrypty/alarm", "-v", "początek", "dolna granica",
                                  "T3", "-3.1", "-3.0", "0007", "2026-12-15 18:05:32.123"}));
    // A command of blanks gives no words at all, not even the alarm's fields; otherwise the first
    // field would be taken for the program's name.
    EXPECT_TRUE(AlarmCommandArguments("  ", event).empty());
    // The note stands in the column of "początek" and "koniec". This one has commas of its own and
    // is therefore put in quotes, which keeps the number of columns.
    EXPECT_EQ(AlarmNoteLine(event, "polecenie nie uruchomione: a, b"),
              "2026-12-15 18:05:32.123,+01:00,0007,T3,-3.1,-3.0,\"polecenie nie uruchomione: a, "
              "b\",dolna granica\r\n");
}

#ifndef _WIN32
namespace {

// A folder of its own for each test, with a blank in its name.
struct CommandFolder {
    // The process number keeps parallel runs apart. The blank means that a script from this folder
    // has to be quoted in a command, so the quoting is exercised by the tests that run one.
    explicit CommandFolder(const char* name)
        : path(fs::temp_directory_path() /
               ("dazod8o " + std::string(name) + " " + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The tests declare the folder first, so it is destroyed last, after the logs that write into
    // it, and also when an ASSERT leaves the test early.
    ~CommandFolder() { fs::remove_all(path); }
    fs::path Script(const char* name, const std::string& body) const {
        const fs::path script = path / name;
        // The stream is a temporary and closes at the end of this statement. Linux refuses to run
        // a file that is still open for writing, so it must be closed before the script is
        // started.
        std::ofstream(script) << "#!/bin/sh\n" << body;
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    fs::path path;
};

// The processes whose command line holds `marker` (zombies have none).
std::vector<long> ProcessesWith(const std::string& marker) {
    std::vector<long> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc whose names are all digits; the rest describes the
        // system.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line = ReadAll(entry.path() / "cmdline");
        // The kernel separates the arguments with zero bytes. As blanks they let a marker match
        // across several arguments.
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(marker) != std::string::npos)
            found.push_back(std::stol(name));
    }
    return found;
}

// A process's state and group, from /proc/<pid>/stat.
bool StateOf(const fs::path& folder, char& state, long& group) {
    const std::string stat = ReadAll(folder / "stat");
    // The line begins with the process number and the program's name in parentheses, and that name
    // may itself hold blanks or a ")". The last ")" is the sure end of it. Text without one gives
    // false, which lets AliveInGroup try entries that are not processes.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return false;
    // After the name come state, parent and group: "812 (hang.sh) S 800 812" gives 'S' and 812.
    // The parent is read just to get past it.
    std::istringstream fields(stat.substr(end + 1));
    long parent = 0;
    return static_cast<bool>(fields >> state >> parent >> group);
}

long GroupOf(long pid) {
    char state = 0;
    long group = 0;
    // 0 stands for a process that has ended or is a zombie. One may well end between being listed
    // and being looked at, so callers have to skip 0.
    return StateOf("/proc/" + std::to_string(pid), state, group) && state != 'Z' ? group : 0;
}

// How many processes of the group are alive (not zombies, which only wait
// for whoever adopted them to reap them).
int AliveInGroup(long group) {
    int alive = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        char state = 0;
        long processGroup = 0;
        // Adds 1 or 0. StateOf comes first, as the group and the state mean something only when it
        // succeeded.
        alive +=
            StateOf(entry.path(), state, processGroup) && processGroup == group && state != 'Z';
    }
    return alive;
}

AlarmEvent EventOf(AlarmKind kind, int number) {
    // Odd numbers are starts and even ones ends, so a row of numbers gives an alarm that comes and
    // goes. Value 25.0 and limit 24.0 are the same for every kind.
    return {kind, number % 2 == 1, 0, 250, 240, number, ReceiptNow()};
}

} // namespace

// The README's quoted form runs the program whose path has blanks, with its
// arguments as written ($HOME too), then the alarm's fields.
TEST(AlarmCommands, TheQuotedFormRunsAPathWithBlanksWithItsArgumentsLiterally) {
    CommandFolder folder("quoted command");
    // The script writes beside itself, since $0 is its own path: the arguments one to a line, then
    // three variables from the environment. The result gets its final name last, so "x.out" is
    // complete if it exists. The echo to standard output is there for the output log.
    const fs::path script = folder.Script(
        "x", "printf '%s\\n' \"$@\" > \"$0.part\"\necho \"$DAZOD8O_CZUJNIK $DAZOD8O_ZDARZENIE "
             "$DAZOD8O_STREFA\" "
             ">> \"$0.part\"\necho 'na wyjściu'\nmv \"$0.part\" \"$0.out\"\n");
    std::vector<SettingsFault> faults;
    const AlarmSettings settings = SettingsFromFile(
        KeyFile("[Alarmy]\npolecenie=\"" + script.string() + "\" arg $HOME\n"), faults);
    ASSERT_TRUE(faults.empty());
    // An empty answer means that the command could be started.
    EXPECT_EQ(CommandProblem(settings.command), "");
    AlarmCommandOptions options;
    options.outputLog = folder.path / "alarmy-polecenie.log";
    {
        AlarmCommands commands(options);
        commands.Run({AlarmKind::Low, true, 2, -31, -30, 7, {1797354332123, 60}}, settings.command,
                     std::chrono::seconds(5), false);
        // Leaving the block ends commands that still run, so the script has to be waited for here
        // or it could be cut off halfway.
        ASSERT_TRUE(commands.WaitIdle(std::chrono::seconds(5)));
    }
    // "$HOME" arrives as five characters. The zone's offset stands in the last line alone: a
    // command gets it from the environment, not as an argument.
    EXPECT_EQ(ReadAll(folder.path / "x.out"),
              "arg\n$HOME\npoczątek\ndolna granica\nT3\n-3.1\n-3.0\n"
              "0007\n2026-12-15 18:05:32.123\nT3 początek +01:00\n");
    const std::string log = ReadAll(options.outputLog);
    // The log puts a mark ending in "] " before the command's own output.
    EXPECT_NE(log.find("] na wyjściu\n"), std::string::npos) << log;
    EXPECT_NE(log.find("zakończone, kod 0"), std::string::npos) << log;
}

// Alarms every 0.1 s of two kinds, with a command that hangs and ignores
// SIGTERM: at most one of each kind at a time, each ended after its time-out
// and the grace, the next ones waiting (the oldest skipped past three), and
// none left once the commands are ended.
TEST(AlarmCommands, AHangingCommandRunsOncePerKindAndIsEndedAfterItsTimeOut) {
    CommandFolder folder("hanging command");
    // The shell ignores SIGTERM, and the sleep it starts in the background inherits that. Just
    // SIGKILL to the whole group gets rid of both, so a kill aimed at the shell alone would leave
    // the sleep behind.
    const fs::path script =
        folder.Script("hang.sh", "trap '' TERM\nsleep 1000 &\nwhile :; do sleep 0.2; done\n");
    const fs::path alarmLogPath = folder.path / "alarmy.csv";
    AlarmLog alarmLog(alarmLogPath);
    AlarmCommandOptions options;
    options.outputLog = folder.path / "alarmy-polecenie.log";
    // The time between SIGTERM and SIGKILL after a time-out; `closingGrace` is the same for
    // commands ended because the program closes. Short values keep the test short.
    options.grace = std::chrono::milliseconds(300);
    options.closingGrace = std::chrono::milliseconds(300);
    options.waitingPerKind = 3;
    options.alarmLog = &alarmLog;
    // Filled from /proc, while `groups` is filled from what AlarmCommands itself says is running.
    // A command leads its own group, so its process number is the group's number too.
    std::set<long> seen; // the commands' process groups
    std::set<long> groups;
    const std::string command = "\"" + script.string() + "\"";
    {
        AlarmCommands commands(options);
        const auto start = Clock::now();
        int number = 0;
        // A command lasts about 1 s of time-out and 0.3 s of grace. Within 3.5 s a kind can thus
        // have commands starting near 0, 1.3 and 2.6 s, the last of which is still running when
        // the block ends.
        while (Clock::now() - start < std::chrono::milliseconds(3500)) {
            // Thirty alarms of each kind, about a tenth of a second apart, take some 3 s. That is
            // far more than can run, so the queues overflow and the oldest waiting ones are
            // skipped.
            if (number < 30) {
                commands.Run(EventOf(AlarmKind::High, ++number), command, std::chrono::seconds(1),
                             false);
                commands.Run(EventOf(AlarmKind::Silent, number), command, std::chrono::seconds(1),
                             false);
            }
            // Two looks at 50 ms make up the tenth of a second between alarms.
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // Each command is a process group of its own (the shell's
                // forks show its command line too until they exec).
                std::set<long> high, silent;
                for (long pid : ProcessesWith(script.string())) {
                    // The alarm's kind is one of the command's arguments, so the command line
                    // tells which kind a process belongs to.
                    const std::string line = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
                    const long group = GroupOf(pid);
                    // The process ended after it was listed.
                    if (group <= 0)
                        continue;
                    if (line.find("górna granica") != std::string::npos)
                        high.insert(group);
                    if (line.find("termometr milczy") != std::string::npos)
                        silent.insert(group);
                    seen.insert(group);
                }
                EXPECT_LE(high.size(), 1u);
                EXPECT_LE(silent.size(), 1u);
                for (long pid : commands.Running())
                    groups.insert(pid);
            }
        }
        // Two kinds of alarm are raised, with one command each at most.
        EXPECT_LE(commands.Running().size(), 2u);
    } // the program ends: the ones running are ended
    EXPECT_TRUE(ProcessesWith(script.string()).empty());
    // The background sleep does not have the script's path in its command line, so the search
    // above would miss it. Looking through the groups finds it.
    for (long group : groups)
        EXPECT_EQ(AliveInGroup(group), 0) << "group " << group << " left";
    // Two kinds with at least two commands one after another. With fewer, the limit of one at a
    // time would have been kept simply because the first command blocked the rest.
    EXPECT_GE(seen.size(), 4u); // one after another, each ended
    // Comes after the block, so that notes written while the commands were being ended are in the
    // file too.
    alarmLog.Drain();
    const std::string log = ReadAll(alarmLogPath);
    EXPECT_NE(log.find(",polecenie przerwane po 1 s,górna granica\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(",polecenie przerwane po 1 s,termometr milczy\r\n"), std::string::npos);
    EXPECT_NE(log.find(",polecenie pominięte: czekało już 3 poleceń tego rodzaju alarmu,górna "
                       "granica\r\n"),
              std::string::npos);
    // The command's log tells the whole course: the time-out with SIGTERM, the SIGKILL after the
    // grace, the end of the program, and the alarms that had to wait for the command before them.
    const std::string output = ReadAll(options.outputLog);
    EXPECT_NE(output.find("przekroczony czas 1 s: SIGTERM"), std::string::npos);
    EXPECT_NE(output.find("SIGKILL po 0.3 s"), std::string::npos);
    EXPECT_NE(output.find("program kończy pracę: SIGTERM"), std::string::npos);
    EXPECT_NE(output.find("na poprzednie polecenie tego rodzaju alarmu)"), std::string::npos);
}

// A command that floods its output: a run's share is kept, then its pipe is
// closed (it ends on SIGPIPE); the log becomes .1 at its limit, both bounded.
TEST(AlarmCommands, AFloodingCommandsLogIsBounded) {
    CommandFolder folder("flooding command");
    // exec puts `yes` in place of the shell, so the process that writes is the command itself and
    // the broken pipe hits it directly. The script's path is in the repeated text and thereby in
    // the command line, where ProcessesWith looks for it.
    const fs::path script = folder.Script("flood.sh", "exec yes \"$0 zalewa wyjście\"\n");
    AlarmCommandOptions options;
    options.outputLog = folder.path / "alarmy-polecenie.log";
    {
        AlarmCommands commands(options);
        for (int number = 1; number <= 12; ++number)
            commands.Run(EventOf(AlarmKind::High, number), "\"" + script.string() + "\"",
                         std::chrono::seconds(60), false);
        // The time-out is 60 s and the wait 20 s: if the commands ran until their time-out, this
        // would fail.
        ASSERT_TRUE(commands.WaitIdle(std::chrono::seconds(20)));
    }
    EXPECT_TRUE(ProcessesWith(script.string()).empty());
    fs::path older = options.outputLog;
    older += ".1";
    // Shows that the log did reach its limit. Without it the sizes below could be within bounds
    // merely because little was written.
    ASSERT_TRUE(fs::exists(older));
    EXPECT_LE(fs::file_size(options.outputLog), options.outputLogLimit);
    EXPECT_LE(fs::file_size(older), options.outputLogLimit);
    const std::string log = ReadAll(options.outputLog);
    EXPECT_NE(log.find("dalsze wyjście pominięte (ponad 256 KiB): polecenie nie może już pisać"),
              std::string::npos);
    // Each ended on SIGPIPE at once, not at its time-out.
    EXPECT_NE(log.find("zakończone sygnałem 13"), std::string::npos);
    EXPECT_EQ(log.find("przekroczony czas"), std::string::npos);
}

// A command that cannot start says so: in the notice (through `trouble`),
// the alarm log and the command's log; before any alarm, CommandProblem.
TEST(AlarmCommands, ACommandThatCannotStartIsNamedInTheNoticeAndTheAlarmLog) {
    CommandFolder folder("missing command");
    const fs::path notExecutable = folder.path / "nie wykonywalny";
    // Written without folder.Script on purpose, so the file exists but has no right to be run.
    // That must be told apart from a file that is not there.
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    AlarmLog alarmLog(folder.path / "alarmy.csv");
    std::mutex mutex;
    std::vector<std::string> troubles;
    AlarmCommandOptions options;
    options.outputLog = folder.path / "alarmy-polecenie.log";
    options.alarmLog = &alarmLog;
    // The call may come from a thread of AlarmCommands, hence the lock. The list is compared after
    // the block, when `commands` is gone and no more calls can come.
    options.trouble = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        troubles.push_back(text);
    };
    // Covers a full path that does not exist, a bare name not found on the search path, a file
    // that may not be run, and a bare name that is found.
    EXPECT_EQ(CommandProblem("/nie/ma/programu --sms"), "nie ma takiego programu");
    EXPECT_EQ(CommandProblem("nie_ma_takiego_programu_dazod8o"), "nie ma takiego programu");
    EXPECT_EQ(CommandProblem("\"" + notExecutable.string() + "\""),
              "brak prawa do uruchomienia (plik nie jest wykonywalny?)");
    EXPECT_EQ(CommandProblem("sh -c true"), "");
    const AlarmEvent event{AlarmKind::High, true, 0, 251, 250, 42, {1797354332123, 60}};
    {
        AlarmCommands commands(options);
        // Both alarms are of the same kind, so the second command waits its turn and the two
        // notices come in this order. A command that fails to start must free the place for the
        // next one.
        commands.Run(event, "/nie/ma/programu --sms", std::chrono::seconds(5), false);
        commands.Run(event, "\"" + notExecutable.string() + "\"", std::chrono::seconds(5), false);
        ASSERT_TRUE(commands.WaitIdle(std::chrono::seconds(5)));
    }
    alarmLog.Drain();
    EXPECT_EQ(troubles, (std::vector<std::string>{
                            "Polecenie alarmu nie zostało uruchomione: /nie/ma/programu – nie ma "
                            "takiego programu.",
                            "Polecenie alarmu nie zostało uruchomione: " + notExecutable.string() +
                                " – brak prawa do uruchomienia (plik nie jest wykonywalny?)."}));
    const std::string log = ReadAll(folder.path / "alarmy.csv");
    // The note takes the event's column while the other columns come from the alarm. It has no
    // comma in it, so it stands without quotes.
    EXPECT_NE(
        log.find("2026-12-15 18:05:32.123,+01:00,0042,T1,25.1,25.0,polecenie nie uruchomione: "
                 "/nie/ma/programu – nie ma takiego programu,górna granica\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(",polecenie nie uruchomione: " + notExecutable.string() +
                       " – brak prawa do uruchomienia (plik nie jest wykonywalny?),górna granica"),
              std::string::npos)
        << log;
    // The command's log keeps the line with its arguments; the notice and the alarm log name the
    // program alone.
    EXPECT_NE(ReadAll(options.outputLog).find("nie uruchomiono: /nie/ma/programu --sms"),
              std::string::npos);
}
#else
TEST(AlarmCommands, ACommandRunsAndOneThatCannotStartIsNamed) {
    const fs::path folder = fs::temp_directory_path() / "dazod8o-alarm-command-test";
    fs::remove_all(folder);
    AlarmLog alarmLog(folder / "alarmy.csv");
    std::vector<std::string> troubles;
    std::mutex mutex;
    AlarmCommandOptions options;
    options.outputLog = folder / "alarmy-polecenie.log";
    options.alarmLog = &alarmLog;
    options.trouble = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        troubles.push_back(text);
    };
    const AlarmEvent event{AlarmKind::High, true, 0, 251, 250, 42, {1797354332123, 60}};
    {
        AlarmCommands commands(options);
        // The three commands are given to alarms of three different kinds, so none has to wait for
        // another and the hanging one holds up nothing.
        commands.Run(event, "C:\\nie_ma\\nic.exe", std::chrono::seconds(5), false);
        commands.Run({AlarmKind::Low, true, 0, 251, 250, 42, {1797354332123, 60}},
                     "cmd.exe /c echo na wyjściu", std::chrono::seconds(5), false);
        // One that hangs (a loop of the shell's own, which Wine runs as
        // Windows does) is ended after its time-out.
        commands.Run({AlarmKind::Silent, true, -1, {}, {}, {}, {1797354332123, 60}},
                     "cmd.exe /c for /L %i in (0,0,1) do @rem", std::chrono::seconds(1), false);
        // Long enough for the time-out of 1 s and for slow starts of the shell.
        ASSERT_TRUE(commands.WaitIdle(std::chrono::seconds(20)));
    }
    alarmLog.Drain();
    // Just the command that could not start is told to the user. The one ended after its time-out
    // is noted in the alarm log, as checked below, and raises no notice.
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0],
              "Polecenie alarmu nie zostało uruchomione: C:\\nie_ma\\nic.exe – nie ma takiego "
              "programu.");
    const std::string log = ReadAll(folder / "alarmy.csv");
    EXPECT_NE(log.find("polecenie nie uruchomione: C:\\nie_ma\\nic.exe"), std::string::npos) << log;
    EXPECT_NE(log.find("polecenie przerwane po 1 s"), std::string::npos) << log;
    // What the shell printed is looked for without the mark before it or the line's end.
    EXPECT_NE(ReadAll(options.outputLog).find("na wyjściu"), std::string::npos);
    fs::remove_all(folder);
}
#endif
