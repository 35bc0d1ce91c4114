// A private mosquitto broker on 127.0.0.1 at a free port (never the system's
// service), a subscriber that keeps every message it gets, and servers that
// take a connection and never answer.
#pragma once

#include <mosquitto.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dazod8o::testing_support {

// Runs MQTT tests over real sockets on the loopback address. A port the kernel has picked goes
// into the broker's configuration and its URL; starting the broker is a separate call, which
// launches the process and polls that port until it accepts. The subscriber connects by itself
// when made: callbacks on the mosquitto library's network thread fill a message list under a mutex
// and wake the waiting test through a condition variable. The free functions at the end take no
// lock, so they also work inside a wait's condition.
inline int FreeTcpPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel chooses an unused one, and getsockname
    // reads back which.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// A closed loopback port refuses at once, so this is quick enough to call in a polling loop.
inline bool TcpPortAnswers(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answers = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return answers;
}

// A broker's one user, when it takes no anonymous clients.
struct BrokerUser {
    // An empty name stands for no user at all; the password is then not looked at.
    std::string name, password;
};

class Broker {
public:
    // `persistent`: sessions and queued messages survive a restart. With a
    // `user`, only that user with that password may connect.
    explicit Broker(bool persistent = true, const BrokerUser& user = {}) : port_(FreeTcpPort()) {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a literal.
        char folder[] = "/tmp/dazod8o-broker-XXXXXX";
        folder_ = mkdtemp(folder);
        // Started as root the broker becomes the user "mosquitto".
        std::filesystem::permissions(folder_, std::filesystem::perms::all);
        std::ofstream config(folder_ / "broker.conf");
        config << "listener " << port_ << " 127.0.0.1\n"
               << "persistence " << (persistent ? "true" : "false") << "\n"
               << "persistence_location " << folder_.string() << "/\n"
               << "log_dest file " << folder_.string() << "/broker.log\n";
        // Returning here still completes the file: the stream's destructor flushes it before Start
        // can read it.
        if (user.name.empty()) {
            config << "allow_anonymous true\n";
            return;
        }
        const std::filesystem::path passwords = folder_ / "passwords";
        const std::string command = "/usr/bin/mosquitto_passwd -b -c '" + passwords.string() +
                                    "' '" + user.name + "' '" + user.password + "'";
        if (std::system(command.c_str()) != 0)
            return; // the broker then refuses everyone, and the test says so
        // Mode 0644, so that a broker that has given up root for another user can still read the
        // passwords.
        std::filesystem::permissions(passwords, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
        config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
    }
    // The broker has ended before its folder goes, so it writes nothing there during the removal.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Broker() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    int Port() const { return port_; }
    std::string Url(const std::string& prefix = "lab") const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
    }
    // Polls up to 500 times, 10 ms apart, so about 5 s. After Stop it may be called again: port
    // and folder are the same, so a persistent broker finds its sessions. Call Stop between two
    // starts, since pid_ holds one process. A false result leaves pid_ set, and Stop still reaps
    // the child.
    bool Start() {
        const std::string config = (folder_ / "broker.conf").string();
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", config.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and buffered output the
            // child inherited from the test.
            _exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (TcpPortAnswers(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Stop() {
        // Besides "not started", this catches a failed fork: kill with -1 would signal every
        // process the user may signal.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        // Waiting for the end means the broker has saved its state and let go of the port before a
        // restart.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int port_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

// `retained` is the flag as delivered: set when the broker hands over a stored message on
// subscribing, not for one published live.
struct ReceivedMessage {
    std::string topic, payload;
    bool retained = false;
};

// Subscribes to everything with QoS 1 in a session the broker keeps, so what
// is published while it reconnects waits for it.
class Subscriber {
public:
    explicit Subscriber(int port, std::string filter = "#", const BrokerUser& user = {})
        : filter_(std::move(filter)) {
        mosquitto_lib_init();
        static int made = 0;
        // The broker keeps sessions by client id, and two clients with one id would push each
        // other off. In process 4711 the second subscriber is "test-subscriber-4711-2".
        const std::string id =
            "test-subscriber-" + std::to_string(getpid()) + "-" + std::to_string(++made);
        // False asks for a session that outlives the connection. `this` comes back as `self` in
        // the callbacks, so the object must keep its address; its mutex already rules out copying
        // and moving.
        client_ = mosquitto_new(id.c_str(), false, this);
        if (!user.name.empty())
            mosquitto_username_pw_set(client_, user.name.c_str(), user.password.c_str());
        // Subscribing from here repeats it after each reconnect. A refused connection (rc not 0)
        // never subscribes, so WaitSubscribed times out.
        mosquitto_connect_callback_set(client_, [](mosquitto* m, void* self, int rc) {
            auto* me = static_cast<Subscriber*>(self);
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, me->filter_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            auto* me = static_cast<Subscriber*>(self);
            std::lock_guard<std::mutex> lock(me->mutex_);
            // Never cleared, so after a reconnect WaitSubscribed returns at once.
            me->subscribed_ = true;
            me->changed_.notify_all();
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* me = static_cast<Subscriber*>(self);
                std::lock_guard<std::mutex> lock(me->mutex_);
                // Topic and payload are copied because the library frees the message after the
                // callback. The length is passed since a payload has no terminating NUL.
                me->messages_.push_back({m->topic,
                                         std::string(static_cast<const char*>(m->payload),
                                                     static_cast<std::size_t>(m->payloadlen)),
                                         m->retain});
                me->changed_.notify_all();
            });
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        // Callbacks and credentials are set before the network thread starts. The connect below
        // does not wait for the broker, so a test calls WaitSubscribed before it publishes.
        mosquitto_loop_start(client_);
        mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    }
    // Disconnecting lets the network loop finish, so the unforced stop can join its thread. Only
    // then may the client and the members its callbacks use go away.
    ~Subscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    bool WaitSubscribed(int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return subscribed_; });
    }
    // Waits until `done` holds for the messages so far.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                 int timeoutMs) {
        // `done` runs with mutex_ held: it must use the list it is given, as calling Messages() or
        // On() there would deadlock. It is checked before the first wait, so messages already
        // received count.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return done(messages_); });
    }
    // Returns a copy, so the caller can walk it while more messages arrive.
    std::vector<ReceivedMessage> Messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Those on one topic, payloads only.
    std::vector<std::string> On(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const ReceivedMessage& m : Messages())
            if (m.topic == topic)
                payloads.push_back(m.payload);
        return payloads;
    }

private:
    std::string filter_;
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<ReceivedMessage> messages_;
};

// A server on 127.0.0.1 that takes TCP connections and never says a word:
// no TLS handshake, no CONNACK. `unanswered`: its backlog is full, so a
// new connection is never even answered, as at an address that drops
// everything.
class SilentServer {
public:
    explicit SilentServer(bool unanswered = false) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Nobody calls accept: with 16 places the kernel completes the handshakes itself, so
        // clients connect and then hear nothing.
        listen(listener_, unanswered ? 0 : 16);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Never accepted: with a backlog of 0 the first connection fills it
        // and the kernel drops every later SYN.
        if (unanswered)
            filler_ = Connect(port_);
    }
    ~SilentServer() {
        if (filler_ >= 0)
            close(filler_);
        close(listener_);
    }
    int Port() const { return port_; }
    // `tls` changes only the scheme; the socket behind it is the same.
    std::string Url(bool tls, const std::string& prefix = "lab") const {
        return std::string(tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_) + "/" +
               prefix;
    }

private:
    // The socket is returned open, because it has to stay open to hold its place in the backlog.
    static int Connect(int port) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return s;
    }

    int listener_ = -1, filler_ = -1, port_ = 0;
};

