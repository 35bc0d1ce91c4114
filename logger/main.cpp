// dazod8o-log: the thermometer's readings logged without a window. The same
// device session, pipeline, recorder and publisher as the window program;
// wx's base library only.
#include "alarms/AlarmKeeper.h"
#include "audit/AuditEvents.h"
#include "base/CommandLine.h"
#include "base/Latin1.h"
#include "link/CComm.h"
#include "logger/LoggerOptions.h"
#include "notify/BrokerAlarms.h"
#include "notify/Notifier.h"
#include "pipeline/ReadingPipeline.h"
#include "publish/MqttPublisher.h"
#include "readings/ReceiptText.h"
#include "recording/Recorder.h"
#include "session/DeviceSession.h"
#include "session/LoopClock.h"
#include "store/CsvFile.h"
#include "store/MeasurementStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/init.h>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace dazod8o;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kExitBadArguments = 2;
constexpr int kExitNoDevice = 3;
// The file given cannot be written, or readings were left unwritten in it.
constexpr int kExitFile = 4;
// --proba-powiadomien: a server did not take the test message.
constexpr int kExitNotSent = 5;
// A path given with --port stands in for this COM number.
constexpr int kGivenPathPort = 255;
// A stop request is seen within this.
constexpr auto kLoopRound = std::chrono::milliseconds(100);
// Within the 2 s a stop may take: notifications due get a little, the
// broker what is left.
constexpr auto kNotifyBudget = std::chrono::milliseconds(600);
constexpr auto kPublishBudget = std::chrono::milliseconds(1000);
// --czekaj: the longest pause between two searches.
constexpr auto kLongestWait = std::chrono::seconds(60);

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0}; // what asked for the end, for the audit trail

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
    stopSignal = static_cast<int>(event) + 1000;
    stopRequested = true;
    // Closing the console ends the process once this returns: give main the
    // time to finish the file and the broker's queue.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(2000);
    return TRUE;
}
#else
extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
    stopRequested = true;
}
#endif

void CatchStopRequests() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is an error to report, not a death
#endif
}

// How a stop request ended the run, as the audit trail says it.
std::string StopReason() {
    switch (stopSignal.load()) {
#ifdef _WIN32
    case 1000 + CTRL_C_EVENT:
    case 1000 + CTRL_BREAK_EVENT:
        return "przerwany z konsoli (Ctrl+C)";
    case 1000 + CTRL_CLOSE_EVENT:
        return "zamknięcie konsoli";
    case 1000 + CTRL_LOGOFF_EVENT:
    case 1000 + CTRL_SHUTDOWN_EVENT:
        return "koniec sesji systemu";
#else
    case SIGINT:
        return "sygnał SIGINT";
    case SIGTERM:
        return "sygnał SIGTERM";
#endif
    default:
        return "zatrzymany";
    }
}

std::mutex sayMutex;

// State changes and errors, one line each, from any thread.
void Say(const std::string& text) {
    std::lock_guard<std::mutex> lock(sayMutex);
    std::fprintf(stderr, "dazod8o-log: %s\n", text.c_str());
    std::fflush(stderr);
}

// Every reading gets a row number: nothing is kept here, the consumers keep
// what they need.
class CountingTable : public ReadingTable {
public:
    // The first reading gets row 0, so next_ is also the number of readings placed. The main loop
    // compares that count between passes to learn whether a reading came.
    std::int64_t Place(const Reading&) override { return next_++; }
    void ClearRows() override {}
    void LoadRows(MeasurementStore&&, int) override {}
    // Empty whatever row Place returned: a consumer used here must work from the reading it is
    // handed and not look the row up.
    const MeasurementStore& Rows() const override { return empty_; }
    std::int64_t Count() const { return next_; }

private:
    std::int64_t next_ = 0;
    MeasurementStore empty_;
};

