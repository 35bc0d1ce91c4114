#include "publish/MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include <process.h>
#define DAZOD8O_GETPID _getpid
#else
#include <unistd.h>
#define DAZOD8O_GETPID getpid
#endif

namespace dazod8o {

namespace {

// Handed to libmosquitto at a time: enough to keep the line busy; the rest
// wait in our own bounded queue, not in the library's unbounded one.
constexpr std::size_t kWindow = 100;
constexpr int kKeepAliveSeconds = 30;
// A broker not reached within this is said to be missing; libmosquitto
// itself tells nothing of a connection that fails.
constexpr auto kConnectPatience = std::chrono::seconds(3);
// A connection the broker took but never answered (no TLS handshake, no
// CONNACK) is dropped after this and made again.
constexpr auto kAnswerPatience = std::chrono::seconds(10);
// The longest the network thread waits on its socket at a time: also how
// soon it sees a stop.
constexpr int kLoopWaitMs = 100;

// Between attempts: 1, 4, 9, then 10 s, as libmosquitto's own loop waits.
std::chrono::seconds RetryPause(int attempts) {
    return std::chrono::seconds(std::min(10, (attempts + 1) * (attempts + 1)));
}

// Reached from both TlsAvailable and the constructor, maybe on different threads, while the
// library's global setup has to run once before its other calls.
void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Takes the broker's answer to a connection request. These codes are a different set from the
// library's own errors in ErrorText, so the two must not be swapped.
std::string RefusalText(int rc) {
    switch (rc) {
    case 1:
        return "broker nie obsługuje tej wersji protokołu MQTT";
    case 2:
        return "broker odrzucił identyfikator klienta";
    case 3:
        return "broker jest chwilowo niedostępny";
    case 4:
        return "zła nazwa użytkownika lub hasło";
    case 5:
        return "brak uprawnień do połączenia z brokerem";
    default:
        return "broker odrzucił połączenie (kod " + std::to_string(rc) + ")";
    }
}

std::string ErrorText(int rc, const MqttTarget& target) {
    switch (rc) {
    case MOSQ_ERR_EAI:
        return "nie znaleziono adresu " + target.host;
    case MOSQ_ERR_ERRNO:
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
        return "nie można połączyć się z " + target.host + ":" + std::to_string(target.port);
    case MOSQ_ERR_TLS:
        return "błąd połączenia szyfrowanego (TLS)";
    case MOSQ_ERR_NOT_SUPPORTED:
        return "szyfrowane połączenie (mqtts://) nie jest dostępne w tej wersji programu";
    case MOSQ_ERR_MALFORMED_UTF8:
        return "nazwa użytkownika lub temat nie jest poprawnym tekstem UTF-8";
    default:
        return "błąd biblioteki MQTT (kod " + std::to_string(rc) + ")";
    }
}

} // namespace

std::string PublisherStatusText(const PublisherStatus& status, const MqttTarget& target) {
    std::string text;
    switch (status.link) {
    case PublisherStatus::Link::Connected:
        text = "połączono z " + target.Shown();
        if (!status.problem.empty())
            text += " (" + status.problem + ")";
        break;
    case PublisherStatus::Link::Connecting:
        text = "łączenie z " + target.Shown();
        break;
    case PublisherStatus::Link::Reconnecting:
        text = "brak połączenia z " + target.Shown();
        if (!status.problem.empty())
            text += " (" + status.problem + ")";
        text += ", ponawiam";
        break;
    case PublisherStatus::Link::Stopped:
        text = "zatrzymano";
        if (!status.problem.empty())
            text += " (" + status.problem + ")";
        break;
    }
    text += "; w kolejce " + std::to_string(status.waiting);
    if (status.dropped > 0)
        text += ", pominięto najstarszych (kolejka pełna): " + std::to_string(status.dropped);
    return text;
}

// Tries the TLS setup on a throwaway client, with the same certificate directory the constructor
// uses. Whatever makes it fail, the answer is false.
bool MqttPublisher::TlsAvailable() {
    InitialiseLibrary();
    mosquitto* probe = mosquitto_new(nullptr, true, nullptr);
    if (!probe)
        return false;
    const bool available = mosquitto_tls_set(probe, nullptr, "/etc/ssl/certs", nullptr, nullptr,
                                             nullptr) == MOSQ_ERR_SUCCESS;
    mosquitto_destroy(probe);
    return available;
}

// What the network thread shares with the publisher. The thread holds `busy`
// whenever it may call into the publisher, and lets go of it only while
// libmosquitto looks up the broker's name and starts connecting: a stop that
// finds it there leaves it to destroy the client itself once that returns.
struct MqttPublisher::Network {
    mosquitto* client = nullptr;
    std::string host;
    int port = 0;
    std::mutex busy;
    bool done = false;      // the thread no longer touches the publisher
    bool abandoned = false; // the publisher is gone: the client is the thread's
};

MqttPublisher::MqttPublisher(Options options) : options_(std::move(options)) {
    InitialiseLibrary();
    readingTopic_ = DeviceTopic(options_.target, options_.device, "pomiar");
    stateTopic_ = DeviceTopic(options_.target, options_.device, "stan");
    alarmTopic_ = DeviceTopic(options_.target, options_.device, "alarm");
    acknowledgeTopic_ = DeviceTopic(options_.target, options_.device, "potwierdz");
    if (options_.alarmSensors) {
        alarmSensors_ = *options_.alarmSensors;
        alarmSensorsSet_ = true;
    }
    // A topic libmosquitto would refuse is said now, not found reading by
    // reading.
    std::string problem = PublishTopicsProblem(options_.target, options_.device);
    int rc = MOSQ_ERR_SUCCESS;
    if (problem.empty()) {
        const std::string id = "dazod8o-" + TopicLevel(options_.device) + "-" +
                               std::to_string(static_cast<long>(DAZOD8O_GETPID()));
        client_ = mosquitto_new(id.c_str(), true, this);
        rc = client_ ? MOSQ_ERR_SUCCESS : MOSQ_ERR_NOMEM;
    }
    if (client_) {
        mosquitto_connect_callback_set(client_, OnConnect);
        mosquitto_disconnect_callback_set(client_, OnDisconnect);
        mosquitto_publish_callback_set(client_, OnPublish);
        mosquitto_message_callback_set(client_, OnMessage);
        // The loop is ours (RunNetwork): publishing from other threads only
        // queues, and wakes it.
        mosquitto_threaded_set(client_, true);
        if (!options_.target.user.empty())
            rc = mosquitto_username_pw_set(
                client_, options_.target.user.c_str(),
                options_.target.password.empty() ? nullptr : options_.target.password.c_str());
        static const char kOffline[] = "offline";
        mosquitto_will_set(client_, stateTopic_.c_str(), sizeof kOffline - 1, kOffline, 1, true);
        if (rc == MOSQ_ERR_SUCCESS && options_.target.tls)
            rc = mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    }
    sender_ = std::thread([this] { Send(); });
    if (problem.empty() && rc == MOSQ_ERR_SUCCESS) {
        network_ = std::make_shared<Network>();
        network_->client = client_;
        network_->host = options_.target.host;
        network_->port = options_.target.port;
        networkThread_ = std::thread([this, network = network_] { RunNetwork(network); });
        return;
    }
    if (problem.empty())
        problem = ErrorText(rc, options_.target);
    std::unique_lock<std::mutex> lock(mutex_);
    link_ = PublisherStatus::Link::Stopped;
    problem_ = problem;
    absenceSaid_ = true;
    Changed(lock);
}

// With no budget the queue is not waited for, but a connected broker still gets its "offline".
// After an earlier Finish this does nothing.
MqttPublisher::~MqttPublisher() {
    Finish(std::chrono::milliseconds(0));
}

void MqttPublisher::Take(const Reading& reading, std::int64_t) {
    std::string payload = ReadingJson(reading);
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_)
        return;
    queue_.push_back(std::move(payload));
    lastReading_ = std::chrono::steady_clock::now();
    available_ = true; // said by the network thread within its pass
    if (queue_.size() > options_.capacity) {
        queue_.pop_front();
        ++dropped_;
        // Said at the first drop and then once per thousand, not per reading.
        if (dropped_ - droppedReported_ >= 1000 || droppedReported_ == 0) {
            droppedReported_ = dropped_;
            Changed(lock);
            return;
        }
    }
    if (queue_.size() == 1)
        wake_.notify_all();
}

