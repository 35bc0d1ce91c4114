// Link worker figures: CPU of a connected, idle worker; how long a byte takes
// from the device side of the line to the receive buffer; and CPU while a broken reply
// and more noise than the worker can hold wait for a reader.
//   link_bench [idle seconds, default 10]
#include "link/Link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

using namespace dazod8o;

namespace {

// CPU share of this process over `seconds` of doing nothing itself.
double CpuShare(int seconds) {
    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = cpu();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return 100.0 * (cpu() - before) / wall;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    wxInitializer wx;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) || unlockpt(master)) {
        std::perror("pty");
        return 1;
    }
    const std::string slave = ptsname(master);
    const int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
    setenv("DAZOD8O_COM1", slave.c_str(), 1);
    Link link;
    link.SetPort(1);
    link.SetBaudIndex(7); // 115200
    if (!link.Launch())
        return 1;
    while (!link.PortOpen())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    std::printf("idle connected worker: %.3f s CPU in %.1f s = %.2f %% of a core (goal < 2 %%)\n",
                cpu, wall, 100.0 * cpu / wall);

    std::vector<double> latencies;
    for (int i = 0; i < 500; ++i) {
        link.ConsumeReceived([](const std::uint8_t*, std::size_t count) { return count; });
        const char byte = static_cast<char>('A' + i % 26);
        const auto sent = std::chrono::steady_clock::now();
        if (write(master, &byte, 1) != 1)
            return 1;
        while (!link.ReceivePending()) {
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent)
                .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "byte latency, device side to the receive buffer (%zu bytes): median %.0f us, p99 %.0f us, "
        "max %.0f us\n",
        latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
        latencies.back());

    // Nobody reads while a broken reply and 70 KB of noise arrive: the
    // receive buffer and the worker's backlog fill up, and the rest waits in
    // the line's queue. The worker must wait for room, not spin.
    link.ConsumeReceived([](const std::uint8_t*, std::size_t count) { return count; });
    std::string flood = "N:0900 Time:12:00:00 T1=+21.5C ";
    for (int i = 0; i < 70000; ++i)
        flood += "\x55\xaa#~ex3"[i % 7];
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (written < flood.size() && std::chrono::steady_clock::now() < until) {
        const ssize_t n = write(master, flood.data() + written, flood.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("worker held up by a full buffer and backlog (%zu bytes sent): %.2f %% of a core "
                "(goal < 2 %%)\n",
                written, CpuShare(5));

    link.RequestStop();
    link.WaitForWorkerEnd(2000);
    close(held);
    close(master);
    return 0;
}