// One line per reading on standard output: the PC's time, then the fields
// as the device sent them.
class LinePrinter : public ReadingConsumer {
public:
    void Take(const Reading& reading, std::int64_t) override {
        std::string line = ReceiptSpreadsheetText(reading.received);
        // A field the reply lacked is left out together with its separator, so the fields after it
        // move left on the line.
        for (int c = 0; c < kColumnCount; ++c)
            if (reading.present[c]) {
                line += "  ";
                AppendLatin1AsUtf8(reading.cells[c], line);
            }
        line += '\n';
        const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
        // Flushed line by line, because output into a pipe or a file is fully buffered and its
        // reader would otherwise see readings late and in batches.
        if ((!written || std::fflush(stdout) != 0) && !failed_) {
            failed_ = true; // a closed pipe: said once, measuring goes on
            Say("nie można pisać na standardowe wyjście; pomiary są nadal zapisywane");
        }
    }

private:
    bool failed_ = false;
};

// The session's events, said one line each.
class SessionWords : public SessionListener {
public:
    void Found(int port) override { found = port; }
    void NotFound(int deniedPort) override {
        notFound = true;
        denied = deniedPort;
    }
    void PortBusy() override { notFound = true; }
    void PortChanged(int, bool open) override {
        if (!open)
            Say("port " + portName + " niedostępny (odłączony?); czekam na jego powrót");
        else if (portEverOpen)
            Say("port " + portName + " znów dostępny");
        if (trail && (!open || portEverOpen))
            trail->Record(open ? audit::kDeviceBack : audit::kDeviceLost, "port " + portName);
        portEverOpen = portEverOpen || open;
    }
    void ReadingsStopped(long long seconds) override {
        Say("brak pomiarów od " + std::to_string(seconds) + " s; czekam dalej");
        if (publisher)
            publisher->Silent(); // "online" again with the next reading
    }
    void ReadingsResumed() override { Say("pomiary znów napływają"); }

    int found = 0;
    bool notFound = false;
    int denied = 0; // the first port this user may not open
    std::string portName;
    MqttPublisher* publisher = nullptr;
    AuditTrail* trail = nullptr;

private:
    bool portEverOpen = false;
};

// What becomes of the alarms, a line each on standard error.
class AlarmWords : public AlarmNewsConsumer {
public:
    void Heard(const AlarmNews& news) override {
        const std::string sensor =
            news.alarm.sensor >= 0 ? "T" + std::to_string(news.alarm.sensor + 1) : "termometr";
        switch (news.what) {
        case AlarmNews::What::Start:
            Say("ALARM: " + AlarmText(news.alarm));
            break;
        case AlarmNews::What::End:
            Say("koniec alarmu: " + sensor + ", " + AlarmKindText(news.alarm.kind) +
                (news.alarm.ending.empty() ? "" : " (" + news.alarm.ending + ")"));
            break;
        case AlarmNews::What::LimitChanged:
            Say("alarm trwa przy nowej granicy: " + AlarmText(news.alarm));
            break;
        case AlarmNews::What::Acknowledged:
            Say("alarm " + sensor + " przyjęty do wiadomości: " + news.who +
                (news.comment.empty() ? "" : " – " + news.comment));
            break;
        case AlarmNews::What::Reminder:
        case AlarmNews::What::Test:
            break;
        }
    }
};

std::unique_ptr<Notifier> StartNotifier(const LoggerOptions& options, const std::string& device,
                                        AuditTrail* trail = nullptr) {
    NotifierOptions notifying;
    if (trail)
        notifying.delivered = [trail](const std::string& what, bool sent,
                                      const std::string& answer) {
            trail->Record(sent ? audit::kNotificationSent : audit::kNotificationFailed,
                          what + (answer.empty() ? "" : ": " + answer));
        };
    notifying.settings = options.notify;
    notifying.queue = std::filesystem::u8path(NotifyQueueOf(options));
    const SensorNames names = options.sensorNames;
    notifying.context = [device, names] { return NotifyContext{device, names}; };
    // A failure said once, and the recovery.
    auto said = std::make_shared<std::string>();
    notifying.statusChanged = [said](const NotifierStatus& status) {
        if (status.problem == *said)
            return;
        if (status.problem.empty())
            Say("powiadomienia znów wysyłane; w kolejce " + std::to_string(status.waiting));
        else
            Say("powiadomienia: nie wysłano (" + status.problem + "); w kolejce " +
                std::to_string(status.waiting) + ", ponawiam");
        *said = status.problem;
    };
    if (!options.notify.smtpPasswordFile.empty()) {
        std::string password, problem;
        if (!ReadPasswordFile(options.notify.smtpPasswordFile, password, problem))
            Say("powiadomienia: " + problem);
    }
    return std::make_unique<Notifier>(std::move(notifying));
}

