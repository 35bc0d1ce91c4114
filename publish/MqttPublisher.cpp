/*
 * Moves readings from the pipeline to a broker over three threads: the caller's, which queues in
 * Take; the sender's, which hands payloads to libmosquitto; and the library's own, which runs the
 * callbacks. They share the queue, counters and link state under one mutex and wake each other
 * through one condition variable. A reading counts as waiting in the queue, then in flight, and as
 * sent once its acknowledgement comes. Finish ends it all in a fixed order: drain, stop the
 * sender, say "offline", disconnect, stop the loop, destroy the client.
 */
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

// OnDisconnect and Send pass MOSQ_ERR_CONN_LOST themselves to get the "cannot connect" text when
// the library gave no reason.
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
    default:
        return "błąd biblioteki MQTT (kod " + std::to_string(rc) + ")";
    }
}

} // namespace

// The number waiting is added in every state, stopped included; the number dropped only when there
// is one.
std::string PublisherStatusText(const PublisherStatus& status, const MqttTarget& target) {
    std::string text;
    switch (status.link) {
    case PublisherStatus::Link::Connected:
        text = "połączono z " + target.Shown();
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

MqttPublisher::MqttPublisher(Options options) : options_(std::move(options)) {
    InitialiseLibrary();
    readingTopic_ = DeviceTopic(options_.target, options_.device, "pomiar");
    stateTopic_ = DeviceTopic(options_.target, options_.device, "stan");
    // A broker closes the older of two connections with the same client id. The process id keeps
    // two running programs with the same device from throwing each other out.
    const std::string id = "dazod8o-" + TopicLevel(options_.device) + "-" +
                           std::to_string(static_cast<long>(DAZOD8O_GETPID()));
    // `this` comes back as `self` in each callback, so the object must stay in place until the
    // loop has stopped.
    client_ = mosquitto_new(id.c_str(), true, this);
    int rc = client_ ? MOSQ_ERR_SUCCESS : MOSQ_ERR_NOMEM;
    if (client_) {
        mosquitto_connect_callback_set(client_, OnConnect);
        mosquitto_disconnect_callback_set(client_, OnDisconnect);
        mosquitto_publish_callback_set(client_, OnPublish);
        // The library retries by itself, waiting from 1 up to 10 seconds, longer after each
        // failure.
        mosquitto_reconnect_delay_set(client_, 1, 10, true);
        if (!options_.target.user.empty())
            mosquitto_username_pw_set(
                client_, options_.target.user.c_str(),
                options_.target.password.empty() ? nullptr : options_.target.password.c_str());
        static const char kOffline[] = "offline";
        // The will travels with the connection request, so it has to be set before connecting. It
        // is retained, so someone subscribing later also learns that the device is offline; the -1
        // leaves out the terminating zero.
        mosquitto_will_set(client_, stateTopic_.c_str(), sizeof kOffline - 1, kOffline, 1, true);
        if (options_.target.tls)
            rc = mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    }
    // The loop first: started after a failed connect it would never retry.
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_start(client_);
    // Tells the two kinds of failure apart: with the loop running a failed connect is tried again,
    // without it nothing ever will be.
    const bool looping = rc == MOSQ_ERR_SUCCESS;
    if (looping)
        rc = mosquitto_connect_async(client_, options_.target.host.c_str(), options_.target.port,
                                     kKeepAliveSeconds);
    // Started even after a failure: Take goes on queueing, and the sender just waits, since the
    // link never becomes Connected without a loop.
    sender_ = std::thread([this] { Send(); });
    // Only what failed here is said here: the loop's own outcome may already
    // have come, and is its callbacks' to say.
    if (rc != MOSQ_ERR_SUCCESS) {
        std::unique_lock<std::mutex> lock(mutex_);
        link_ = looping ? PublisherStatus::Link::Reconnecting : PublisherStatus::Link::Stopped;
        problem_ = ErrorText(rc, options_.target);
        // Keeps Send from announcing the same absence again after its patience runs out, and from
        // turning Stopped into Reconnecting.
        absenceSaid_ = true;
        // The status callback may thus run before the constructor has returned, on the
        // constructing thread.
        Changed(lock);
    }
}

// With no budget the queue is not waited for, but a connected broker still gets its "offline".
// After an earlier Finish this does nothing.
MqttPublisher::~MqttPublisher() {
    Finish(std::chrono::milliseconds(0));
}

void MqttPublisher::Take(const Reading& reading, std::int64_t) {
    // Built before locking, so the other threads are not held up by the formatting.
    std::string payload = ReadingJson(reading);
    std::unique_lock<std::mutex> lock(mutex_);
    // Once Finish has begun, readings are ignored and counted nowhere.
    if (finishing_)
        return;
    queue_.push_back(std::move(payload));
    if (queue_.size() > options_.capacity) {
        queue_.pop_front();
        // With drops from the queue alone, the status is reported at 1, 1001, 2001 and so on.
        ++dropped_;
        // Said at the first drop and then once per thousand, not per reading.
        if (dropped_ - droppedReported_ >= 1000 || droppedReported_ == 0) {
            droppedReported_ = dropped_;
            Changed(lock);
            return;
        }
    }
    // Only the step from empty to one needs a wake-up. With more in the queue the sender is either
    // busy or waiting for a connection or a free place, and the callbacks signal those.
    if (queue_.size() == 1)
        wake_.notify_all();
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
    // A refusal needs no action beyond telling it: the library's loop tries again.
    if (rc != 0) {
        std::unique_lock<std::mutex> lock(publisher->mutex_);
        publisher->link_ = PublisherStatus::Link::Reconnecting;
        publisher->problem_ = RefusalText(rc);
        publisher->Changed(lock);
        return;
    }
    // Published here, on the library's thread: no acknowledgement can be
    // handled before each one's id is noted.
    publisher->PublishControl(publisher->stateTopic_, "online");
    if (publisher->options_.homeAssistant)
        for (const MqttMessage& message :
             HomeAssistantDiscovery(publisher->options_.target, publisher->options_.device))
            publisher->PublishControl(message.topic, message.payload);
    // Locked only now, because PublishControl takes the same non-recursive mutex. Setting
    // Connected after those calls also means that the sender hands over no reading before
    // "online".
    std::unique_lock<std::mutex> lock(publisher->mutex_);
    publisher->link_ = PublisherStatus::Link::Connected;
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

void MqttPublisher::Send() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The one-second limit is there for the patience check below, since nothing signals a
        // broker that stays silent. An absence is therefore noticed somewhat after the three
        // seconds, not exactly at them.
        const bool ready = wake_.wait_for(lock, std::chrono::seconds(1), [this] {
            return finished_ || (link_ == PublisherStatus::Link::Connected && inflight_ < kWindow &&
                                 !queue_.empty());
        });
        if (finished_)
            return;
        if (!ready) {
            if (link_ != PublisherStatus::Link::Connected && !absenceSaid_ &&
                std::chrono::steady_clock::now() - unconnectedSince_ >= kConnectPatience) {
                absenceSaid_ = true;
                link_ = PublisherStatus::Link::Reconnecting;
                if (problem_.empty())
                    problem_ = ErrorText(MOSQ_ERR_CONN_LOST, options_.target);
                Changed(lock);
            }
            continue;
        }
        std::string payload = std::move(queue_.front());
        queue_.pop_front();
        // Raised in the same locked stretch as the pop: otherwise Finish could see an empty queue
        // with nothing in flight while this reading is still on its way.
        ++inflight_;
        // Take must be able to queue while the library is at work.
        lock.unlock();
        // While the line is down libmosquitto keeps a published message and
        // sends it after the reconnect ("no connection" included): never
        // published twice from here.
        const int rc =
            mosquitto_publish(client_, nullptr, readingTopic_.c_str(),
                              static_cast<int>(payload.size()), payload.data(), 1, false);
        lock.lock();
        // The library did not keep this one, and it is not put back in the queue, so it counts as
        // dropped.
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
            --inflight_;
            ++dropped_;
        }
    }
}

