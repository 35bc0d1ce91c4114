// The window's MQTT publishing: a consumer of readings that hands them to a
// publisher, set in its dialog and kept in the alarms' configuration file
// (group [MQTT]), all but the password: that is in a file of its own that
// only the user may read (PublishPasswordPath). The broker is never waited
// for on the GUI thread.
#pragma once

#include "notify/BrokerAlarms.h"
#include "publish/MqttPublisher.h"
#include "readings/SensorNames.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/string.h>

namespace dazod8o {

class DeviceSession;
class ReadingPipeline;

struct PublishSettings {
    bool on = false;
    std::string url = "mqtt://localhost/dazod8o"; // never with a password
    std::string password;                         // empty: none
    bool homeAssistant = false;
    // The device's name in topics and in Home Assistant; empty: not chosen
    // yet, and the first publishing fixes its default (PublishingDeviceName)
    // here and in the file, so the name never follows the port later.
    std::string name;
};

// Beside the configuration file: "mqtt-haslo", the password on its first
// line, made readable and writable by the user only (0600 from its
// creation; on Windows in the user's own profile folder). The same form
// dazod8o-log --haslo-plik reads.
std::filesystem::path PublishPasswordPath();

// The kept settings. An address with a password in the configuration file
// (as earlier versions kept it) has it moved, once, to the password's own
// file, and the configuration file is written again without it. `device`
// as for PublishSettingsProblem.
PublishSettings ReadPublishSettings(const std::string& device = {});
// The address (without a password) to the configuration file, the password
// to its own file (removed when there is none).
bool WritePublishSettings(const PublishSettings& settings);

// Why the settings cannot be used (Polish), empty when they can: the name,
// and the topics under it (or with none, under `device`, PublishingDeviceName,
// and under any port).
std::string PublishSettingsProblem(const PublishSettings& settings, const std::string& device = {});

// The default name of the device: its number read in the extended mode when
// known, else the port's name ("COM3").
std::string PublishingDeviceName(const DeviceSession& session);

// The publishing of one window: started with it, finished when it closes.
class ProgramPublishing {
public:
    ProgramPublishing();
    ~ProgramPublishing();
    ProgramPublishing(const ProgramPublishing&) = delete;
    ProgramPublishing& operator=(const ProgramPublishing&) = delete;

    // Publishes the readings its consumer is handed by the kept settings,
    // under the name of `session`'s device.
    void Start(const DeviceSession& session);
    // Sends what is waiting for at most a second, then disconnects.
    void Finish();
    // What the window registers for the readings; it publishes nothing
    // until Start and after Finish.
    ReadingConsumer& Consumer() { return feed_; }
    // What the window registers with the alarm keeper: each alarm's news
    // under ".../alarm", each sensor's alarm retained.
    AlarmNewsConsumer& AlarmConsumer(const AlarmKeeper& keeper);
    // The sensors with alarm limits (bit n: sensor n + 1): Home Assistant's
    // binary sensors.
    void SetAlarmSensors(std::uint8_t sensors);
    const PublishSettings& Settings() const { return keptSettings_; }
    // Keeps the settings and publishes by them from the next reading on.
    // False when they could not be kept in the file.
    bool Apply(const PublishSettings& settings);
    // The sensors were renamed: Home Assistant hears the new names from the
    // next reading on (the publisher starts afresh, as after Apply).
    void SensorNamesChanged(const SensorNames& names);

    // "Wyłączone", "czeka na pierwszy pomiar", or the publisher's state and
    // queue.
    wxString StatusText() const;
    // The publisher's state; Stopped while there is none.
    PublisherStatus Status() const;
    // The name readings go under: the kept one, else PublishingDeviceName of
    // the session published; "COM0" before Start.
    std::string DeviceName() const;

private:
    class Publishing;

    // A publisher put aside finishes on a thread of its own, so the window
    // does not wait for its broker; joined by Finish.
    void Retire(std::unique_ptr<MqttPublisher> publisher);
    // The default name fixed by the first publishing: kept from now on.
    void KeepName(const std::string& name);

    ForwardedConsumer feed_;
    std::unique_ptr<BrokerAlarms> alarms_;
    std::uint8_t alarmSensors_ = 0;
    const DeviceSession* session_ = nullptr;
    std::unique_ptr<Publishing> consumer_;
    PublishSettings keptSettings_;
    std::vector<std::thread> retiring_;
};

} // namespace dazod8o