// --proba-powiadomien: a test message on each channel, what the servers said.
int TestNotifications(const LoggerOptions& options) {
    if (!options.notify.Any()) {
        Say("brak powiadomień do wypróbowania: grupa [Powiadomienia] pliku --ustawienia nie "
            "podaje ani smtp, ani webhook");
        return kExitBadArguments;
    }
    const std::string device = !options.name.empty()   ? options.name
                               : !options.port.empty() ? PortDisplayName(options.port)
                                                       : "dazod8o-log";
    std::unique_ptr<Notifier> notifier = StartNotifier(options, device);
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false, allOk = false;
    notifier->SendTest([&](const std::vector<std::string>& answers, bool ok) {
        for (const std::string& answer : answers)
            Say("próba powiadomień: " + answer);
        std::lock_guard<std::mutex> lock(mutex);
        answered = true;
        allOk = ok;
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return answered; });
    lock.unlock();
    notifier->Finish(std::chrono::milliseconds(0));
    return allOk ? 0 : kExitNotSent;
}

// A path given with --port: COM 255 stands for it, as a DAZOD8O_COM<n>
// variable makes any port stand for a path. Set before any thread runs.
void NameGivenPort(const std::string& path) {
    const std::string name = "DAZOD8O_COM" + std::to_string(kGivenPathPort);
#ifdef _WIN32
    _putenv_s(name.c_str(), path.c_str());
#else
    setenv(name.c_str(), path.c_str(), 1);
#endif
}

std::string DeniedAdvice(int port) {
    return "brak uprawnień do otwarcia portu " + ComDevicePath(port) +
#ifdef _WIN32
           " (port zajęty przez inny program?)";
#else
           "; dodaj swoje konto do grupy dialout: sudo usermod -aG dialout $USER";
#endif
}

std::filesystem::path FilePath(const std::string& name) {
    return std::filesystem::u8path(name); // the arguments are UTF-8 on every system
}

