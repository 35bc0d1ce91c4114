// A program that records fast readings until it is killed: for each reading
// handed to the recorder it prints "<number> <steady clock in ms>", so the
// killer knows what had arrived, and when.
#include "RecordingTestSupport.h"
#include "recording/Recorder.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace dazod8o;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: recorder_child FOLDER [PERIOD_MS]\n");
        return 2;
    }
    const int periodMs = argc > 2 ? std::stoi(argv[2]) : 2;
    Recorder::Options options;
    options.folder = argv[1];
    Recorder recorder(std::move(options));
    for (int number = 1;; ++number) {
        const Reading reading = testing_support::ReadingOf(number, ReceiptNow());
        recorder.Take(reading, number - 1);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        std::printf("%d %lld\n", number, static_cast<long long>(now));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
}
