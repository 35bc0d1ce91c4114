// Alarms without a window: when they start and end, their settings in the
// file's key form, the alarm log's lines and the user's command.
#include "RecordingTestSupport.h"
#include "alarms/AlarmActions.h"
#include "alarms/AlarmEngine.h"
#include "alarms/AlarmSettings.h"
#include "readings/ReceiptText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

// A reading whose sensor 1 (and 2) hold these values; "-": no value.
Reading At(std::int64_t ms, const char* t1, const char* t2 = "20.0", int number = 1) {
    // The reading belongs to a moment in milliseconds with an offset of 60 minutes from UTC.
    Reading reading;
    reading.number = number;
    reading.received = {ms, 60};
    int tenths = 0;
    // A "-" leaves the sensor without a value, which the engine counts as a missing reading rather
    // than as 0.
    if (std::string(t1) != "-" && ReadTenths(t1, tenths))
        reading.tenths[0] = tenths;
    if (std::string(t2) != "-" && ReadTenths(t2, tenths))
        reading.tenths[1] = tenths;
    return reading;
}

// Puts events into one line that can be compared, in the order they were raised: "+górna granica
// T1 25.1; " is a start and "-" an end. The value is left out when the event has none. Sensors
// count from 0, so -1, used when the whole thermometer is meant, comes out as T0.
std::string Said(const std::vector<AlarmEvent>& events) {
    std::string text;
    for (const AlarmEvent& e : events) {
        text += std::string(e.start ? "+" : "-") + AlarmKindText(e.kind) + " T" +
                std::to_string(e.sensor + 1);
        if (e.value)
            text += " " + TenthsText(*e.value);
        text += "; ";
    }
    return text;
}

AlarmSettings Limits(const char* low, const char* high, int missing = 3) {
    // Only the first sensor gets limits, and an empty string leaves that side without one. The
    // hysteresis keeps its default of 5 tenths, on which the expected values of the tests below
    // depend.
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

TEST(AlarmEngine, LimitsStartAndEndWithTheHysteresis) {
    // With a high limit of 25.0 and a hysteresis of 0.5, 25.0 itself is no alarm, 25.1 starts one,
    // 24.8 keeps it and 24.5 ends it. The low side mirrors this: 4.9 starts, 5.4 keeps and 5.5
    // ends an alarm at 5.0. A missing value neither ends a limit alarm nor restarts it, so the
    // reading of 24.0 that comes after the gap ends both alarms at once, the missing one first.
    const struct {
        const char* name;
        AlarmSettings settings;
        std::vector<const char*> values; // sensor 1, one reading each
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
        // Setting limits raises nothing by itself while no alarm is on.
        ASSERT_TRUE(events.empty());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // The engine adds to the list it is given, so without this each comparison would also
            // see the events of earlier readings.
            events.clear();
            engine.Take(At(1000 * static_cast<std::int64_t>(i), c.values[i]), events);
            EXPECT_EQ(Said(events), c.said[i]) << "reading " << i;
        }
    }
}

TEST(AlarmEngine, NewLimitsEndWhatIsGoneAndJudgeTheRestFromTheNextReading) {
    AlarmEngine engine;
    std::vector<AlarmEvent> events;
    engine.Configure(Limits("", "25.0"), {0, 60}, events);
    engine.Take(At(0, "25.5"), events);
    ASSERT_EQ(Said(events), "+górna granica T1 25.5; ");

    events.clear();
    // Changing a limit does not judge the last reading again: the alarm stays on with the new
    // limit until a reading arrives. 25.5 then ends it, because 26.0 less the hysteresis of 0.5 is
    // exactly 25.5.
    engine.Configure(Limits("", "26.0"), {1000, 60}, events);
    EXPECT_EQ(Said(events), ""); // still on, now against 26.0
    // Limits are kept in tenths, so 260 is 26.0.
    EXPECT_EQ(*engine.Active().at(0).limit, 260);
    engine.Take(At(2000, "25.5"), events); // inside 26.0 by the hysteresis
    EXPECT_EQ(Said(events), "-górna granica T1 25.5; ");

    events.clear();
    engine.Take(At(3000, "27.0"), events);
    // The list is not cleared in between, so it shows the start from the reading and the end from
    // the new settings. That end comes without a reading and therefore has no value.
    engine.Configure(Limits("", ""), {4000, 60}, events); // limit removed: ends at once
    EXPECT_EQ(Said(events), "+górna granica T1 27.0; -górna granica T1; ");
    EXPECT_TRUE(engine.Active().empty());
}

