/*
 * Publishes readings over MQTT by the settings in the configuration file and a separate password
 * file. Start puts a Publishing consumer behind feed_, and that consumer makes the publisher
 * itself with the first reading it takes while publishing is on. Apply, and a renaming of sensors
 * that Home Assistant must hear of, only put the old publisher aside through Retire; the next
 * reading then makes another from the current values. keptSettings_ is what the dialog and the
 * status see, consumer_->settings is what Take works by, so both are changed together. Finish
 * joins the threads on which retired publishers end.
 */
#include "services/ProgramPublishing.h"

#include "base/TextBlanks.h"
#include "base/TextNumbers.h"
#include "extended/DeviceValues.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/SensorNames.h"
#include "services/ProgramConfig.h"
#include "session/DeviceSession.h"

#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// A missing or unreadable file gives an empty password, the same as having none. Only the first
// line counts, without its newline.
std::string ReadPassword() {
    std::ifstream file(PublishPasswordPath(), std::ios::binary);
    std::string password;
    std::getline(file, password);
    return password;
}

// Written afresh beside and renamed over the old one: the file exists only
// ever with the user's own permissions.
bool WritePassword(const std::string& password) {
    const fs::path path = PublishPasswordPath();
    std::error_code error;
    // Having no password is kept as having no file. Removing a file that is not there is no error,
    // so this succeeds then too.
    if (password.empty()) {
        fs::remove(path, error);
        return !error;
    }
    fs::create_directories(path.parent_path(), error);
    fs::path fresh = path;
    fresh += ".nowy";
    // A leftover of a write that was cut short would make the O_EXCL open below fail, so it goes
    // first.
    fs::remove(fresh, error);
    const std::string text = password + "\n";
#ifdef _WIN32
    // %LOCALAPPDATA% is the user's own: its files are not for other users.
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
#else
    // O_EXCL makes the open fail unless the file is created here, so the mode 0600 surely applies;
    // an existing file would have kept its own mode.
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // write may take fewer bytes than it was given: of 20 bytes with 12 taken, done becomes 12 and
    // the next round offers the last 8. A call interrupted by a signal is repeated.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // On disk before the rename, so that the old password is not replaced by a file whose content
    // could still be lost.
    const bool written = done == text.size() && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed even when writing
    // failed.
    if (close(fd) != 0 || !written) {
        fs::remove(fresh, error);
        return false;
    }
#endif
    fs::rename(fresh, path, error);
    return !error;
}

} // namespace

namespace {

const char* const kGroup = "MQTT";

// A flag as the toolkit's configuration wrote it: a whole number, not 0.
bool ReadFlag(const KeyFile& file, const char* key) {
    // A missing key, or text that does not read as a number, counts as off, just as "0" does.
    const std::optional<std::string> text = file.Get(kGroup, key);
    int value = 0;
    return text && ReadWholeNumber(*text, 1000000, value) && value != 0;
}

} // namespace

fs::path PublishPasswordPath() {
    return ProgramConfigPath().parent_path() / "mqtt-haslo";
}

PublishSettings ReadPublishSettings(const std::string& device) {
    PublishSettings settings;
    KeyFile file = ReadProgramConfig();
    settings.on = ReadFlag(file, "wlaczone");
    if (const std::optional<std::string> url = file.Get(kGroup, "adres"))
        settings.url = *url;
    settings.homeAssistant = ReadFlag(file, "homeassistant");
    if (const std::optional<std::string> name = file.Get(kGroup, "nazwa"))
        settings.name = std::string(Trim(*name));
    // An empty span means that the address carries no password, and the password's own file is
    // read instead.
    if (const auto [first, last] = UrlPasswordSpan(settings.url); first < last) {
        // Kept by an earlier version in the shared file: moved once.
        MqttTarget target;
        std::string ignored;
        // An address that does not parse still has its password taken out, as the raw text of the
        // span, so it does not stay in settings.url.
        settings.password = ParseMqttUrl(settings.url, target, ignored)
                                ? target.password
                                : settings.url.substr(first, last - first);
        settings.url = UrlWithoutPassword(settings.url);
        // The password's own file comes first: the configuration file loses its copy only once the
        // other holds it. If that write fails, the old address stays and the next read tries the
        // move again.
        if (WritePassword(settings.password)) {
            file.Set(kGroup, "adres", settings.url);
            WriteProgramConfig(file);
        }
    } else {
        settings.password = ReadPassword();
    }
    // Cleared only in the returned settings; the flag in the file stays as the user left it.
    if (!PublishSettingsProblem(settings, device).empty())
        settings.on = false; // a broken file publishes nothing, and says so in the dialog
    return settings;
}