std::size_t MqttPublisher::Finish(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::unique_lock<std::mutex> lock(mutex_);
    // The 0 from a second call says only that there was nothing left to do, not that all readings
    // were sent.
    if (finishing_)
        return 0;
    // From here Take accepts nothing, so the queue can only shrink. Without a connection the wait
    // below ends at once, whatever the budget.
    finishing_ = true;
    // What is waiting goes out while the broker is there and time is left.
    wake_.wait_until(lock, deadline, [this] {
        return link_ != PublisherStatus::Link::Connected || (queue_.empty() && inflight_ == 0);
    });
    const bool connected = link_ == PublisherStatus::Link::Connected;
    finished_ = true;
    wake_.notify_all();
    // The sender needs the mutex to see finished_ and return; joining it while holding the lock
    // would never end.
    lock.unlock();
    if (sender_.joinable())
        sender_.join();
    if (client_) {
        if (connected) {
            static const char kOffline[] = "offline";
            int mid = 0;
            lock.lock();
            ++inflight_;
            lock.unlock();
            if (mosquitto_publish(client_, &mid, stateTopic_.c_str(), sizeof kOffline - 1, kOffline,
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
        }
        // Not connected, this also ends the loop's wait before a reconnect.
        mosquitto_disconnect(client_);
        // Without force this waits for the loop's thread to end by itself, which it does only
        // after the disconnect. The lock must be free here, as OnDisconnect takes it. Destroying
        // the client has to come last.
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
        client_ = nullptr;
    }
    lock.lock();
    // A reading handed over but not acknowledged counts as unsent: 10 queued and 4 in flight, one
    // of them control, give 13. std::min keeps the unsigned subtraction from wrapping when more
    // ids are noted than messages are in flight.
    const std::size_t unsent = queue_.size() + inflight_ - std::min(inflight_, controlMids_.size());
    controlMids_.clear();
    inflight_ = 0;
    // Set here as well, since without a connection OnDisconnect may not have done it.
    link_ = PublisherStatus::Link::Stopped;
    return unsent;
}

} // namespace dazod8o