TEST(AlarmEngine, ASilentThermometerIsNoticedOnlyAfterRegularReadings) {
    const struct {
        const char* name;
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
        // A limit of 99.0 is never reached by readings of 20.0, so it only turns the watch on and
        // silence is the one alarm that can come.
        AlarmSettings settings = Limits("", c.limits ? "99.0" : "");
        // With 0 the allowed silence follows from the readings: three periods of 1000 ms, so 2900
        // ms is quiet and 3100 ms is an alarm. A set time replaces that, here 10 seconds.
        settings.silenceSeconds = c.silenceSeconds;
        AlarmEngine engine;
        std::vector<AlarmEvent> events;
        engine.Configure(settings, {0, 60}, events);
        // Four readings one second apart are regular enough for the engine to learn a period of
        // 1000 ms. The last one arrives at 3000, from which checkAt is counted.
        for (int n = 0; n < 4; ++n)
            engine.Take(At(1000 * n, "20.0"), events);
        ASSERT_EQ(engine.PeriodMs(), 1000);
        engine.CheckSilence({3000 + c.checkAt, 60}, c.connected, events);
        // Silence is raised inside CheckSilence and not by a timer of the engine, so the caller
        // has to go on calling it.
        ASSERT_EQ(events.size(), c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(events[0].kind, AlarmKind::Silent);
            events.clear();
            engine.Take(At(3000 + c.checkAt + 10, "20.0"), events); // a reading ends it
            EXPECT_EQ(Said(events), "-termometr milczy T0; ");
        }
    }
    // Readings at irregular moments (clicks) are never expected to go on.
    AlarmEngine clicks;
    std::vector<AlarmEvent> events;
    clicks.Configure(Limits("", "99.0"), {0, 60}, events);
    // The gaps are 900, 4100, 300 and 14700 ms, which give no period to wait for. Even 480 seconds
    // after the last reading there is no alarm.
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
    for (int n = 0; n < 4; ++n)
        engine.Take(At(1000 * n, "20.0"), events);
    // Only 200 ms after the last reading at 3000, well inside three periods, so the alarm comes
    // from the lost port and not from waiting.
    engine.LinkLost({3200, 60}, events);
    ASSERT_EQ(Said(events), "+termometr milczy T0; ");
    EXPECT_EQ(AlarmText(events[0]), "Termometr milczy: port niedostępny (odłączony?)");
    EXPECT_EQ(events[0].time.unixMs, 3200);
    events.clear();
    // An alarm that is on is not raised again, although seven seconds have passed without a
    // reading.
    engine.CheckSilence({10000, 60}, true, events); // already said
    // The end of the alarm carries the time at which the gap ended, 60000, not the time at which
    // it began.
    engine.GapEnded({{3200, 60}, {60000, 60}, 56}, events);
    ASSERT_EQ(Said(events), "-termometr milczy T0; ");
    EXPECT_EQ(events[0].time.unixMs, 60000);
    events.clear();
    // The period of 1000 ms learned before the gap still holds, so silence is due at 60000 + 3000
    // = 63000: 62900 is early and 63100 is late enough.
    engine.CheckSilence({62900, 60}, true, events); // three periods from the port's return
    EXPECT_TRUE(events.empty());
    engine.CheckSilence({63100, 60}, true, events);
    EXPECT_EQ(Said(events), "+termometr milczy T0; ");
    EXPECT_EQ(AlarmText(events[0]), "Termometr milczy: brak pomiarów");

    // With no alarm set, a vanished port raises none.
    AlarmEngine unwatched;
    // This engine was never given settings, so it has no limit and nothing to watch.
    events.clear();
    unwatched.LinkLost({3200, 60}, events);
    unwatched.GapEnded({{3200, 60}, {60000, 60}, 56}, events);
    EXPECT_TRUE(events.empty());
}

