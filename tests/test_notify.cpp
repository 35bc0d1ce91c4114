// Alarms told beyond the program, against real servers on 127.0.0.1: the
// e-mail and the web hook of a limit crossed, the server away and back, a
// restart with messages waiting, reminders, the test message, and what is
// refused. And the alarm keeper's log: every start has its end.
#include "MailServers.h"
#include "RecordingTestSupport.h"
#include "alarms/AlarmKeeper.h"
#include "notify/NotifyMessages.h"
#include "notify/Notifier.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/stat.h>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

// A fresh directory for one test, removed with its contents at the end of the scope. mkdtemp
// writes the unique name over the X's, so the template must be a writable array and not a literal.
struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/dazod8o-notify-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Asks the condition before the clock, so one that already holds succeeds even with ms at 0. It is
// asked about every 20 ms on the calling thread, and the steady clock keeps a change of the wall
// clock from cutting the wait short.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Temperatures are whole tenths: 91 is 9.1 °C at T1, the sensor with index 0. The 60 is the offset
// from UTC in minutes.
Reading At(std::int64_t ms, int t1Tenths, int number) {
    Reading reading;
    reading.number = number;
    reading.received = {ms, 60};
    reading.tenths[0] = t1Tenths;
    return reading;
}

// 80 means 8.0 °C and sets only T1's upper limit; a reading of 91 crosses it and one of 70 ends
// the alarm.
AlarmSettings HighLimit(int tenths) {
    AlarmSettings settings;
    settings.sensors[0].high = tenths;
    settings.sound = false;
    return settings;
}

SensorNames Names() {
    SensorNames names;
    std::string problem;
    names.Set(0, "zamrażarka", problem);
    return names;
}

// The servers, the keeper and its notifier, as a program composes them.
struct Notifying {
    // Declared first: the servers are given its path when they are built, and it is destroyed
    // last, after they are gone.
    Folder folder;
    PythonServer smtp{kSmtpServerScript, folder.path, "smtp"};
    PythonServer hook{kHookServerScript, folder.path, "hook"};
    std::unique_ptr<AlarmKeeper> keeper;
    std::unique_ptr<Notifier> notifier;
    std::mutex mutex;
    std::vector<NotifierStatus> said;

    // Usable before the servers run: one test configures the notifier while both are still down,
    // so Port must already give the number they will later listen on.
    NotifySettings Settings() const {
        NotifySettings settings;
        settings.smtp = "smtp://127.0.0.1:" + std::to_string(smtp.Port());
        settings.from = "chlodnia@apteka.pl";
        settings.to = {"jan@apteka.pl", "ewa@apteka.pl"};
        settings.webhook = "http://127.0.0.1:" + std::to_string(hook.Port()) + "/alarm";
        return settings;
    }
    // Builds the keeper and the notifier and joins them before the limits are set, so the notifier
    // is there for the first alarm. The limits are dated 1000 ms, ahead of the earliest reading
    // the tests send, at 2000 ms.
    void Start(const NotifySettings& settings, std::chrono::milliseconds reminder = {}) {
        AlarmKeeperOptions keeping;
        keeping.log = folder.path / "alarmy.csv";
        keeper = std::make_unique<AlarmKeeper>(keeping);
        NotifierOptions options;
        options.settings = settings;
        options.queue = folder.path / "powiadomienia";
        options.context = [] { return NotifyContext{"chłodnia", Names()}; };
        options.statusChanged = [this](const NotifierStatus& status) {
            // The list is filled by the notifier's callback and read by the waiting test, so both
            // sides take the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            said.push_back(status);
        };
        options.firstRetry = std::chrono::milliseconds(200);
        options.longestRetry = std::chrono::milliseconds(800);
        notifier = std::make_unique<Notifier>(options);
        keeper->Add(*notifier);
        keeper->SetReminder(reminder);
        keeper->Configure(HighLimit(80), {1000, 60});
    }
    // Empty both before the first status and when the latest one has no problem, so waiting for it
    // to clear means something only after a problem was seen.
    std::string LastProblem() {
        std::lock_guard<std::mutex> lock(mutex);
        return said.empty() ? std::string() : said.back().problem;
    }
};

} // namespace