// Compares whole topics; MQTT wildcards are not expanded.
inline std::size_t CountOn(const std::vector<ReceivedMessage>& messages, const std::string& topic) {
    std::size_t count = 0;
    for (const ReceivedMessage& m : messages)
        count += m.topic == topic;
    return count;
}

// The device levels readings went under, "<prefix>/<level>/pomiar": one
// thermometer, one level.
inline std::set<std::string> ReadingLevels(const std::vector<ReceivedMessage>& messages,
                                           const std::string& prefix) {
    std::set<std::string> levels;
    const std::string head = prefix + "/", tail = "/pomiar";
    // With prefix "lab", "lab/D1/pomiar" has 13 characters, more than 4 + 7, and yields substr(4,
    // 2), "D1". "lab//pomiar" has just 11 and is left out, so no level is empty. The size test
    // must come first: it keeps the subtractions from wrapping below zero.
    for (const ReceivedMessage& m : messages)
        if (m.topic.size() > head.size() + tail.size() && m.topic.rfind(head, 0) == 0 &&
            m.topic.compare(m.topic.size() - tail.size(), tail.size(), tail) == 0)
            levels.insert(m.topic.substr(head.size(), m.topic.size() - head.size() - tail.size()));
    return levels;
}

} // namespace dazod8o::testing_support