TEST(AlarmSettings, TheKeyFormIsReadAsWrittenAndBadValuesAreNamed) {
    AlarmSettings settings;
    // Values are set in tenths and written with a point: 255 becomes "25.5" and -30 becomes
    // "-3.0".
    settings.sensors[0].high = 255;
    settings.sensors[2].low = -30;
    settings.sensors[2].high = 40;
    settings.hysteresisTenths = 10;
    settings.missingReadings = 5;
    settings.silenceSeconds = 120;
    settings.sound = false;
    settings.command = "/usr/local/bin/powiadom --sms";
    const SettingsKeys keys = SettingsToKeys(settings);
    EXPECT_EQ(keys.at("T1_max"), "25.5");
    EXPECT_EQ(keys.at("T3_min"), "-3.0");
    EXPECT_EQ(keys.count("T1_min"), 0u); // no limit: no key
    EXPECT_EQ(keys.at("dzwiek"), "0");
    AlarmSettings back;
    std::string error;
    ASSERT_TRUE(SettingsFromKeys(keys, back, error)) << error;
    // The comparison goes through the keys, so it covers what the key form can hold.
    EXPECT_EQ(SettingsToKeys(back), keys);

    // As an administrator writes it: a comma, blanks, an empty limit.
    AlarmSettings typed;
    // The comma reads like a point, so " 30,5 " is 305 tenths. An empty limit means no limit and
    // is not an error, and keys that are left out keep their defaults.
    ASSERT_TRUE(SettingsFromKeys({{"T8_max", " 30,5 "}, {"T8_min", ""}, {"milczenie", "60"}}, typed,
                                 error));
    EXPECT_EQ(*typed.sensors[7].high, 305);
    EXPECT_FALSE(typed.sensors[7].low);
    EXPECT_EQ(typed.silenceSeconds, 60);
    EXPECT_EQ(typed.hysteresisTenths, 5); // the default stays

    const struct {
        SettingsKeys keys;
        const char* error;
    } bad[] = {
        {{{"T2_max", "ciepło"}},
         "Nieprawidłowa wartość klucza T2_max w grupie [Alarmy]: \"ciepło\""},
        {{{"T2_max", "25.55"}}, "Nieprawidłowa wartość klucza T2_max w grupie [Alarmy]: \"25.55\""},
        {{{"histereza", "-1"}}, "Nieprawidłowa wartość klucza histereza w grupie [Alarmy]: \"-1\""},
        {{{"dzwiek", "tak"}}, "Nieprawidłowa wartość klucza dzwiek w grupie [Alarmy]: \"tak\""},
        {{{"T4_min", "30"}, {"T4_max", "20"}}, "T4: dolna granica musi być mniejsza od górnej."},
    };
    for (const auto& b : bad) {
        // Starts from settings that differ from the defaults, so a partly applied or reset result
        // would show. In the last case both limits read well by themselves and only their order is
        // wrong, so nothing may be stored until all checks have passed.
        AlarmSettings kept = typed;
        EXPECT_FALSE(SettingsFromKeys(b.keys, kept, error));
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(SettingsToKeys(kept), SettingsToKeys(typed)); // left as it was
    }
}