void MqttPublisher::LinkLost(const ReceiptTime&) {
    Silent();
}

void MqttPublisher::Silent() {
    std::lock_guard<std::mutex> lock(mutex_);
    available_ = false;
}

void MqttPublisher::SayAvailability() {
    bool available = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (link_ != PublisherStatus::Link::Connected || finishing_ || disconnecting_ ||
            available_ == availableSaid_)
            return;
        available = availableSaid_ = available_;
    }
    PublishControl(stateTopic_, available ? "online" : "offline");
}

// The caller must hold mutex_.
PublisherStatus MqttPublisher::StatusLocked() const {
    PublisherStatus status;
    status.link = link_;
    // In flight includes "online" and discovery messages, which are not readings: 5 queued and 3
    // in flight, one of them control, make 7 waiting.
    status.waiting = queue_.size() + inflight_ - controlMids_.size();
    status.sent = sent_;
    status.dropped = dropped_;
    status.problem = problem_;
    return status;
}

PublisherStatus MqttPublisher::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return StatusLocked();
}

// Needs the lock held and returns with it held, but lets go of it during the callback, so that the
// callback may call Status() without a deadlock. Shared state can change meanwhile: callers must
// not rely on what they read before. It runs on whichever thread noticed the change, Take's caller
// included.
void MqttPublisher::Changed(std::unique_lock<std::mutex>& lock) {
    if (!options_.statusChanged)
        return;
    const PublisherStatus status = StatusLocked();
    lock.unlock();
    options_.statusChanged(status);
    lock.lock();
}