TEST(NotifyMessages, TheSubjectSaysTheSensorTheValueAndTheLimitInPolish) {
    AlarmNews start;
    start.what = AlarmNews::What::Start;
    start.alarm.kind = AlarmKind::High;
    start.alarm.sensor = 0;
    start.alarm.value = 91;
    start.alarm.limit = 80;
    // 1800000000 seconds is 2027-01-15 08:00 UTC; the offset of 60 minutes makes it the
    // 09:00+01:00 expected in the body.
    start.time = {1800000000000, 60};
    AlarmNews end = start;
    end.what = AlarmNews::What::End;
    end.alarm.start = false;
    end.alarm.value = std::nullopt;
    end.alarm.ending = "program zamknięty";
    AlarmNews silent;
    silent.alarm.kind = AlarmKind::Silent;
    silent.alarm.sensor = -1;
    silent.alarm.linkLost = true;
    AlarmNews acknowledged = start;
    acknowledged.what = AlarmNews::What::Acknowledged;
    acknowledged.who = "Jan Kowalski";
    const struct {
        const AlarmNews& news;
        bool named;
        const char* subject;
    } cases[] = {
        {start, true, "Alarm: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C"},
        {start, false, "Alarm: T1 9,1 °C, górna granica 8,0 °C"},
        {end, true, "Koniec alarmu: zamrażarka (T1) górna granica 8,0 °C (program zamknięty)"},
        {silent, true, "Alarm: termometr termometr milczy (port niedostępny)"},
        {acknowledged, true,
         "Alarm przyjęty do wiadomości: zamrażarka (T1), górna granica (Jan Kowalski)"},
    };
    for (const auto& c : cases) {
        const NotifyText text =
            ComposeAlarmText(c.news, {"chłodnia", c.named ? Names() : SensorNames{}});
        EXPECT_EQ(text.subject, c.subject);
        EXPECT_NE(text.body.find("Urządzenie: chłodnia\n"), std::string::npos) << text.body;
    }
    const NotifyText text = ComposeAlarmText(start, {"chłodnia", Names()});
    EXPECT_NE(text.body.find("Czas: 2027-01-15T09:00:00+01:00\n"), std::string::npos) << text.body;
    // Encoded words short enough for any server, never cutting a letter.
    const std::string header = EncodedHeaderText(std::string(60, 'x') + " zażółć gęślą jaźń");
    // Walks the folded header line by line: a fold is CR, LF and a space, hence the step of 3. The
    // sixty x's with the Polish words after them are too long for one line of 75, so at least one
    // fold is needed.
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = header.find("\r\n ", at);
        EXPECT_LE((end == std::string::npos ? header.size() : end) - at, 75u) << header;
        at = end == std::string::npos ? header.size() : end + 3;
    }
    EXPECT_EQ(EncodedHeaderText("Alarm T1"), "Alarm T1");
}