TEST(AlarmActions, TheLogHasAHeaderAndOneLinePerStartAndEnd) {
    const fs::path folder = fs::temp_directory_path() / "dazod8o-alarm-log-test";
    // The name is fixed, so lines left by a run that broke off would otherwise be added to.
    fs::remove_all(folder);
    // Sensor 0 is written as T1, 251 and 250 tenths as 25.1 and 25.0, and number 42 as 0042. The
    // time is 17:05:32 UTC, which the offset of 60 minutes turns into 18:05:32.
    AlarmEvent start{AlarmKind::High, true, 0, 251, 250, 42, {1797354332123, 60}};
    AlarmEvent end = start;
    end.start = false;
    end.value = 244;
    end.number = 43;
    {
        // The inner block closes this log before the second one opens the same file.
        AlarmLog log(folder / "alarmy.csv");
        log.Append(start);
        log.Append(end);
        log.Drain();
    }
    AlarmLog again(folder / "alarmy.csv"); // a second run appends, without a header
    again.Append(start);
    // The file is read while this log is still open, so the line has to be written out before
    // that.
    again.Drain();
    EXPECT_EQ(ReadAll(folder / "alarmy.csv"),
              std::string(kAlarmLogHeader) +
                  "2026-12-15 18:05:32.123,0042,T1,25.1,25.0,początek,górna granica\r\n"
                  "2026-12-15 18:05:32.123,0043,T1,24.4,25.0,koniec,górna granica\r\n"
                  "2026-12-15 18:05:32.123,0042,T1,25.1,25.0,początek,górna granica\r\n");
    fs::remove_all(folder);
}

TEST(AlarmActions, TheCommandGetsTheFieldsAsArgumentsAndEnvironment) {
    const AlarmEvent event{AlarmKind::Low, true, 2, -31, -30, 7, {1797354332123, 60}};
    // The quotes keep a path with a blank together as one argument and are dropped from it. The
    // event's fields come after the user's own arguments.
    EXPECT_EQ(AlarmCommandArguments("\"/opt/moje skrypty/alarm\" -v", event),
              (std::vector<std::string>{"/opt/moje skrypty/alarm", "-v", "start", "dolna granica",
                                        "T3", "-3.1", "-3.0", "0007", "2026-12-15 18:05:32.123"}));
    // A command of blanks gives no arguments, so there is no program to start.
    EXPECT_TRUE(AlarmCommandArguments("  ", event).empty());
#ifndef _WIN32
    const fs::path folder = fs::temp_directory_path() / "dazod8o-alarm-command-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path script = folder / "alarm.sh";
    // The script fills a ".part" file and renames it last, so a wait for ".out" cannot see half of
    // the output. The stream is a temporary that closes at the end of this statement, before the
    // script is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\n"
                             "echo \"$DAZOD8O_CZUJNIK $DAZOD8O_WARTOSC $DAZOD8O_ZDARZENIE\" >> "
                             "\"$0.part\"\nmv \"$0.part\" \"$0.out\"\n";
    // Without the right to execute, the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    std::string error;
    ASSERT_TRUE(StartDetached(AlarmCommandArguments(script.string() + " x", event),
                              AlarmCommandEnvironment(event), error))
        << error;
    const fs::path out = folder / "alarm.sh.out";
    // The script runs on its own, so its result is awaited for at least 5 seconds (500 times 10
    // ms) before the test gives up.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The user's own "x" comes first, then the event's fields one to a line. The last line was
    // built from the environment, so both ways of passing the event are checked.
    EXPECT_EQ(ReadAll(out), "x\nstart\ndolna granica\nT3\n-3.1\n-3.0\n0007\n2026-12-15 "
                            "18:05:32.123\nT3 -3.1 start\n");

    // One that does not exist is refused at once; one that hangs is left to hang.
    EXPECT_FALSE(StartDetached({(folder / "nie_ma").string()}, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(StartDetached({"sleep", "5"}, {}, error)) << error;
    fs::remove_all(folder);
#else
    std::string error;
    EXPECT_FALSE(StartDetached({"C:\\nie_ma\\nic.exe"}, {}, error));
    EXPECT_FALSE(error.empty());
    // Only the start is checked here, not what the command receives.
    EXPECT_TRUE(StartDetached(AlarmCommandArguments("cmd.exe /c exit", event),
                              AlarmCommandEnvironment(event), error))
        << error;
#endif
}