bool WritePublishSettings(const PublishSettings& settings) {
    KeyFile file = ReadProgramConfig();
    file.Set(kGroup, "wlaczone", settings.on ? "1" : "0");
    file.Set(kGroup, "adres", UrlWithoutPassword(settings.url));
    file.Set(kGroup, "homeassistant", settings.homeAssistant ? "1" : "0");
    if (settings.name.empty())
        file.Remove(kGroup, "nazwa");
    else
        file.Set(kGroup, "nazwa", settings.name);
    const bool kept = WriteProgramConfig(file);
    // WritePassword stands before && so that it runs even when the configuration file could not be
    // written; the result is true only when both were kept.
    return WritePassword(settings.password) && kept;
}

// The checks run in order and the first problem found is the one told. An empty name is no problem
// in itself, as the default will take its place.
std::string PublishSettingsProblem(const PublishSettings& settings, const std::string& named) {
    if (!settings.name.empty())
        if (const std::string why = DeviceNameProblem(settings.name); !why.empty())
            return "Nazwa urządzenia: " + why;
    MqttTarget target;
    std::string problem;
    if (!ParseMqttUrl(settings.url, target, problem))
        return "Adres brokera: " + problem;
    if (target.tls && !MqttPublisher::TlsAvailable())
        return "Adres brokera: szyfrowane połączenie (mqtts://) nie jest dostępne w tej wersji "
               "programu";
    if (!settings.password.empty() && target.user.empty())
        return "Hasło wymaga nazwy użytkownika w adresie: mqtt://użytkownik@host/...";
    // Topics as the publisher will build them, for this device and any port.
    std::string device = settings.name.empty() ? named : settings.name;
    // A short default such as "COM3" may become another port's name before it is fixed, so the
    // topics are tried with the longer "COM255". A default of six characters or more is tried as
    // it is.
    if (settings.name.empty() && device.size() < 6)
        device = "COM255";
    if (const std::string why = PublishTopicsProblem(target, device); !why.empty())
        return "Adres brokera: " + why;
    return {};
}

// Lives from Start to Finish. The owner changes settings, sensorNames and publisher directly; an
// empty publisher is the sign for Take to make a new one.
class ProgramPublishing::Publishing : public ReadingConsumer {
public:
    Publishing(const DeviceSession& session, ProgramPublishing& owner)
        : session_(session), owner_(owner) {}

    void Take(const Reading& reading, std::int64_t row) override {
        if (!settings.on)
            return;
        // Made with the first reading: by then the port (or the device's
        // number) is known, and gives the name when the user chose none.
        if (!publisher) {
            MqttPublisher::Options options;
            std::string problem;
            // The publisher stays empty on a bad address, so nothing is sent and the next reading
            // comes here again.
            if (!ParseMqttUrl(settings.url, options.target, problem))
                return;
            if (!settings.password.empty())
                options.target.password = settings.password;
            // KeepName writes the name back into this object's settings through the owner, which
            // is why settings.name can be used right after it.
            if (settings.name.empty())
                owner_.KeepName(TopicLevel(PublishingDeviceName(session_)));
            options.device = settings.name;
            options.homeAssistant = settings.homeAssistant;
            options.sensorNames = sensorNames;
            const DeviceReadout& values = session_.Values();
            // The measuring period in seconds, as read when the publisher is made: 0 h 10 min 30 s
            // gives 630.
            options.interval = std::chrono::seconds(
                values.periodHours * 3600 + values.periodMinutes * 60 + values.periodSeconds);
            // SetAlarmSensors may have been called before there was a publisher; the owner
            // remembered the mask for this moment.
            options.alarmSensors = owner_.alarmSensors_;
            publisher = std::make_unique<MqttPublisher>(std::move(options));
        }
        publisher->Take(reading, row);
    }

    void LinkLost(const ReceiptTime& from) override {
        if (publisher)
            publisher->LinkLost(from);
    }

    PublishSettings settings;
    SensorNames sensorNames;
    std::unique_ptr<MqttPublisher> publisher;

private:
    const DeviceSession& session_;
    ProgramPublishing& owner_;
};

ProgramPublishing::ProgramPublishing() = default;

// Destroying a std::thread that was not joined ends the program, so Finish has to empty retiring_
// first.
ProgramPublishing::~ProgramPublishing() {
    Finish();
}

void ProgramPublishing::Retire(std::unique_ptr<MqttPublisher> publisher) {
    if (!publisher)
        return;
    // The thread owns the publisher and destroys it there too, so the caller does not wait for
    // either step. The thread object stays in retiring_ until Finish, even when its work is long
    // done.
    retiring_.emplace_back([p = std::move(publisher)]() mutable {
        p->Finish(std::chrono::seconds(1));
        p.reset();
    });
}