void MqttPublisher::PublishControl(const std::string& topic, const std::string& payload) {
    int mid = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the library gets it, so an acknowledgement always finds it in the count.
        // The lock is not held during the publish call.
        ++inflight_;
    }
    const int rc = mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, true);
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a connection the library still keeps a QoS 1 message for later, so it stays in
    // flight. Any other error takes the count back.
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
        controlMids_.insert(mid);
    else
        --inflight_;
}

void MqttPublisher::OnConnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        std::unique_lock<std::mutex> lock(publisher->mutex_);
        publisher->link_ = PublisherStatus::Link::Reconnecting;
        publisher->problem_ = RefusalText(rc);
        publisher->Changed(lock);
        return;
    }
    // Published here, on the network thread: no acknowledgement can be
    // handled before each one's id is noted.
    bool available = false;
    {
        std::lock_guard<std::mutex> lock(publisher->mutex_);
        available = publisher->availableSaid_ = publisher->available_;
    }
    publisher->PublishControl(publisher->stateTopic_, available ? "online" : "offline");
    if (publisher->options_.homeAssistant)
        for (const MqttMessage& message : HomeAssistantDiscovery(
                 publisher->options_.target, publisher->options_.device,
                 publisher->options_.sensorNames, ExpireAfter(publisher->options_.interval)))
            publisher->PublishControl(message.topic, message.payload);
    publisher->PublishAlarmControls();
    if (publisher->options_.acknowledged)
        mosquitto_subscribe(publisher->client_, nullptr, publisher->acknowledgeTopic_.c_str(), 1);
    std::unique_lock<std::mutex> lock(publisher->mutex_);
    publisher->link_ = PublisherStatus::Link::Connected;
    publisher->attempts_ = 0;
    publisher->problem_.clear();
    publisher->absenceSaid_ = false;
    publisher->wake_.notify_all();
    publisher->Changed(lock);
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    std::unique_lock<std::mutex> lock(publisher->mutex_);
    // Code 0 is a disconnect we asked for. Finish reports nothing through the status callback, so
    // neither does this.
    if (publisher->finishing_ && rc == 0) {
        publisher->link_ = PublisherStatus::Link::Stopped;
        publisher->wake_.notify_all();
        return;
    }
    // Read before link_ is overwritten, as what follows depends on whether a working connection
    // was lost or an attempt failed.
    const bool wasConnected = publisher->link_ == PublisherStatus::Link::Connected;
    publisher->link_ = PublisherStatus::Link::Reconnecting;
    if (wasConnected) {
        publisher->unconnectedSince_ = std::chrono::steady_clock::now();
        // The loss is reported right here, so Send must not report it a second time. A failed
        // attempt is left for Send, and a more exact reason already noted, such as a refusal, is
        // kept.
        publisher->absenceSaid_ = true;
    }
    // Lost after it was there, or an attempt that never got through.
    if (wasConnected)
        publisher->problem_ = "połączenie z brokerem przerwane";
    else if (publisher->problem_.empty())
        publisher->problem_ = ErrorText(MOSQ_ERR_CONN_LOST, publisher->options_.target);
    // Finish may be waiting for acknowledgements that will not come now.
    publisher->wake_.notify_all();
    if (wasConnected)
        publisher->Changed(lock);
}

