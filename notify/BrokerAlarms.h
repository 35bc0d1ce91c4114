// Alarms on the broker: each piece of alarm news as JSON under
// "<prefix>/<device>/alarm" (as the web hook's), and each sensor's alarm
// on or off, retained, for Home Assistant's binary sensors.
#pragma once

#include "alarms/AlarmKeeper.h"
#include "notify/NotifyMessages.h"

#include <functional>

namespace dazod8o {

class MqttPublisher;

class BrokerAlarms : public AlarmNewsConsumer {
public:
    // `publisher` gives the one publishing now (null: none); `context` the
    // device's and the sensors' names; `keeper` the alarms on.
    BrokerAlarms(std::function<MqttPublisher*()> publisher, std::function<NotifyContext()> context,
                 const AlarmKeeper& keeper)
        : publisher_(std::move(publisher)), context_(std::move(context)), keeper_(keeper) {}
    void Heard(const AlarmNews& news) override;

private:
    std::function<MqttPublisher*()> publisher_;
    std::function<NotifyContext()> context_;
    const AlarmKeeper& keeper_;
};

} // namespace dazod8o
