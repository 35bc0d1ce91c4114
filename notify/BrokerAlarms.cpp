#include "notify/BrokerAlarms.h"

#include "publish/MqttPublisher.h"

namespace dazod8o {

void BrokerAlarms::Heard(const AlarmNews& news) {
    MqttPublisher* publisher = publisher_ ? publisher_() : nullptr;
    if (!publisher || news.what == AlarmNews::What::Test)
        return;
    publisher->PublishAlarmEvent(HookJson(news, context_ ? context_() : NotifyContext{}));
    if (news.alarm.sensor < 0 ||
        (news.what != AlarmNews::What::Start && news.what != AlarmNews::What::End))
        return;
    // On while any alarm of the sensor is: the upper and the missing value
    // may overlap.
    bool on = false;
    for (const AlarmEvent& alarm : keeper_.Active())
        on = on || alarm.sensor == news.alarm.sensor;
    publisher->SetAlarmState(news.alarm.sensor, on);
}

} // namespace dazod8o