// The first line or so of a file; empty when there is none.
std::string FileStart(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string start(4096, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return start;
}

// `failing` follows the recorder's last word: still failing at the end means
// the file lost readings even when none wait in memory (it vanished with its
// folder after they were written).
std::unique_ptr<Recorder> StartFile(const LoggerOptions& options, std::atomic<bool>& failing) {
    Recorder::Options recording;
    recording.file = FilePath(options.file);
    const std::string shown = options.file;
    if (IsCsvFileName(options.file)) {
        // A CSV begun by an earlier version, without "strefa", is continued
        // in its own columns: a file never mixes the two.
        const bool zoned = CsvContinuesWithZone(FileStart(recording.file));
        if (!zoned)
            Say("plik " + shown +
                " nie ma kolumny strefa: wiersze dopisywane w jego dotychczasowych kolumnach "
                "(nowy plik dostanie kolumnę strefa)");
        recording.header = CsvHeader(true, kPlainCsv, zoned);
        recording.formatRow = [zoned](const Reading& reading, std::string& line) {
            AppendCsvReading(reading, true, line, kPlainCsv, zoned);
        };
        recording.rowEnd = "\r\n";
        recording.fileRecords = ChainRecords::Lines; // the chain beside hashes its lines
    }
    recording.moved = [shown](const std::filesystem::path& was, const std::filesystem::path& now,
                              bool complete) {
        const std::string nowShown = now == was ? shown : now.u8string();
        Say("plik " + shown +
            " zniknął spod swojej nazwy (usunięty, przeniesiony lub zastąpiony); " +
            (complete ? "wszystko, co zawierał, zapisano od nowa w pliku " + nowShown
                      : "nie udało się go odczytać; nowe pomiary trafiają do pliku " + nowShown) +
            ", zapis trwa dalej");
    };
    recording.statusChanged = [shown, &failing](const RecorderStatus& status) {
        failing = status.failing;
        if (!status.failing)
            Say("zapis do pliku " + shown + " wznowiony; zaległe pomiary dopisane");
        else if (status.diskFull)
            Say("dysk pełny: nie można dopisać do pliku " + shown +
                "; pomiary czekają w pamięci i zostaną dopisane, gdy zwolni się miejsce");
        else
            Say("błąd zapisu pliku " + shown + " (kod " + std::to_string(status.error) +
                "); pomiary czekają w pamięci, ponawiam co sekundę");
    };
    return std::make_unique<Recorder>(std::move(recording));
}

std::unique_ptr<MqttPublisher> StartPublishing(const LoggerOptions& options,
                                               const std::string& device,
                                               MqttPublisher::Options::Acknowledged acknowledged) {
    MqttPublisher::Options publishing;
    publishing.target = options.mqtt;
    publishing.device = device;
    publishing.homeAssistant = options.homeAssistant;
    publishing.sensorNames = options.sensorNames;
    publishing.interval = std::chrono::seconds(options.requestSeconds);
    const MqttTarget target = options.mqtt;
    publishing.statusChanged = [target](const PublisherStatus& status) {
        Say("MQTT: " + PublisherStatusText(status, target));
    };
    if (options.alarms.AnyLimit()) {
        std::uint8_t sensors = 0;
        for (int n = 0; n < kSensors; ++n)
            if (options.alarms.sensors[n].On())
                sensors = static_cast<std::uint8_t>(sensors | 1u << n);
        publishing.alarmSensors = sensors;
        publishing.acknowledged = std::move(acknowledged);
    }
    return std::make_unique<MqttPublisher>(std::move(publishing));
}

// Pauses for `pause`, ended early by a stop request; the session's timers
// still run meanwhile.
void Pause(std::chrono::seconds pause, DeviceSession& session, LoopClock& clock) {
    const auto until = Clock::now() + pause;
    for (auto now = Clock::now(); !stopRequested && now < until; now = Clock::now())
        clock.Run(session, std::min<Clock::duration>(kLoopRound, until - now));
}

// --czekaj: a thermometer not there at start (no such port yet, a port that
// cannot be opened, no answer) is searched for again, less often each time,
// so an adapter plugged in late starts the logging without the service
// manager restarting the program over and over.
void WaitForThermometer(const LoggerOptions& options, int only, DeviceSession& session,
                        LoopClock& clock, SessionWords& words) {
    Say("czekam na termometr " +
        (options.port.empty() ? "na portach COM1-COM" + std::to_string(kLastComPort)
                              : "na porcie " + options.port) +
        "; ponawiam próbę co 1, 2, 4, ... do 60 s");
    if (words.denied != 0)
        Say(DeniedAdvice(words.denied));
    auto pause = std::chrono::seconds(1);
    while (!stopRequested && words.found == 0) {
        Pause(pause, session, clock);
        pause = std::min(pause * 2, kLongestWait);
        if (stopRequested)
            break;
        words.notFound = false;
        session.Search(only);
        while (!stopRequested && words.found == 0 && !words.notFound)
            clock.Run(session, kLoopRound);
    }
}

int Run(const LoggerOptions& options) {
    if (!options.file.empty()) {
        // Said before the search, not after the first reading.
        const std::filesystem::path path = FilePath(options.file);
        std::error_code unknown;
        const bool existed =
            std::filesystem::exists(std::filesystem::symlink_status(path, unknown));
        int error = 0;
        if (!OpenAppendFile(path, FileOpening::Existing, error)) {
            Say("nie można pisać do pliku " + options.file + ": " + FileErrorText(error));
            return kExitFile;
        }
        if (!existed) // made by the first reading, not before a thermometer is found
            std::filesystem::remove(path, unknown);
        // Its chain of hashes beside it is appended to with it.
        if (std::filesystem::is_regular_file(ChainPathOf(path), unknown) &&
            !OpenAppendFile(ChainPathOf(path), FileOpening::Existing, error)) {
            Say("nie można pisać do pliku " + options.file + kChainExtension + ": " +
                FileErrorText(error));
            return kExitFile;
        }
    }
    if (!options.port.empty() && ComPortNumber(options.port) == 0)
        NameGivenPort(options.port);
    // The audit trail: from the start to the end, however it ends.
    std::unique_ptr<AuditTrail> trail;
    if (const std::string path = AuditLogOf(options); !path.empty()) {
        AuditTrail::Options auditing;
        auditing.file = FilePath(path);
        auditing.program = "dazod8o-log";
        auditing.version = DAZOD8O_VERSION;
        auditing.trouble = [](const std::string& trouble) { Say(trouble); };
        trail = std::make_unique<AuditTrail>(std::move(auditing));
        Say("dziennik zdarzeń: " + path);
    }
    auto end = [&](int code, const std::string& how) {
        if (trail)
            trail->End(how);
        return code;
    };
    ReadingPipeline pipeline;
    CountingTable table;
    pipeline.SetTable(&table);
    LoopClock clock;
    DeviceSession session(pipeline, clock);
    SessionWords words;
    words.trail = trail.get();
    session.SetListener(&words);

    // The search tool's rule: each port at the search speed, asked for a
    // measurement; a port given is the only one asked.
    int only = 0;
    if (!options.port.empty()) {
        Say("sprawdzam port " + options.port);
        only = ComPortNumber(options.port);
        if (only == 0)
            only = kGivenPathPort; // named in the environment before anything started
    } else {
        Say("szukam termometru na portach COM1-COM" + std::to_string(kLastComPort));
    }
    session.Search(only);
    while (!stopRequested && words.found == 0 && !words.notFound)
        clock.Run(session, kLoopRound);
    if (!stopRequested && words.found == 0 && options.waitForPort)
        WaitForThermometer(options, only, session, clock, words);
    if (stopRequested) {
        session.Stop();
        return end(0, StopReason() + " przed znalezieniem termometru");
    }
    if (words.found == 0) {
        Say("nie znaleziono termometru " + (options.port.empty()
                                                ? std::string("na żadnym porcie COM")
                                                : "na porcie " + options.port));
        if (words.denied != 0)
            Say(DeniedAdvice(words.denied));
        return end(kExitNoDevice, "nie znaleziono termometru");
    }
    const std::string portName =
        options.port.empty() ? "COM" + std::to_string(words.found) : PortDisplayName(options.port);
    words.portName = portName;
    Say("termometr na porcie " + portName + " (" + ComDevicePath(words.found) + ")");
    if (trail)
        trail->Record(audit::kDeviceFound, portName + " (" + ComDevicePath(words.found) + ")");
    if (!session.TheLink().Active()) {
        Say("nie można uruchomić wątku portu");
        return end(1, "nie można uruchomić wątku portu");
    }

    // The alarms, judged as the window judges them, from the settings file's
    // [Alarmy], and told beyond the program as its [Powiadomienia] say.
    std::unique_ptr<AlarmKeeper> alarms;
    AlarmWords alarmWords;
    std::unique_ptr<AuditAlarms> auditAlarms;
    if (trail)
        auditAlarms = std::make_unique<AuditAlarms>(*trail);
    std::unique_ptr<Notifier> notifier;
    if (options.notify.Any())
        notifier =
            StartNotifier(options, options.name.empty() ? portName : options.name, trail.get());
    if (options.alarms.AnyLimit()) {
        AlarmKeeperOptions keeping;
        keeping.log = std::filesystem::u8path(AlarmLogOf(options));
        if (!keeping.log.empty())
            keeping.commandLog =
                keeping.log.parent_path() /
                std::filesystem::u8path(keeping.log.stem().u8string() + "-polecenie.log");
        keeping.trouble = [](const std::string& trouble) { Say(trouble); };
        alarms = std::make_unique<AlarmKeeper>(std::move(keeping));
        // Whoever reacts to alarms, in the order each is told.
        AlarmNewsConsumer* const alarmConsumers[] = {&alarmWords, auditAlarms.get(),
                                                     notifier.get()};
        for (AlarmNewsConsumer* consumer : alarmConsumers)
            if (consumer)
                alarms->Add(*consumer);
        alarms->SetReminder(std::chrono::milliseconds(
            static_cast<std::int64_t>(options.notify.reminderMinutes * 60000)));
        const ReceiptTime now = ReceiptNow();
        alarms->EndWhatTheLogLeftOpen(now);
        alarms->Configure(options.alarms, now);
        Say(AlarmLogOf(options).empty()
                ? std::string("alarmy włączone; dziennik alarmów nie jest zapisywany (podaj --plik "
                              "albo --dziennik-alarmow)")
                : "alarmy włączone; dziennik alarmów: " + AlarmLogOf(options));
    }

    LinePrinter printer;
    if (!options.quiet)
        pipeline.Add(printer);
    std::atomic<bool> fileFailing{false};
    std::unique_ptr<Recorder> file;
    if (!options.file.empty()) {
        file = StartFile(options, fileFailing);
        pipeline.Add(*file);
        Say("pomiary dopisywane do pliku " + options.file);
        if (trail)
            trail->Record(audit::kRecordingOpened, "plik pomiarów " + options.file);
    }
    std::unique_ptr<MqttPublisher> publisher;
    if (!options.mqttUrl.empty()) {
        // Without --nazwa the port names the device: a service gives one, so
        // the topics stay when the adapter moves to another port.
        const std::string device = options.name.empty() ? portName : options.name;
        Say("MQTT: publikuję w " + options.mqtt.Shown() + " jako " +
            DeviceTopic(options.mqtt, device, "pomiar"));
        // An acknowledgement from the broker is taken on the logger's loop.
        AlarmKeeper* keeper = alarms.get();
        publisher = StartPublishing(
            options, device, [keeper, &clock](const std::string& who, const std::string& comment) {
                clock.Post([keeper, who, comment] {
                    if (!keeper->Acknowledge(who, comment, ReceiptNow()))
                        Say("potwierdzenie od " + who + " z brokera: żaden alarm nie czeka");
                });
            });
        pipeline.Add(*publisher);
        words.publisher = publisher.get();
    }
    std::unique_ptr<BrokerAlarms> brokerAlarms;
    if (alarms) {
        pipeline.Add(*alarms);
        if (publisher) {
            MqttPublisher* published = publisher.get();
            const std::string device = options.name.empty() ? portName : options.name;
            const SensorNames names = options.sensorNames;
            brokerAlarms = std::make_unique<BrokerAlarms>([published] { return published; },
                                                          [device, names] {
                                                              return NotifyContext{device, names};
                                                          },
                                                          *alarms);
            alarms->Add(*brokerAlarms);
        }
    }

    // Silence this long is said once (and its end too).
    session.SetSilenceLimit(options.requestSeconds > 0
                                ? std::chrono::seconds(3 * options.requestSeconds + 5)
                                : std::chrono::seconds(60));
    session.SetMeasureInterval(std::chrono::seconds(std::max(0, options.requestSeconds)));
    const auto start = Clock::now();
    auto nextTick = start;
    while (!stopRequested) {
        if (options.durationSeconds > 0 &&
            Clock::now() - start >= std::chrono::seconds(options.durationSeconds))
            break;
        clock.Run(session, kLoopRound);
        // The thermometer's silence and the reminders, about once a second.
        if (alarms && Clock::now() >= nextTick) {
            nextTick = Clock::now() + std::chrono::seconds(1);
            alarms->Tick(ReceiptNow(), session.TheLink().Active());
        }
    }

    // What has arrived still goes everywhere; then the file, then the broker.
    int status = 0;
    pipeline.TakeReceived(session.TheLink());
    words.publisher = nullptr;
    session.Stop();
    pipeline.TakeReceived(session.TheLink());
    pipeline.LinkEnded();
    // An alarm still on ends with the program, in the log too.
    if (alarms)
        alarms->Finish(ReceiptNow());
    if (notifier)
        notifier->Finish(kNotifyBudget); // what is left waits in its folder
    if (file) {
        file->Finish();
        if (file->WaitingReadings() > 0) {
            Say("nie zapisano " + std::to_string(file->WaitingReadings()) + " pomiarów do pliku " +
                options.file);
            status = kExitFile;
        } else if (fileFailing) {
            Say("nie można pisać do pliku " + options.file +
                "; pomiary zapisane wcześniej mogły zostać utracone");
            status = kExitFile;
        }
    }
    if (publisher) {
        const std::size_t unsent = publisher->Finish(kPublishBudget);
        if (unsent > 0)
            Say("MQTT: nie wysłano " + std::to_string(unsent) + " pomiarów przed końcem");
    }
    pipeline.Disconnect();
    Say("koniec; pomiarów: " + std::to_string(table.Count()));
    if (trail && file)
        trail->Record(audit::kRecordingClosed, "plik pomiarów " + options.file +
                                                   ", pomiarów: " + std::to_string(table.Count()));
    return end(status, (stopRequested ? StopReason() : std::string("czas pracy minął")) +
                           (status != 0 ? "; nie wszystkie pomiary zapisane" : ""));
}

} // namespace

