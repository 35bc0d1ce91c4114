/*
 * Passes readings to an MQTT publisher that is made only when needed and replaced when the
 * settings change. Starting adds a consumer to the pipeline; with publishing on and an address
 * that parses, its first reading makes the publisher and later ones reuse it. Applying settings
 * takes that publisher away, and the next reading makes another by the new ones. The old publisher
 * finishes on a thread in `retiring`, which FinishProgramPublishing joins.
 */
#include "services/ProgramPublishing.h"

#include "base/TextBlanks.h"
#include "extended/DeviceValues.h"
#include "link/LinkState.h"
#include "pipeline/ReadingPipeline.h"
#include "services/ProgramAlarms.h"

#include <memory>
#include <thread>
#include <vector>
#include <wx/fileconf.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Publishers put aside by new settings finish on threads of their own, so the
// window does not wait for their broker; joined when the program ends.
std::vector<std::thread> retiring;

// Null is normal here: publishing may be off, or no reading has come yet.
void Retire(std::unique_ptr<MqttPublisher> publisher) {
    if (!publisher)
        return;
    // The thread becomes the owner. `mutable` lets it reset the captured pointer, so the publisher
    // is destroyed on this thread and not on the caller's.
    retiring.emplace_back([p = std::move(publisher)]() mutable {
        p->Finish(std::chrono::seconds(1));
        p.reset();
    });
}

class PublishingConsumer : public ReadingConsumer {
public:
    void Take(const Reading& reading, std::int64_t row) override {
        if (!settings.on)
            return;
        // Made with the first reading: by then the port (or the device's
        // number) is known, and it names the topics.
        if (!publisher) {
            MqttPublisher::Options options;
            // An address that does not parse leaves `publisher` null: the reading is not
            // published, and the next one tries again.
            std::string problem;
            if (!ParseMqttUrl(settings.url, options.target, problem))
                return;
            options.device = PublishingDeviceName();
            options.homeAssistant = settings.homeAssistant;
            publisher = std::make_unique<MqttPublisher>(std::move(options));
        }
        publisher->Take(reading, row);
    }

    PublishSettings settings;
    std::unique_ptr<MqttPublisher> publisher;
};

std::unique_ptr<PublishingConsumer> publishing;
PublishSettings keptSettings;

} // namespace

PublishSettings ReadPublishSettings() {
    PublishSettings settings;
    std::error_code missing;
    if (!fs::exists(AlarmConfigPath(), missing))
        return settings;
    std::unique_ptr<wxFileConfig> config = OpenProgramConfig(false);
    config->SetPath(wxT("/MQTT"));
    settings.on = config->ReadBool(wxT("wlaczone"), false);
    // The struct's own address is the fallback, so a file without this key keeps the default.
    settings.url = std::string(config->Read(wxT("adres"), U8(settings.url)).utf8_str());
    settings.homeAssistant = config->ReadBool(wxT("homeassistant"), false);
    if (!PublishSettingsProblem(settings).empty())
        settings.on = false; // a broken file publishes nothing, and says so in the dialog
    return settings;
}

bool WritePublishSettings(const PublishSettings& settings) {
    std::unique_ptr<wxFileConfig> config = OpenProgramConfig(true);
    // Only this group is replaced; the alarms' group in the same file stays.
    config->DeleteGroup(wxT("/MQTT"));
    config->SetPath(wxT("/MQTT"));
    config->Write(wxT("wlaczone"), settings.on);
    config->Write(wxT("adres"), U8(settings.url));
    config->Write(wxT("homeassistant"), settings.homeAssistant);
    return config->Flush();
}

std::string PublishSettingsProblem(const PublishSettings& settings) {
    MqttTarget target;
    std::string problem;
    if (!ParseMqttUrl(settings.url, target, problem))
        return "Adres brokera: " + problem;
    if (target.tls && !MqttPublisher::TlsAvailable())
        return "Adres brokera: szyfrowane połączenie (mqtts://) nie jest dostępne w tej wersji "
               "programu";
    return {};
}

void StartProgramPublishing(ReadingPipeline& pipeline) {
    FinishProgramPublishing();
    publishing = std::make_unique<PublishingConsumer>();
    keptSettings = ReadPublishSettings();
    publishing->settings = keptSettings;
    pipeline.Add(*publishing);
}

void FinishProgramPublishing() {
    if (publishing) {
        // Off the pipeline first, so no reading can make a new publisher while this one is being
        // retired.
        ProgramReadings().Remove(*publishing);
        Retire(std::move(publishing->publisher));
        publishing.reset();
    }
    // Outside the condition, so publishers put aside earlier by ApplyPublishSettings are waited
    // for too. A std::thread destroyed without being joined would end the program.
    for (std::thread& thread : retiring)
        thread.join();
    retiring.clear();
}

const PublishSettings& ProgramPublishSettings() {
    return keptSettings;
}

bool ApplyPublishSettings(const PublishSettings& settings) {
    const bool kept = WritePublishSettings(settings);
    keptSettings = settings;
    if (publishing) {
        // With the publisher gone, the next reading finds none and builds one from the settings
        // assigned below, or does nothing if they are off.
        Retire(std::move(publishing->publisher));
        publishing->settings = settings;
    }
    return kept;
}

PublisherStatus PublishingStatus() {
    if (publishing && publishing->publisher)
        return publishing->publisher->Status();
    PublisherStatus none;
    none.link = PublisherStatus::Link::Stopped;
    return none;
}

wxString PublishingStatusText() {
    if (!keptSettings.on)
        return U8("wyłączone");
    // Being on is not enough to have a publisher: it appears with the first reading.
    if (!publishing || !publishing->publisher)
        return U8("czeka na pierwszy pomiar");
    return U8(PublisherStatusText(publishing->publisher->Status(),
                                  publishing->publisher->Settings().target));
}

std::string PublishingDeviceName() {
    // A number made only of blanks counts as unknown and gives way to the port. The trimmed view
    // is copied into a string before it is returned.
    const std::string_view number = Trim(deviceNumber);
    if (!number.empty())
        return std::string(number);
    return "COM" + std::to_string(portNumber.load());
}

} // namespace dazod8o