void ProgramPublishing::Start(const DeviceSession& session) {
    Finish();
    // Set before DeviceName is called below, which asks the session when no name is kept. Finish
    // does not clear the pointer, so the session must outlive later calls of DeviceName as well.
    session_ = &session;
    consumer_ = std::make_unique<Publishing>(session, *this);
    keptSettings_ = ReadPublishSettings(DeviceName());
    consumer_->settings = keptSettings_;
    consumer_->sensorNames = ReadSensorNames(ReadProgramConfig());
    // Last, so that the first reading finds the settings and names in place.
    feed_.SetTarget(consumer_.get());
}

AlarmNewsConsumer& ProgramPublishing::AlarmConsumer(const AlarmKeeper& keeper) {
    // Made once: later calls return the same object and do not look at their keeper. Its functions
    // look up consumer_ at each call, because the consumer and its publisher are replaced while
    // the alarms object stays.
    if (!alarms_)
        alarms_ = std::make_unique<BrokerAlarms>(
            [this] {
                return consumer_ && consumer_->settings.on ? consumer_->publisher.get() : nullptr;
            },
            [this] {
                return NotifyContext{DeviceName(),
                                     consumer_ ? consumer_->sensorNames : SensorNames{}};
            },
            keeper);
    return *alarms_;
}

void ProgramPublishing::SetAlarmSensors(std::uint8_t sensors) {
    alarmSensors_ = sensors;
    if (consumer_ && consumer_->publisher)
        consumer_->publisher->SetAlarmSensors(sensors);
}

void ProgramPublishing::Finish() {
    if (consumer_) {
        // The feed lets go of the consumer before it is destroyed. The current publisher is
        // retired like the others, so the joins below wait for it as well; as each ends on its own
        // thread, their waits overlap instead of adding up.
        feed_.SetTarget(nullptr);
        Retire(std::move(consumer_->publisher));
        consumer_.reset();
    }
    for (std::thread& thread : retiring_)
        thread.join();
    retiring_.clear();
}

bool ProgramPublishing::Apply(const PublishSettings& settings) {
    const bool kept = WritePublishSettings(settings);
    // Used from now on even when the file could not be written; the result tells only about the
    // file.
    keptSettings_ = settings;
    if (consumer_) {
        Retire(std::move(consumer_->publisher));
        consumer_->settings = settings;
        // Names set since publishing started count from here on.
        consumer_->sensorNames = ReadSensorNames(ReadProgramConfig());
    }
    return kept;
}

void ProgramPublishing::SensorNamesChanged(const SensorNames& names) {
    if (!consumer_ || consumer_->sensorNames == names)
        return;
    // Kept without Home Assistant too, since the alarm messages take their sensor names from here.
    consumer_->sensorNames = names;
    // Only discovery carries the names; readings go on without a reconnect.
    if (consumer_->settings.homeAssistant)
        Retire(std::move(consumer_->publisher));
}

void ProgramPublishing::KeepName(const std::string& name) {
    keptSettings_.name = name;
    if (consumer_)
        consumer_->settings.name = name;
    // Only this key: the rest of the file as the user last applied it.
    KeyFile file = ReadProgramConfig();
    file.Set(kGroup, "nazwa", name);
    WriteProgramConfig(file);
}

PublisherStatus ProgramPublishing::Status() const {
    if (consumer_ && consumer_->publisher)
        return consumer_->publisher->Status();
    PublisherStatus none;
    none.link = PublisherStatus::Link::Stopped;
    return none;
}

wxString ProgramPublishing::StatusText() const {
    if (!keptSettings_.on)
        return U8("wyłączone");
    // Also the case after Apply has put a publisher aside, until the next reading makes another.
    if (!consumer_ || !consumer_->publisher)
        return U8("czeka na pierwszy pomiar");
    return U8(PublisherStatusText(consumer_->publisher->Status(),
                                  consumer_->publisher->Settings().target));
}

std::string ProgramPublishing::DeviceName() const {
    if (!keptSettings_.name.empty())
        return keptSettings_.name;
    return session_ ? PublishingDeviceName(*session_) : "COM0";
}

std::string PublishingDeviceName(const DeviceSession& session) {
    // A number of blanks only counts as unknown; port 3 then gives "COM3".
    const std::string_view number = Trim(session.Values().number);
    if (!number.empty())
        return std::string(number);
    return "COM" + std::to_string(session.Port());
}

} // namespace dazod8o