int main(int argc, char** argv) {
    UseUtf8Console();
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    // First of all: a password in an address leaves the command line that
    // ps and /proc/PID/cmdline show every user.
    const bool passwordOnCommandLine = HideMqttPasswords(argc, argv);
    LoggerOptions options;
    std::string problem;
    switch (ParseLoggerArguments(arguments, options, problem)) {
    case LoggerCommand::Help:
        std::fputs(LoggerHelpText().c_str(), stdout);
        return 0;
    case LoggerCommand::Version:
        std::puts("dazod8o-log (Dazod8O) " DAZOD8O_VERSION);
        return 0;
    case LoggerCommand::Bad:
        Say(problem);
        std::fputs("Opis opcji: dazod8o-log --help\n", stderr);
        return kExitBadArguments;
    case LoggerCommand::Run:
        break;
    }
    // What of [Alarmy] and [Powiadomienia] did not read: said, as the window
    // says it; the rest works.
    for (const std::string& notice : {options.alarmsNotice, options.notifyNotice})
        for (std::size_t from = 0; from < notice.size();) {
            const std::size_t end = notice.find('\n', from);
            Say(notice.substr(from, end - from));
            from = end == std::string::npos ? end : end + 1;
        }
    if (options.testNotifications)
        return TestNotifications(options);
    if (!TakeMqttPassword(options, std::getenv(kPasswordVariable), problem)) {
        Say(problem);
        return kExitBadArguments;
    }
    if (passwordOnCommandLine && options.passwordInUrl)
        Say(std::string("uwaga: hasło wpisane w adres --mqtt widzą inni użytkownicy tego "
                        "komputera (np. poleceniem ps), zanim program je ukryje; podaj je w "
                        "pliku (--haslo-plik PLIK) lub w zmiennej ") +
            kPasswordVariable);
    // A FIFO or a device would never take a file's appending (a FIFO's open
    // would wait for a reader): refused before anything starts.
    if (!options.file.empty()) {
        if (const std::string why = LogFileProblem(options.file); !why.empty()) {
            Say(why);
            return kExitBadArguments;
        }
    }
    if (options.mqtt.tls && !options.mqttUrl.empty() && !MqttPublisher::TlsAvailable()) {
        Say("szyfrowane połączenie (mqtts://) nie jest dostępne w tej wersji programu");
        return kExitBadArguments;
    }
    CatchStopRequests();
    // The link worker is a wx thread.
    wxInitializer wx;
    if (!wx.IsOk()) {
        Say("nie można uruchomić biblioteki wxWidgets");
        return 1;
    }
    return Run(options);
}
