// Figures that need the real window (run under a display, e.g. xvfb-run):
//   gui_bench stream [seconds]  rows stored while the simulator sends replies
//                               as fast as 115200 baud carries them
//   gui_bench table [rows]      memory and append time of the measurement table
#include "app/Dazod8OFrame.h"
#include "serial/LinkWorker.h"
#include "sim/PtyThermometer.h"
#include "uart/MeasurementTable.h"
#include "uart/ObslugaUART.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/grid.h>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void Pump(double seconds) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int Stream(double seconds) {
    SimOptions options;
    PtyThermometer device(options);
    if (!device.Start())
        return 1;
    setenv("DAZOD8O_COM1", device.SlavePath().c_str(), 1);
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.1);
    wxCommandEvent search(wxEVT_TOOL, 1000);
    frame->GetEventHandler()->ProcessEvent(search);
    while (!LinkPortOpen())
        Pump(0.01);
    const std::uint64_t before = device.MeasurementsSent();
    const int rowsBefore = measurementCount;

    // ~94 bytes a reply at 11,520 bytes/s: one every 8 ms.
    SimTiming timing;
    timing.unsolicitedMs = 8;
    device.SetTiming(timing);
    Pump(seconds);
    device.SetTiming({});
    Pump(0.5); // let the last replies through
    const std::uint64_t sent = device.MeasurementsSent() - before;
    const int stored = measurementCount - rowsBefore;
    std::printf("stream for %.0f s: %llu replies sent, %d rows stored (%.1f rows/s)%s\n", seconds,
                static_cast<unsigned long long>(sent), stored, stored / seconds,
                sent == static_cast<std::uint64_t>(stored) ? ", none lost" : ", MISMATCH");
    RequestLinkStop();
    WaitForLinkWorkerEnd(kLinkEndWaitMs);
    frame->Destroy();
    device.Stop();
    return sent == static_cast<std::uint64_t>(stored) ? 0 : 1;
}

int Table(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.1);
    const long rssBefore = RssKiB();
    ObslugaUART uart;
    char reply[160];
    const int batch = 10000;
    double firstBatch = 0, lastBatch = 0;
    for (int done = 0; done < rows; done += batch) {
        const auto start = Clock::now();
        for (int i = done; i < done + batch; ++i) {
            const int n = std::snprintf(reply, sizeof reply,
                                        "N:%07d Time:12:%02d:%02d T1=+21.5C T2=+21.6C T3=+21.7C "
                                        "T4=+21.8C T5=+21.9C T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                                        i, (i / 60) % 60, i % 60);
            uart.ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(reply), n);
        }
        const double perRow = Seconds(start) / batch * 1e6;
        if (done == 0)
            firstBatch = perRow;
        lastBatch = perRow;
    }
    Pump(0.2); // one repaint with the grid full
    const long rssAfter = RssKiB();
    std::printf("table of %d rows: process RSS %.1f MB (grew %.1f MB, %.0f bytes/row; store "
                "%.1f MB)\n",
                measurementCount, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
                (rssAfter - rssBefore) * 1024.0 / rows,
                TheMeasurementTable()->Store().MemoryBytes() / 1048576.0);
    std::printf("append + parse per row: %.2f us for rows 0..%d, %.2f us for the last %d rows\n",
                firstBatch, batch, lastBatch, batch);
    frame->Destroy();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "needs a display (try xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    int result = 2;
    if (mode == "stream")
        result = Stream(argc > 2 ? std::atof(argv[2]) : 30);
    else if (mode == "table")
        result = Table(argc > 2 ? std::atoi(argv[2]) : 1000000);
    else
        std::fprintf(stderr, "usage: gui_bench stream [seconds] | table [rows]\n");
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
