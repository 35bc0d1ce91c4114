// How long from a reading beyond a limit to its e-mail and its web hook at
// their servers: the alarm keeper judges the reading, the notifier puts the
// message in its queue on disk and sends it, Debian's aiosmtpd and Python's
// http.server (here on 127.0.0.1) keep it as a file. Prints the figures.
#include "tests/MailServers.h"
#include "alarms/AlarmKeeper.h"
#include "notify/Notifier.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace dazod8o;
using namespace dazod8o::testing_support;
using Clock = std::chrono::steady_clock;

// Starts both servers and, in each round, hands the keeper one reading, then polls what the
// servers have taken until both messages are there. The time is measured from just before Take, so
// judging, queueing and sending all count.
int main() {
    char name[] = "/tmp/dazod8o-notify-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(name);
    PythonServer smtp(kSmtpServerScript, folder, "smtp");
    PythonServer hook(kHookServerScript, folder, "hook");
    if (!smtp.Start() || !hook.Start()) {
        std::fprintf(stderr, "the servers did not start (apt-get install python3-aiosmtpd)\n");
        return 1;
    }
    AlarmKeeperOptions keeping;
    keeping.log = folder / "alarmy.csv";
    AlarmKeeper keeper(keeping);
    NotifierOptions options;
    options.settings.smtp = "smtp://127.0.0.1:" + std::to_string(smtp.Port());
    options.settings.from = "chlodnia@apteka.pl";
    options.settings.to = {"jan@apteka.pl"};
    options.settings.webhook = "http://127.0.0.1:" + std::to_string(hook.Port()) + "/alarm";
    options.queue = folder / "powiadomienia";
    options.context = [] { return NotifyContext{"chłodnia", {}}; };
    Notifier notifier(options);
    keeper.Add(notifier);
    AlarmSettings settings;
    // The limit lies between the two values the rounds alternate, 91 and 70, so every round
    // crosses it and has a change to report. Two values on the same side would leave nothing new
    // to wait for.
    settings.sensors[0].high = 80;
    keeper.Configure(settings, ReceiptNow());

    std::vector<double> mail, post;
    for (int round = 0; round < 20; ++round) {
        // Counted before the reading is handed over; a count above these means that this round's
        // message has arrived.
        const std::size_t mails = smtp.Taken().size(), posts = hook.Taken().size();
        Reading reading;
        reading.number = round;
        reading.received = ReceiptNow();
        reading.tenths[0] = round % 2 == 0 ? 91 : 70; // a start, then its end
        const auto start = Clock::now();
        keeper.Take(reading, round);
        // -1 means not seen yet, and keeps each time from being overwritten once set. A round that
        // reaches the ten-second limit leaves -1 in the figures.
        double mailMs = -1, postMs = -1;
        while ((mailMs < 0 || postMs < 0) && Clock::now() - start < std::chrono::seconds(10)) {
            // Read before the servers are asked, so the cost of looking is not added to this
            // pass's figure.
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (mailMs < 0 && smtp.Taken().size() > mails)
                mailMs = ms;
            if (postMs < 0 && hook.Taken().size() > posts)
                postMs = ms;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        mail.push_back(mailMs);
        post.push_back(postMs);
    }
    // Sorts its own copy. With 20 rounds the median is element 10, the upper of the two middle
    // values.
    const auto say = [](const char* what, std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-44s min %6.1f ms, median %6.1f ms, max %6.1f ms\n", what, ms.front(),
                    ms[ms.size() / 2], ms.back());
    };
    std::printf("a reading beyond a limit (or back) to its message at the server, 20 rounds:\n");
    say("  e-mail (SMTP, the message on the server's disk)", mail);
    say("  web hook (HTTP POST, the body on its disk)", post);
    // The queue lies inside the folder, so the notifier is finished before the folder is removed.
    notifier.Finish(std::chrono::milliseconds(0));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