void MqttPublisher::PublishAlarmEvent(const std::string& json) {
    if (!client_)
        return;
    int mid = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++inflight_;
    }
    // While the broker is away libmosquitto keeps it, in order, for the
    // reconnection.
    const int rc = mosquitto_publish(client_, &mid, alarmTopic_.c_str(),
                                     static_cast<int>(json.size()), json.data(), 1, false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN)
        controlMids_.insert(mid);
    else
        --inflight_;
    wake_.notify_all();
}

void MqttPublisher::SetAlarmState(int sensor, bool on) {
    if (sensor < 0 || sensor >= kSensors || !client_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << sensor);
        alarmStates_ = static_cast<std::uint8_t>(on ? alarmStates_ | bit : alarmStates_ & ~bit);
    }
    PublishControl(alarmTopic_ + "/t" + std::to_string(sensor + 1), on ? "ON" : "OFF");
}

void MqttPublisher::SetAlarmSensors(std::uint8_t sensors) {
    bool connected = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (alarmSensorsSet_ && alarmSensors_ == sensors)
            return;
        alarmSensors_ = sensors;
        alarmSensorsSet_ = true;
        connected = link_ == PublisherStatus::Link::Connected;
    }
    if (connected)
        PublishAlarmControls();
}

void MqttPublisher::PublishAlarmControls() {
    std::uint8_t states = 0, sensors = 0;
    bool set = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states = alarmStates_;
        sensors = alarmSensors_;
        set = alarmSensorsSet_;
    }
    if (!set)
        return;
    for (int n = 0; n < kSensors; ++n)
        if (sensors & (1u << n))
            PublishControl(alarmTopic_ + "/t" + std::to_string(n + 1),
                           states & (1u << n) ? "ON" : "OFF");
    if (options_.homeAssistant)
        for (const MqttMessage& message : HomeAssistantAlarmDiscovery(
                 options_.target, options_.device, sensors, options_.sensorNames))
            PublishControl(message.topic, message.payload);
}

void MqttPublisher::OnMessage(mosquitto*, void* self, const ::mosquitto_message* message) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    // A retained one is an old acknowledgement, not one given now.
    if (!message || message->retain || !message->payload || message->payloadlen <= 0 ||
        message->payloadlen > 1000)
        return;
    const auto& heard = publisher->options_.acknowledged;
    if (!heard || publisher->acknowledgeTopic_ != message->topic)
        return;
    std::string text(static_cast<const char*>(message->payload),
                     static_cast<std::size_t>(message->payloadlen));
    const std::size_t line = text.find('\n');
    std::string who = text.substr(0, line), comment;
    if (line != std::string::npos)
        comment = text.substr(line + 1);
    const auto trim = [](std::string& t) {
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' '))
            t.pop_back();
        while (!t.empty() && t.front() == ' ')
            t.erase(0, 1);
    };
    trim(who);
    trim(comment);
    if (!who.empty())
        heard(who, comment);
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(publisher->mutex_);
    if (publisher->inflight_ > 0)
        --publisher->inflight_;
    // Ids are kept for control messages only; an id not found there belongs to a reading.
    if (publisher->controlMids_.erase(mid) == 0)
        ++publisher->sent_;
    // Frees a place for Send, say from 100 in flight to 99, and lets Finish see when nothing is
    // left.
    publisher->wake_.notify_all();
}

