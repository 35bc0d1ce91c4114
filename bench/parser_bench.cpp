// Reply parser throughput on one core: replies cut into cells per second.
#include "readings/MeasurementReply.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace dazod8o;

int main() {
    const std::string reply = "N:0001 Time:12:00:00 T1=+21.5C T2=+21.6C T3=+21.7C T4=+21.8C "
                              "T5=+21.9C T6=+22.0C T7=+22.1C T8=+22.2C\r\n";
    // A poll period's worth: ten replies, as at the fastest line speed.
    std::string pending;
    for (int i = 0; i < 10; ++i)
        pending += reply;
    std::size_t rows = 0, cells = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rounds = 200000;
    for (int r = 0; r < rounds; ++r)
        ConsumeMeasurementReplies(pending, [&](const MeasurementReply& parsed) {
            ++rows;
            cells += parsed.cells[9].size();
        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("reply parser: %zu replies in %.2f s = %.0f replies/s on one core (check %zu)\n",
                rows, seconds, double(rows) / seconds, cells);
    return 0;
}