// A limit crossed and the alarm's end: one e-mail to both and one POST
// each, with every field; what a mail reader shows is exact.
TEST(Notifier, EachEventIsOneMailToEveryoneAndOnePostWithItsFields) {
    Notifying n;
    ASSERT_TRUE(n.smtp.Start());
    ASSERT_TRUE(n.hook.Start());
    n.Start(n.Settings());
    // 9.1 °C crosses the limit of 8.0 and starts the alarm; 7.0 a second later ends it. Two events
    // over two channels make the four messages counted as sent below.
    n.keeper->Take(At(2000, 91, 7), 0);
    n.keeper->Take(At(3000, 70, 8), 1);
    ASSERT_TRUE(WaitFor([&] { return n.smtp.Taken().size() == 2 && n.hook.Taken().size() == 2; },
                        10000));
    n.notifier->Finish(std::chrono::milliseconds(0));
    const std::vector<std::string> mails = n.smtp.Taken();
    // rfind from position 0 can match only at the start, so this asks whether the mail begins with
    // both recipients: one mail for the two, not one each.
    EXPECT_EQ(mails[0].rfind("X-Envelope-To: jan@apteka.pl,ewa@apteka.pl\r\n", 0), 0u);
    const auto [subject, body] = DecodedMail(mails[0], n.folder.path);
    EXPECT_EQ(subject, "Alarm: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C");
    EXPECT_NE(body.find("Wartość: 9,1 °C"), std::string::npos) << body;
    EXPECT_EQ(DecodedMail(mails[1], n.folder.path).first,
              "Koniec alarmu: zamrażarka (T1) 7,0 °C, górna granica 8,0 °C");
    const std::vector<std::string> posts = n.hook.Taken();
    EXPECT_NE(posts[0].find("Content-Type: application/json"), std::string::npos);
    // Numbers in the JSON have a point, 9.1, where the mail has a comma; the time is 2000 ms after
    // the epoch, shown at +01:00.
    EXPECT_NE(posts[0].find("{\"urzadzenie\":\"chłodnia\",\"czujnik\":\"T1\",\"nazwa\":"
                            "\"zamrażarka\",\"wartosc\":9.1,\"granica\":8.0,\"rodzaj\":\"górna "
                            "granica\",\"zdarzenie\":\"poczatek\",\"czas\":\"1970-01-01T01:00:02+"
                            "01:00\"}"),
              std::string::npos)
        << posts[0];
    EXPECT_NE(posts[1].find("\"zdarzenie\":\"koniec\""), std::string::npos) << posts[1];
    EXPECT_EQ(n.notifier->Status().sent, 4u);
    EXPECT_TRUE(fs::is_empty(n.folder.path / "powiadomienia"));
}

// The servers away for a while: each failure said with the reason, nothing
// lost and nothing twice once they are back; and a program that stops with
// messages waiting sends them at its next start.
TEST(Notifier, AServerAwayAndARestartLoseNothingAndSendNothingTwice) {
    Notifying n;
    // Neither server runs yet, so the first attempts must fail; the one event waits as two
    // messages, a mail and a post.
    n.Start(n.Settings());
    n.keeper->Take(At(2000, 91, 7), 0);
    ASSERT_TRUE(WaitFor([&] { return !n.LastProblem().empty(); }, 10000));
    EXPECT_NE(n.LastProblem().find("nie można połączyć się z serwerem"), std::string::npos)
        << n.LastProblem();
    EXPECT_EQ(n.notifier->Status().waiting, 2u);
    ASSERT_TRUE(n.smtp.Start());
    ASSERT_TRUE(n.hook.Start());
    ASSERT_TRUE(WaitFor([&] { return n.smtp.Taken().size() == 1 && n.hook.Taken().size() == 1; },
                        10000));
    EXPECT_TRUE(WaitFor([&] { return n.LastProblem().empty(); }, 2000));

    // Away again, the program ends with the alarm's end waiting.
    n.smtp.Stop();
    n.hook.Stop();
    n.keeper->Take(At(3000, 70, 8), 1);
    ASSERT_TRUE(WaitFor([&] { return n.notifier->Status().waiting == 2; }, 5000));
    n.notifier->Finish(std::chrono::milliseconds(0));
    // Destroyed before another notifier opens the same queue folder, as it would be when a program
    // ends.
    n.notifier.reset();
    std::size_t waiting = 0;
    for (const auto& entry : fs::directory_iterator(n.folder.path / "powiadomienia"))
        waiting += entry.path().extension() == ".txt";
    EXPECT_EQ(waiting, 2u);

    // The next start, the servers back.
    ASSERT_TRUE(n.smtp.Start());
    ASSERT_TRUE(n.hook.Start());
    // No keeper, context or callback this time, so the sensor's name in the subject checked last
    // must come from the saved message.
    NotifierOptions options;
    options.settings = n.Settings();
    options.queue = n.folder.path / "powiadomienia";
    Notifier next(options);
    // Two of each: one taken before the servers stopped and one now, so what a server took must
    // outlast its restart.
    ASSERT_TRUE(WaitFor([&] { return n.smtp.Taken().size() == 2 && n.hook.Taken().size() == 2; },
                        10000))
        << n.smtp.Taken().size() << " mails, " << n.hook.Taken().size() << " posts; "
        << next.Status().problem;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(n.smtp.Taken().size(), 2u);
    EXPECT_EQ(n.hook.Taken().size(), 2u);
    EXPECT_EQ(DecodedMail(n.smtp.Taken()[1], n.folder.path).first,
              "Koniec alarmu: zamrażarka (T1) 7,0 °C, górna granica 8,0 °C");
}