void MqttPublisher::Unreachable(const std::string& problem) {
    std::unique_lock<std::mutex> lock(mutex_);
    link_ = PublisherStatus::Link::Reconnecting;
    problem_ = problem;
    wake_.notify_all();
    if (!absenceSaid_) {
        absenceSaid_ = true;
        Changed(lock);
    }
}

bool MqttPublisher::PauseBeforeRetry() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::chrono::seconds pause = RetryPause(attempts_++);
    return !wake_.wait_for(lock, pause, [this] { return stopNetwork_; });
}

void MqttPublisher::RunNetwork(const std::shared_ptr<Network>& network) {
    std::unique_lock<std::mutex> busy(network->busy);
    auto attemptStart = std::chrono::steady_clock::now();
    bool connect = true;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopNetwork_)
                break;
        }
        if (connect) {
            connect = false;
            // The name is looked up here, for as long as the resolver takes:
            // the publisher is not touched meanwhile, so a stop need not wait.
            busy.unlock();
            const int rc = mosquitto_connect_async(network->client, network->host.c_str(),
                                                   network->port, kKeepAliveSeconds);
            busy.lock();
            if (network->abandoned) {
                busy.unlock();
                mosquitto_destroy(network->client);
                return;
            }
            attemptStart = std::chrono::steady_clock::now();
            if (rc != MOSQ_ERR_SUCCESS) {
                Unreachable(ErrorText(rc, options_.target));
                if (!PauseBeforeRetry())
                    break;
                connect = true;
                continue;
            }
        }
        // Non-blocking sockets throughout (the TCP connection, the TLS
        // handshake): at most kLoopWaitMs here.
        const int rc = mosquitto_loop(network->client, kLoopWaitMs, 1);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopNetwork_)
            break;
        if (disconnecting_) {
            if (rc != MOSQ_ERR_SUCCESS) // the goodbye is written: only the stop is left
                wake_.wait(lock, [this] { return stopNetwork_; });
            continue;
        }
        const bool answered = link_ == PublisherStatus::Link::Connected;
        lock.unlock();
        if (rc == MOSQ_ERR_SUCCESS && answered)
            SayAvailability();
        if (rc != MOSQ_ERR_SUCCESS) {
            // Lost, refused or never made: the callbacks said what they could.
            if (!PauseBeforeRetry())
                break;
            connect = true;
        } else if (!answered &&
                   std::chrono::steady_clock::now() - attemptStart >= kAnswerPatience) {
            Unreachable("broker " + options_.target.host + ":" +
                        std::to_string(options_.target.port) + " nie odpowiada");
            if (!PauseBeforeRetry())
                break;
            connect = true; // connecting again closes this connection first
        }
    }
    network->done = true;
}

void MqttPublisher::StopNetwork() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopNetwork_ = true;
        wake_.notify_all();
    }
    if (!networkThread_.joinable()) {
        mosquitto_destroy(client_);
        client_ = nullptr;
        return;
    }
    // Within a pass of its loop (kLoopWaitMs) the thread lets go, or is
    // looking up the name and cannot be waited for.
    std::unique_lock<std::mutex> busy(network_->busy);
    if (network_->done) {
        busy.unlock();
        networkThread_.join();
        mosquitto_destroy(client_); // closes a connection half made, TLS or not
    } else {
        network_->abandoned = true;
        busy.unlock();
        networkThread_.detach();
    }
    client_ = nullptr;
}

