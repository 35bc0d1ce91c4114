// The window's MQTT publishing: a consumer of readings that hands them to a
// publisher, set in its dialog and kept in the alarms' configuration file
// (group [MQTT]). The broker is never waited for on the GUI thread.
#pragma once

#include "publish/MqttPublisher.h"

#include <string>
#include <wx/string.h>

namespace dazod8o {

class ReadingPipeline;

struct PublishSettings {
    bool on = false;
    std::string url = "mqtt://localhost/dazod8o";
    bool homeAssistant = false;
};

PublishSettings ReadPublishSettings();
bool WritePublishSettings(const PublishSettings& settings);

// Why the settings cannot be used (Polish), empty when they can.
std::string PublishSettingsProblem(const PublishSettings& settings);

void StartProgramPublishing(ReadingPipeline& pipeline);
// Sends what is waiting for at most a second, then disconnects.
void FinishProgramPublishing();
const PublishSettings& ProgramPublishSettings();
// Keeps the settings and publishes by them from the next reading on. False
// when they could not be kept in the file.
bool ApplyPublishSettings(const PublishSettings& settings);

// "Wyłączone", "czeka na pierwszy pomiar", or the publisher's state and queue.
wxString PublishingStatusText();
// The publisher's state; Stopped while there is none.
PublisherStatus PublishingStatus();

// The topic level the readings go under: the device's number read in the
// extended mode when known, else the port's name ("COM3").
std::string PublishingDeviceName();

} // namespace dazod8o