// An alarm not acknowledged is told again each interval, and no more once
// someone acknowledged it; its end is told too.
TEST(Notifier, RemindersComeUntilSomeoneAcknowledges) {
    Notifying n;
    ASSERT_TRUE(n.smtp.Start());
    NotifySettings settings = n.Settings();
    settings.webhook.clear();
    n.Start(settings, std::chrono::milliseconds(1000));
    const ReceiptTime start = ReceiptNow();
    n.keeper->Take(At(start.unixMs, 91, 7), 0);
    // The keeper is told the time, so the test need not wait out the intervals. At 500 ms nothing
    // is due, at 1100 the first reminder, at 1500 nothing, at 2100 the second.
    n.keeper->Tick({start.unixMs + 500, 60}, true);
    n.keeper->Tick({start.unixMs + 1100, 60}, true);
    n.keeper->Tick({start.unixMs + 1500, 60}, true);
    n.keeper->Tick({start.unixMs + 2100, 60}, true);
    ASSERT_TRUE(n.keeper->Acknowledge("jan", "drzwi domknięte", {start.unixMs + 2200, 60}));
    // A second acknowledgement finds nothing left to acknowledge: it returns false and sends no
    // mail.
    EXPECT_FALSE(n.keeper->Acknowledge("ewa", "", {start.unixMs + 2300, 60}));
    n.keeper->Tick({start.unixMs + 3100, 60}, true);
    n.keeper->Tick({start.unixMs + 9000, 60}, true);
    n.keeper->Take(At(start.unixMs + 9500, 70, 8), 1);
    ASSERT_TRUE(WaitFor([&] { return n.smtp.Taken().size() == 5; }, 10000));
    // Gives an unwanted sixth mail the chance to arrive before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> subjects;
    for (const std::string& mail : n.smtp.Taken())
        subjects.push_back(DecodedMail(mail, n.folder.path).first);
    EXPECT_EQ(subjects,
              (std::vector<std::string>{
                  "Alarm: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C",
                  "Przypomnienie: alarm trwa: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C",
                  "Przypomnienie: alarm trwa: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C",
                  "Alarm przyjęty do wiadomości: zamrażarka (T1), górna granica (jan)",
                  "Koniec alarmu: zamrażarka (T1) 7,0 °C, górna granica 8,0 °C"}));
    // The log is drained before it is read, since lines may still be waiting to be written.
    // Reminders add no line: the three are the start, the acknowledgement and the end.
    n.keeper->DrainLog();
    const std::string log = ReadAll(n.folder.path / "alarmy.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log; // the header and three
    EXPECT_NE(log.find(",T1,,8.0,potwierdzenie: jan – drzwi domknięte,górna granica\r\n"),
              std::string::npos)
        << log;
}

// The test message goes at once and says what each server answered; what
// is refused is said, and nothing goes.
TEST(Notifier, TheTestMessageSaysWhatTheServerAnsweredAndRefusalsAreSaid) {
    Notifying n;
    ASSERT_TRUE(n.smtp.Start());
    ASSERT_TRUE(n.hook.Start());
    n.Start(n.Settings());
    // Makes the callback's answer a return value: sends the test message and waits up to 30
    // seconds until the callback has filled the locals.
    const auto test = [&](const NotifySettings& settings) {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::string> answers;
        bool answered = false, ok = false;
        n.notifier->SendTest(settings, [&](const std::vector<std::string>& a, bool allOk) {
            std::lock_guard<std::mutex> lock(mutex);
            answers = a;
            ok = allOk;
            answered = true;
            // Told while the mutex is held, so the waiting side cannot go on, return and destroy
            // the condition variable during the call.
            done.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The flag covers an answer that came before the wait began, and wake-ups without one.
        done.wait_for(lock, std::chrono::seconds(30), [&] { return answered; });
        return std::make_pair(ok, answers);
    };
    const auto [ok, answers] = test(n.Settings());
    EXPECT_TRUE(ok);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "e-mail: wysłano (250 OK zapisano 1)");
    EXPECT_EQ(answers[1], "HTTP: wysłano (HTTP 200: ok)");
    EXPECT_EQ(DecodedMail(n.smtp.Taken().at(0), n.folder.path).first, "Próba powiadomień Dazod8O");
    EXPECT_NE(n.hook.Taken().at(0).find("\"zdarzenie\":\"proba\""), std::string::npos);

    // A password others may read is not used; TLS required of a server
    // without it refuses to send.
    const fs::path password = n.folder.path / "haslo";
    std::ofstream(password) << "tajne\n";
    chmod(password.c_str(), 0644);
    NotifySettings refused = n.Settings();
    refused.webhook.clear();
    refused.smtp = "smtp://jan@127.0.0.1:" + std::to_string(n.smtp.Port());
    refused.smtpPasswordFile = password.string();
    auto [sent, said] = test(refused);
    EXPECT_FALSE(sent);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("mogą czytać inni użytkownicy"), std::string::npos) << said[0];
    // The password file and the user are taken out, so the missing TLS is the reason left to
    // refuse.
    refused.smtpPasswordFile.clear();
    refused.smtp = "smtp://127.0.0.1:" + std::to_string(n.smtp.Port());
    refused.smtpTlsRequired = true;
    std::tie(sent, said) = test(refused);
    EXPECT_FALSE(sent);
    EXPECT_NE(said.at(0).find("nie oferuje szyfrowania"), std::string::npos) << said[0];
    EXPECT_EQ(n.smtp.Taken().size(), 1u);
}

// Every start has its end in the log: a limit changed while it is on is a
// line of its own, a limit removed ends it, the program's end ends what is
// on, and what a killed program left open ends at the next start.
TEST(AlarmKeeper, EveryStartHasItsEndInTheLog) {
    Folder folder;
    const fs::path path = folder.path / "alarmy.csv";
    {
        AlarmKeeperOptions options;
        options.log = path;
        AlarmKeeper keeper(options);
        keeper.Configure(HighLimit(80), {1000, 60});
        keeper.Take(At(2000, 91, 1), 0);
        // 9.1 °C is above 8.5 too, so the alarm goes on and the log gets a change of limit, not an
        // end and a new start.
        keeper.Configure(HighLimit(85), {3000, 60}); // still on
        keeper.Configure(AlarmSettings{}, {4000, 60}); // gone
        keeper.Configure(HighLimit(80), {5000, 60});
        keeper.Take(At(6000, 95, 2), 1);
        keeper.Finish({7000, 60});
    }
    // A program killed with an alarm on leaves a start alone.
    std::ofstream(path, std::ios::app | std::ios::binary)
        << "1970-01-01 01:00:08.000,+01:00,0003,T1,9.9,8.0,początek,górna granica\r\n";
    {
        AlarmKeeperOptions options;
        options.log = path;
        AlarmKeeper keeper(options);
        // The last start in the file has no end, and this keeper did not see it begin: it can
        // learn of it only from the log.
        keeper.EndWhatTheLogLeftOpen({9000, 60});
        keeper.DrainLog();
    }
    std::vector<std::string> events;
    const std::string log = ReadAll(path);
    // Starts at the line end after the header, which leaves the header out. Each line end found
    // serves as the start of the next line, and the last one stops the loop.
    for (std::size_t at = log.find("\r\n"); at != std::string::npos;) {
        const std::size_t end = log.find("\r\n", at + 2);
        if (end == std::string::npos)
            break;
        const std::string line = log.substr(at + 2, end - at - 2);
        std::size_t field = 0;
        for (int i = 0; i < 6; ++i) // time, zone, number, sensor, value, limit
            field = line.find(',', field) + 1;
        // Six commas are skipped from the left and the text ends at the last comma, so the line
        // appended above gives "początek".
        events.push_back(line.substr(field, line.rfind(',') - field));
        at = end;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"początek", "zmiana granicy",
                                                "koniec (zmiana granic)", "początek",
                                                "koniec (program zamknięty)", "początek",
                                                "koniec (przerwa w pracy programu)"}))
        << log;
}