void MqttPublisher::Send() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const bool ready = wake_.wait_for(lock, std::chrono::seconds(1), [this] {
            return finished_ || (link_ == PublisherStatus::Link::Connected && inflight_ < kWindow &&
                                 !queue_.empty());
        });
        if (finished_)
            return;
        if (!ready) {
            if (available_ &&
                std::chrono::steady_clock::now() - lastReading_ >= ExpireAfter(options_.interval))
                available_ = false; // a silent device: said by the network thread
            if (link_ != PublisherStatus::Link::Connected &&
                link_ != PublisherStatus::Link::Stopped && !absenceSaid_ &&
                std::chrono::steady_clock::now() - unconnectedSince_ >= kConnectPatience) {
                absenceSaid_ = true;
                link_ = PublisherStatus::Link::Reconnecting;
                // No failure known yet: the attempt is still waiting for an answer.
                if (problem_.empty())
                    problem_ = "broker " + options_.target.host + ":" +
                               std::to_string(options_.target.port) + " nie odpowiada";
                Changed(lock);
            }
            continue;
        }
        std::string payload = std::move(queue_.front());
        queue_.pop_front();
        ++inflight_;
        lock.unlock();
        // While the line is down libmosquitto keeps a published message and
        // sends it after the reconnect ("no connection" included): never
        // published twice from here.
        const int rc =
            mosquitto_publish(client_, nullptr, readingTopic_.c_str(),
                              static_cast<int>(payload.size()), payload.data(), 1, false);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
            --inflight_;
            ++dropped_;
            if (!rejectionSaid_) { // never gone without a word
                rejectionSaid_ = true;
                problem_ = "biblioteka MQTT odrzuciła pomiar: " + ErrorText(rc, options_.target);
                Changed(lock);
            }
        }
    }
}

std::size_t MqttPublisher::Finish(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::unique_lock<std::mutex> lock(mutex_);
    if (finishing_)
        return 0;
    finishing_ = true;
    // What is waiting goes out while the broker is there and time is left.
    wake_.wait_until(lock, deadline, [this] {
        return link_ != PublisherStatus::Link::Connected || (queue_.empty() && inflight_ == 0);
    });
    const bool connected = link_ == PublisherStatus::Link::Connected;
    // "offline" said already (the port gone) is not said twice.
    const bool sayOffline = connected && availableSaid_;
    finished_ = true;
    wake_.notify_all();
    lock.unlock();
    if (sender_.joinable())
        sender_.join();
    if (client_) {
        if (connected) {
            static const char kOffline[] = "offline";
            int mid = 0;
            if (sayOffline) {
                lock.lock();
                ++inflight_;
                lock.unlock();
            }
            if (sayOffline &&
                mosquitto_publish(client_, &mid, stateTopic_.c_str(), sizeof kOffline - 1, kOffline,
                                  1, true) == MOSQ_ERR_SUCCESS) {
                lock.lock();
                controlMids_.insert(mid);
                // A moment for it even when the readings took the budget.
                wake_.wait_until(
                    lock,
                    std::max(deadline,
                             std::chrono::steady_clock::now() + std::chrono::milliseconds(200)),
                    [this] { return inflight_ == 0 || link_ != PublisherStatus::Link::Connected; });
                lock.unlock();
            }
            // The broker is told goodbye (no last will then), a moment given
            // to it.
            lock.lock();
            disconnecting_ = true;
            lock.unlock();
            mosquitto_disconnect(client_);
            lock.lock();
            wake_.wait_for(lock, std::chrono::milliseconds(200),
                           [this] { return link_ != PublisherStatus::Link::Connected; });
            lock.unlock();
        }
        // Whatever the broker does: the loop ends within its pass.
        StopNetwork();
    }
    lock.lock();
    const std::size_t unsent = queue_.size() + inflight_ - std::min(inflight_, controlMids_.size());
    controlMids_.clear();
    inflight_ = 0;
    link_ = PublisherStatus::Link::Stopped;
    return unsent;
}

} // namespace dazod8o
