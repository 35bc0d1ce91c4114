// Figures that need the real window (run under a display, e.g. xvfb-run):
//   gui_bench stream [seconds]  rows stored while the simulator sends replies
//                               as fast as 115200 baud carries them; then the CPU at 20
//                               readings a second into 0, 100,000 and 1,000,000 rows, on
//                               the text page and the chart page, refreshing off and on
//   gui_bench table [rows]      memory and append time of the measurement table
//   gui_bench chart [rows]      redraw of 8 curves and a sensor tool at 65,535 rows and at
//                               [rows] (default 1,000,000), beside the planner that
//                               reads every cell
//   gui_bench files [rows]      save and load time of a measurement file
//   gui_bench reading [rows]    at [rows] (default 1,000,000): a mouse move with its box, a
//                               wheel step, a pan step, the time axis, the figures, and
//                               saving the table as CSV and the chart as PNG
//   gui_bench year [rows]       a long log (default 10,000,000 rows, dense: every pixel
//                               column spans whole swings) written as the program saves it:
//                               a new process's start to the chart picture, beside KST's
//                               when kst2 is installed; the load's speed and memory, loading
//                               over the full table; the redraw and planning; a mouse move,
//                               wheel and pan step; readings arriving at 50 a second
//   gui_bench picture FILE PNG  (used by year) load FILE and save its chart as PNG
//   gui_bench workbook [rows]   saving [rows] (default 1,000,000) as an Excel workbook: the
//                               pause of the window, the whole writing, the longest wait
//                               of the window's events meanwhile, memory and file size
//   gui_bench report [rows]     a PDF report of [rows] (default 1,000,000) from the window:
//                               the pause of the window taking the rows, the longest wait of
//                               its events meanwhile, the report's thread's time
#include "app/Dazod8OFrame.h"
#include "chart/ChartPlan.h"
#include "chart/ChartState.h"
#include "device/ObslugaUART.h"
#include "pipeline/ReadingPipeline.h"
#include "recording/DurableFiles.h"
#include "services/WorkbookSaving.h"
#include "sim/PtyThermometer.h"
#include "tests/ShownControls.h"
#include "toolkit/Choosers.h"
#include "views/ChartView.h"
#include "views/MeasurementTable.h"
#include "views/ReportDialog.h"
#include "views/WindowCommands.h"
#include "views/Wykresy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using namespace dazod8o;

namespace {

// The newest main window, and its controls.
Dazod8OFrame* ShownFrame() {
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* frame = dynamic_cast<Dazod8OFrame*>(*it); frame && !frame->IsBeingDeleted())
            return frame;
    return nullptr;
}

ShownControls Controls() {
    return ControlsOf(ShownFrame());
}

} // namespace

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A "VmRSS:"-like line of /proc/self/status, in KiB.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    return -1;
}

long RssKiB() {
    return StatusKiB("VmRSS:");
}

long PeakRssKiB() {
    return StatusKiB("VmHWM:");
}

void Pump(double seconds) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
        // A slice at a time, so a loop that is never idle still ends on time.
        const auto sliceEnd = Clock::now() + std::chrono::milliseconds(20);
        while (loop.Pending() && Clock::now() < sliceEnd)
            loop.Dispatch();
        // What threads posted (a probe's answer, a file's end) runs here too.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A file is read and written on a thread of its own: these return once it
// has ended, the window's events running meanwhile as in the program, and
// give the longest the window thread was busy with one event (or the idle
// work) meanwhile, in ms.
double WaitForFiles(Dazod8OFrame& frame) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    double longest = 0;
    while (frame.Files().Busy()) {
        while (loop.Pending()) {
            const auto start = Clock::now();
            loop.Dispatch();
            longest = std::max(longest, Seconds(start) * 1000);
        }
        const auto start = Clock::now();
        wxTheApp->ProcessPendingEvents(); // the worker's messages, as the program's loop takes them
        wxTheApp->ProcessIdle();
        longest = std::max(longest, Seconds(start) * 1000);
        if (frame.Files().Busy())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return longest;
}

double LoadAndWait(Dazod8OFrame& frame, const wxString& path) {
    ShownFrame()->Uart().ParseMeasurementFile(frame.Model(), frame.Files(), path);
    return WaitForFiles(frame);
}

// The time the window thread takes to start the save (the rows copied for
// the writer) and then its longest wait, in ms.
std::pair<double, double> SaveAndWait(Dazod8OFrame& frame, const wxString& folder) {
    const auto start = Clock::now();
    ShownFrame()->Uart().SaveMeasurementFile(frame.Model(), frame.Files(), folder,
                                             frame.Recording(), frame.Workbooks());
    const double started = Seconds(start) * 1000;
    return {started, WaitForFiles(frame)};
}

// The window's own event loop, as the program runs it, for `seconds`.
void RunLoopFor(double seconds) {
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(static_cast<int>(seconds * 1000));
    loop.Run();
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void WriteLog(const std::string& path, const std::string& columnsPath, int rows,
              double step = 0.01);
wxString NewFolder();
void ForgetPeakRss();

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
    while (!frame->Session().TheLink().PortOpen())
        Pump(0.01);
    const std::uint64_t before = device.MeasurementsSent();
    const int rowsBefore = frame->Model().RowsInUse();

    // ~94 bytes a reply at 11,520 bytes/s: one every 8 ms.
    SimTiming timing;
    timing.unsolicitedMs = 8;
    device.SetTiming(timing);
    Pump(seconds);
    device.SetTiming({});
    Pump(0.5); // let the last replies through
    const std::uint64_t sent = device.MeasurementsSent() - before;
    const int stored = frame->Model().RowsInUse() - rowsBefore;
    std::printf("stream for %.0f s: %llu replies sent, %d rows stored (%.1f rows/s)%s\n", seconds,
                static_cast<unsigned long long>(sent), stored, stored / seconds,
                sent == static_cast<std::uint64_t>(stored) ? ", none lost" : ", MISMATCH");
    frame->Session().Stop();

    // 20 readings a second into a history of each length: the whole
    // process's CPU (all threads) on each page, the window's own event loop
    // running as in the program.
    const wxString folder = NewFolder();
    for (int rows : {0, 100000, 1000000}) {
        const std::string path = std::string((folder + wxT("/historia.txt")).fn_str());
        WriteLog(path, "", std::max(rows, 1));
        LoadAndWait(*frame, wxString::FromUTF8(path));
        std::filesystem::remove(path);
        if (rows == 0)
            ShownFrame()->Readings().Clear();
        Controls().notebook->SetSelection(0);
        frame->GetEventHandler()->ProcessEvent(search);
        while (!frame->Session().TheLink().PortOpen())
            Pump(0.01);
        timing.unsolicitedMs = 50;
        device.SetTiming(timing);
        frame->Model().SetSensorMask(0xFF);
        wxWindow* refresh = wxWindow::FindWindowByLabel(wxString::FromUTF8("WŁĄCZ"), frame);
        const auto cpu = [&](int page, bool autoRefresh) {
            Controls().notebook->SetSelection(static_cast<std::size_t>(page));
            if (refresh && autoRefresh) {
                wxCommandEvent press(wxEVT_BUTTON, refresh->GetId());
                press.SetEventObject(refresh);
                refresh->GetEventHandler()->ProcessEvent(press);
            }
            RunLoopFor(1);
            const double start = ProcessCpuSeconds();
            const int rowsStart = frame->Model().RowsInUse();
            RunLoopFor(10);
            const double used = (ProcessCpuSeconds() - start) / 10 * 100;
            const int added = frame->Model().RowsInUse() - rowsStart;
            if (refresh && autoRefresh) {
                wxCommandEvent press(wxEVT_BUTTON, refresh->GetId());
                press.SetEventObject(refresh);
                refresh->GetEventHandler()->ProcessEvent(press);
            }
            return std::make_pair(used, added);
        };
        const auto text = cpu(0, false), chart = cpu(1, false), refreshing = cpu(1, true);
        std::printf("20 readings/s into %d rows: CPU %.1f %% of a core on the text page, %.1f %% "
                    "on the chart page, %.1f %% with automatic refreshing (goal < 10 %% each; "
                    "%d, %d, %d readings stored in the 10 s)\n",
                    rows, text.first, chart.first, refreshing.first, text.second, chart.second,
                    refreshing.second);
        device.SetTiming({});
        frame->Session().Stop();
    }
    wxRmdir(folder);
    frame->Destroy();
    device.Stop();
    return sent == static_cast<std::uint64_t>(stored) ? 0 : 1;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Readings at 50 a second, as the fastest device period gives them: the GUI
// thread's time to take each one (parse, store, chart index, grid growth
// and scroll, spread over the readings they serve), and all its work
// meanwhile, repaints included, beside the same time with no readings.
void AppendAtFiftyASecond(Dazod8OFrame* frame, int rows) {
    ObslugaUART& uart = ShownFrame()->Uart();
    char reply[160];
    const int readings = 150;
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    std::vector<double> each;
    const auto run = [&](bool send) {
        double taking = 0;
        const double cpuStart = ThreadCpuSeconds();
        for (int i = 0; i < readings; ++i) {
            const auto due = Clock::now() + std::chrono::milliseconds(20);
            if (send) {
                const int n = std::snprintf(
                    reply, sizeof reply,
                    "N:%05d Time:12:00:00 T1=+21.5C T2=+21.6C T3=+21.7C T4=+21.8C T5=+21.9C "
                    "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                    (rows + i) % 100000);
                const double before = ThreadCpuSeconds();
                uart.ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(reply), n);
                each.push_back(ThreadCpuSeconds() - before);
                taking += each.back();
            }
            while (Clock::now() < due) {
                while (loop.Pending())
                    loop.Dispatch();
                wxTheApp->ProcessIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return std::make_pair(taking, ThreadCpuSeconds() - cpuStart);
    };
    // Back to back first, the caches warm: the taking alone.
    const int burst = 10000;
    const double burstStart = ThreadCpuSeconds();
    for (int i = 0; i < burst; ++i) {
        const int n = std::snprintf(reply, sizeof reply,
                                    "N:%05d Time:12:00:00 T1=+21.5C T2=+21.6C T3=+21.7C "
                                    "T4=+21.8C T5=+21.9C T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                                    i % 100000);
        uart.ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(reply), n);
    }
    const double warm = (ThreadCpuSeconds() - burstStart) / burst;
    frame->GridTable().AnnounceRows();
    const auto idle = run(false);
    const auto busy = run(true);
    // The grid catches up every 200 ms: ten readings at this rate. Its
    // telling and scroll, timed by hand.
    const int perCatchUp = 10;
    double catchUp = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < perCatchUp; ++i) {
            const int n = std::snprintf(reply, sizeof reply,
                                        "N:%05d Time:12:00:00 T1=+21.5C T2=+21.6C T3=+21.7C "
                                        "T4=+21.8C T5=+21.9C T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                                        round * perCatchUp + i);
            uart.ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(reply), n);
        }
        const double before = ThreadCpuSeconds();
        frame->GridTable().AnnounceRows();
        ScrollRowIntoView(*Controls().grid, frame->Model().RowsInUse() - 1);
        catchUp += ThreadCpuSeconds() - before;
    }
    const double growth = catchUp / 20 / perCatchUp;
    std::sort(each.begin(), each.end());
    std::printf("readings into %d rows: taking each (parse, store, index, consumers) %.1f us back "
                "to back, %.1f us at 50/s (median; slowest %.0f us: the caches cold after 20 ms "
                "of other work); the Controls().grid's growth and scroll at 50/s %.1f us a reading "
                "(%.0f us "
                "each 200 ms); taking and growth %.1f us warm (goal <= 10 us), %.1f us at 50/s; "
                "the GUI thread's whole work at 50/s, repaints included, %.0f us a reading above "
                "idle\n",
                rows, warm * 1e6, each[each.size() / 2] * 1e6, each.back() * 1e6, growth * 1e6,
                catchUp / 20 * 1e6, (warm + growth) * 1e6, (each[each.size() / 2] + growth) * 1e6,
                (busy.second - idle.second) / readings * 1e6);
}

int Table(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.1);
    const long rssBefore = RssKiB();
    ObslugaUART& uart = ShownFrame()->Uart();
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
    Pump(0.2); // one repaint with the Controls().grid full
    const long rssAfter = RssKiB();
    std::printf("table of %d rows: process RSS %.1f MB (grew %.1f MB, %.0f bytes/row; store "
                "%.1f MB)\n",
                frame->Model().RowsInUse(), rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
                (rssAfter - rssBefore) * 1024.0 / rows,
                (frame->Model().Store().MemoryBytes() + frame->Model().Chart().MemoryBytes()) /
                    1048576.0);
    std::printf("append + parse per row: %.2f us for rows 0..%d, %.2f us for the last %d rows\n",
                firstBatch, batch, lastBatch, batch);
    AppendAtFiftyASecond(frame, frame->Model().RowsInUse());
    frame->Destroy();
    return 0;
}

// Rows as the simulator's replies; the waves advance `step` radians a row.
void Fill(int rows, int from = 0, double step = 0.01) {
    ObslugaUART& uart = ShownFrame()->Uart();
    char reply[200];
    for (int i = from; i < from + rows; ++i) {
        const double phase = i * step;
        const int n = std::snprintf(
            reply, sizeof reply,
            "N:%05d Time:12:%02d:%02d T1=%+.1fC T2=%+.1fC T3=%+.1fC T4=%+.1fC T5=%+.1fC "
            "T6=%+.1fC T7=%+.1fC T8=%+.1fC\r\n",
            i, (i / 60) % 60, i % 60, 20 + 3 * std::sin(phase), 21 + 3 * std::sin(phase + 1),
            22 + 3 * std::sin(phase + 2), 19 + 2 * std::cos(phase), 18 + std::cos(phase * 3),
            24 - std::sin(phase), 25 + 2 * std::sin(phase * 2), 17 + std::cos(phase + 3));
        uart.ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(reply), n);
    }
}

// A new empty folder for the files a benchmark writes.
wxString NewFolder() {
    const wxString folder = wxFileName::CreateTempFileName("dazod8o-bench");
    wxRemoveFile(folder);
    wxMkdir(folder);
    return folder;
}

double Milliseconds(int rounds, const std::function<void()>& work) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return Seconds(start) / rounds * 1000;
}

// One table: the redraw as the program does it, against the planner that
// reads every cell again (the one before the summaries).
double ChartAt(Dazod8OFrame* frame, int rows, double step, const char* what) {
    const int rounds = rows > 100000 ? 5 : 10;
    ShownFrame()->Readings().Load(MeasurementStore{}, 0);
    Controls().grid->AppendRows(20);
    Fill(rows, 0, step);
    frame->Model().SetSensorMask(0xFF);
    wxBitmap bitmap(800, 500);
    wxMemoryDC dc(bitmap);
    const double draw = Milliseconds(rounds, [&] { Wykresy(frame->Model()).DrawChart(dc); });
    const MeasurementStore& store = frame->Model().Store();
    const ChartIndex& index = frame->Model().Chart();
    const double plan = Milliseconds(rounds, [&] {
        (void)PlanChart(800, 500, store, index, frame->Model().RowsInUse(), 10,
                        frame->Model().SensorMask());
    });
    const double oldPlan = Milliseconds(rows > 100000 ? 2 : rounds, [&] {
        (void)PlanChartByReadingCells(800, 500, store, frame->Model().RowsInUse(), 10,
                                      frame->Model().SensorMask());
    });
    // A sensor tool pressed on the chart page: the handler and the repaint.
    const double tool = Milliseconds(rounds, [&] {
        wxCommandEvent press(wxEVT_TOOL, 1006);
        frame->GetEventHandler()->ProcessEvent(press);
        Controls().chartPanel->Update();
    });
    std::printf("%9d rows, %s: redraw %.1f ms (planning %.2f ms, the rest is stroking the "
                "curves); the planner reading every cell %.1f ms, a redraw with it ~%.1f ms; "
                "sensor tool pressed %.1f ms\n",
                rows, what, draw, plan, oldPlan, draw - plan + oldPlan, tool);
    return draw;
}

int ChartTiming(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Controls().notebook->SetSelection(1);
    Pump(0.3);
    // The same picture from a short and a long history: five swings over the table.
    const double small = ChartAt(frame, 65535, 5 * 6.2832 / 65535, "the same picture");
    const double large = ChartAt(frame, rows, 5 * 6.2832 / rows, "the same picture");
    std::printf("redraw at %d rows / redraw at 65535 rows, the same picture: %.2f (goal <= 1.5); "
                "redraw at %d rows %.1f ms (goal < 50 ms)\n",
                rows, large / small, rows, large);
    // A swing every 628 rows: at a million rows every pixel column holds
    // whole swings, and stroking those tall columns costs more.
    ChartAt(frame, 65535, 0.01, "a swing every 628 rows");
    ChartAt(frame, rows, 0.01, "a swing every 628 rows");
    frame->Destroy();
    return 0;
}

int FileTiming(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.1);
    Fill(rows);
    const wxString folder = NewFolder();
    const wxString path = folder + wxT("/bench.txt");
    SetFolderChooser([&](const FolderRequest&) { return Choice{true, folder}; });
    SetFileChooser([&](const FileRequest&) { return Choice{true, path}; });
    const long rssBefore = RssKiB();
    auto start = Clock::now();
    const auto saving = SaveAndWait(*frame, folder);
    const double save = Seconds(start);
    const wxULongLong size = wxFileName::GetSize(path);
    ForgetPeakRss();
    start = Clock::now();
    const double loadWait = LoadAndWait(*frame, path);
    const double load = Seconds(start);
    std::printf("file of %d rows (%.1f MB): save %.3f s, load %.3f s (rows read back: %d); "
                "process RSS after the load %.1f MB\n",
                rows, size.ToDouble() / 1048576.0, save, load, frame->Model().RowsInUse(),
                RssKiB() / 1024.0);
    // Both on a thread of their own: what the window thread itself spends.
    const MeasurementModel& table = frame->Model();
    const double copyRows =
        Milliseconds(3, [&] { (void)table.Store().CopyOfFirstRows(std::size_t(rows)); });
    const double copyCsv = Milliseconds(3, [&] {
        (void)table.Store().CopyOfFirstRows(std::size_t(rows));
        ChartIndex index(table.Chart());
        ReceiptTimes times(table.Receipts());
    });
    std::printf("on the window thread: the save's copy of the rows %.1f ms (TXT), %.1f ms with the "
                "chart's values and times (CSV), %.1f ms to start it; its longest wait while the "
                "save ran %.1f ms, while the load ran (the rows swapped in at the end) %.1f ms; "
                "process RSS before the load %.1f MB, peak while loading over the table %.1f MB\n",
                copyRows, copyCsv, saving.first, saving.second, loadWait, rssBefore / 1024.0,
                PeakRssKiB() / 1024.0);
    wxRemoveFile(path);
    wxRmdir(folder);
    frame->Destroy();
    return frame->Model().RowsInUse() == rows ? 0 : 1;
}

void Mouse(wxEventType type, int x, int y, int wheel = 0) {
    wxMouseEvent event(type);
    event.SetPosition({x, y});
    event.SetEventObject(Controls().chartPanel);
    event.m_wheelRotation = wheel;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    Controls().chartPanel->GetEventHandler()->ProcessEvent(event);
}

struct UserSteps {
    double hover = 0, wheel = 0, pan = 0;
    int wheelSteps = 0;
    ChartShown zoomed; // after the wheel steps
};

// Hover, wheel and pan on the chart as the user makes them: each the event,
// then the repaint it asked for. The chart is left zoomed and panned.
UserSteps TimeUserSteps() {
    Controls().chartPanel->Refresh(true);
    Controls().chartPanel->Update();
    ChartView* view = ShownFrame()->Chart();
    const ChartPlan whole = *view->Plan();
    const int y = (whole.yAxisEnd.y + whole.chartOrigin.y) / 2;
    UserSteps steps;
    int x = whole.chartOrigin.x;
    steps.hover = Milliseconds(200, [&] {
        x = x + 3 > whole.xAxisEnd.x ? whole.chartOrigin.x : x + 3;
        Mouse(wxEVT_MOTION, x, y);
        Controls().chartPanel->Update();
    });
    const int middle = (whole.chartOrigin.x + whole.xAxisEnd.x) / 2;
    steps.wheel = Milliseconds(20, [&] {
        Mouse(wxEVT_MOUSEWHEEL, middle, y, 120);
        Controls().chartPanel->Update();
        ++steps.wheelSteps;
    });
    steps.zoomed = view->Shown();
    Mouse(wxEVT_RIGHT_DOWN, middle, y);
    int panX = middle;
    steps.pan = Milliseconds(20, [&] {
        panX += 10;
        Mouse(wxEVT_MOTION, panX, y);
        Controls().chartPanel->Update();
    });
    Mouse(wxEVT_RIGHT_UP, panX, y);
    return steps;
}

int ReadingTiming(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Controls().notebook->SetSelection(1);
    Pump(0.3);
    Fill(rows, 0, 5 * 6.2832 / rows);
    frame->Model().SetSensorMask(0xFF);
    ChartView* view = ShownFrame()->Chart();
    const UserSteps steps = TimeUserSteps();
    const double timeAxis = Milliseconds(4, [&] {
        view->RunMenuCommand(ChartView::ID_TIME_AXIS);
        Controls().chartPanel->Update();
    });
    const double figuresZoomed = Milliseconds(5, [&] { (void)view->FiguresMessage(); });
    view->ShowWhole();
    Controls().chartPanel->Update();
    const double figuresWhole = Milliseconds(3, [&] { (void)view->FiguresMessage(); });
    const double redraw = Milliseconds(5, [&] {
        Controls().chartPanel->Refresh(true);
        frame->GridTable().SetValue(0, 0, wxT("N:00000")); // the picture is stale
        Controls().chartPanel->Update();
    });
    std::printf("%d rows, 8 curves: mouse move with its box %.2f ms (a full redraw %.1f ms); "
                "wheel step %.1f ms (%d steps down to rows %d..%d); pan step %.1f ms; time axis "
                "on/off %.1f ms; figures of the shown rows %.1f ms zoomed, %.1f ms of all rows\n",
                rows, steps.hover, redraw, steps.wheel, steps.wheelSteps, steps.zoomed.first,
                steps.zoomed.end - 1, steps.pan, timeAxis, figuresZoomed, figuresWhole);

    const wxString folder = NewFolder();
    wxString path = folder + wxT("/bench.csv");
    SetFolderChooser([&](const FolderRequest&) { return Choice{true, folder}; });
    SetFileChooser([&](const FileRequest&) { return Choice{true, path}; });
    auto start = Clock::now();
    SaveAndWait(*frame, folder);
    const double csv = Seconds(start);
    const double csvMB = wxFileName::GetSize(path).ToDouble() / 1048576.0;
    wxRemoveFile(path);
    path = folder + wxT("/wykres.png");
    start = Clock::now();
    view->RunMenuCommand(ChartView::ID_SAVE_PICTURE);
    const double png = Seconds(start);
    const double pngKB = wxFileName::GetSize(path).ToDouble() / 1024.0;
    wxRemoveFile(path);
    wxRmdir(folder);
    SetFolderChooser({});
    SetFileChooser({});
    std::printf("%d rows saved as CSV: %.2f s, %.1f MB; the chart as PNG: %.0f ms, %.0f KB\n", rows,
                csv, csvMB, png * 1000, pngKB);
    frame->Destroy();
    return 0;
}

// A long log: a swing every 628 rows, so each pixel column of the whole
// table spans whole swings, as days and nights do in a year of readings.
// Written as the program saves it, and the same readings as plain columns
// for other tools.
void WriteLog(const std::string& path, const std::string& columnsPath, int rows, double step) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::FILE* columns = columnsPath.empty() ? nullptr : std::fopen(columnsPath.c_str(), "wb");
    char row[256];
    for (int i = 0; i < rows; ++i) {
        const double phase = i * step;
        const int t[8] = {
            int(std::lround(10 * (20 + 3 * std::sin(phase)))),
            int(std::lround(10 * (21 + 3 * std::sin(phase + 1)))),
            int(std::lround(10 * (22 + 3 * std::sin(phase + 2)))),
            int(std::lround(10 * (19 + 2 * std::cos(phase)))),
            int(std::lround(10 * (18 + std::cos(phase * 3)))),
            int(std::lround(10 * (24 - std::sin(phase)))),
            int(std::lround(10 * (25 + 2 * std::sin(phase * 2)))),
            int(std::lround(10 * (17 + std::cos(phase + 3)))),
        };
        const int seconds = (i * 3) % 86400;
        int n = std::snprintf(row, sizeof row, "N:%05d;Time:%02d:%02d:%02d;", i % 100000,
                              seconds / 3600, seconds / 60 % 60, seconds % 60);
        for (int s = 0; s < 8; ++s)
            n +=
                std::snprintf(row + n, sizeof row - n, "T%d=+%d.%dC;", s + 1, t[s] / 10, t[s] % 10);
        std::fwrite(row, 1, static_cast<std::size_t>(n), file);
        if (!columns)
            continue;
        n = std::snprintf(row, sizeof row, "%d", i);
        for (int s = 0; s < 8; ++s)
            n += std::snprintf(row + n, sizeof row - n, " %d.%d", t[s] / 10, t[s] % 10);
        row[n++] = '\n';
        std::fwrite(row, 1, static_cast<std::size_t>(n), columns);
    }
    std::fclose(file);
    if (columns)
        std::fclose(columns);
}

// A command's wall time in seconds, or -1 when it failed.
double TimedCommand(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    return status == 0 ? Seconds(start) : -1;
}

// The peak so far forgotten: the next VmHWM is the peak from now on.
void ForgetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int Picture(const char* file, const char* png) {
    Dazod8OFrame* frame = ShowMainWindow();
    frame->Model().SetSensorMask(0xFF);
    LoadAndWait(*frame, wxString::FromUTF8(file));
    Controls().notebook->SetSelection(1);
    SetFileChooser([&](const FileRequest&) { return Choice{true, wxString::FromUTF8(png)}; });
    ShownFrame()->Chart()->RunMenuCommand(ChartView::ID_SAVE_PICTURE);
    frame->Destroy();
    return wxFileName::FileExists(wxString::FromUTF8(png)) ? 0 : 1;
}

int Year(int rows) {
    const wxString folder = NewFolder();
    const std::string path = std::string((folder + wxT("/rok.txt")).fn_str());
    const std::string columns = std::string((folder + wxT("/rok.dat")).fn_str());
    auto start = Clock::now();
    WriteLog(path, columns, rows);
    const double mb = std::filesystem::file_size(path) / 1e6;
    std::printf("a log of %d rows: %.0f MB as the program saves it (written in %.1f s)\n", rows, mb,
                Seconds(start));

    // Start to picture, each in a new process, the file read from the page
    // cache (both read it once before).
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string png = std::string((folder + wxT("/wykres.png")).fn_str());
    const std::string quiet = " > /dev/null 2>&1";
    std::system(("cat '" + path + "' '" + columns + "' > /dev/null").c_str());
    double ours = 1e9;
    for (int round = 0; round < 2; ++round)
        ours = std::min(
            ours, TimedCommand("'" + self + "' picture '" + path + "' '" + png + "'" + quiet));
    std::printf("start -> picture of %d rows: %.2f s (goal < 4 s at 10,000,000 rows)\n", rows,
                ours);
    if (std::system("command -v kst2 > /dev/null 2>&1") == 0) {
        double kst = 1e9;
        for (int round = 0; round < 2; ++round)
            kst = std::min(kst, TimedCommand("kst2 '" + columns +
                                             "' -x 1 -P p -y 2 -y 3 -y 4 -y "
                                             "5 -y 6 -y 7 -y 8 -y 9 --png '" +
                                             png + ".kst.png'" + quiet));
        std::printf("KST 2 (kst2 --png, the same readings as %.0f MB of plain columns): %.2f s; "
                    "KST / this program %.1f (goal >= 2.5)\n",
                    std::filesystem::file_size(columns) / 1e6, kst, kst / ours);
    } else {
        std::printf("KST 2 not installed (apt-get install kst): no comparison\n");
    }

    // In this process: the load, then a second load over the full table.
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.1);
    frame->Model().SetSensorMask(0xFF);
    const long rssEmpty = RssKiB();
    start = Clock::now();
    LoadAndWait(*frame, wxString::FromUTF8(path));
    const double load = Seconds(start);
    Pump(0.1);
    const long rssLoaded = RssKiB();
    std::printf("load of %d rows: %.2f s, %.0f MB/s (goal >= 300 MB/s); process RSS after the "
                "load %.0f MB (goal <= 600 MB at 10,000,000 rows), %.1f bytes a row above the "
                "empty window\n",
                frame->Model().RowsInUse(), load, mb / load, rssLoaded / 1024.0,
                (rssLoaded - rssEmpty) * 1024.0 / rows);
    ForgetPeakRss();
    start = Clock::now();
    LoadAndWait(*frame, wxString::FromUTF8(path));
    const double again = Seconds(start);
    Pump(0.1);
    const long peak = PeakRssKiB(), rssAgain = RssKiB();
    std::printf("the same file loaded over the full table: %.2f s; peak RSS %.0f MB, after %.0f "
                "MB: peak / final %.2f (goal <= 1.3)\n",
                again, peak / 1024.0, rssAgain / 1024.0, double(peak) / rssAgain);

    Controls().notebook->SetSelection(1);
    Pump(0.3);
    wxBitmap bitmap(800, 500);
    wxMemoryDC dc(bitmap);
    const double draw = Milliseconds(5, [&] { Wykresy(frame->Model()).DrawChart(dc); });
    const MeasurementStore& store = frame->Model().Store();
    const ChartIndex& index = frame->Model().Chart();
    std::vector<double> plans;
    for (int i = 0; i < 20; ++i)
        plans.push_back(Milliseconds(1, [&] {
            (void)PlanChart(800, 500, store, index, frame->Model().RowsInUse(), 10,
                            frame->Model().SensorMask());
        }));
    std::sort(plans.begin(), plans.end());
    std::printf("%d dense rows: redraw %.1f ms (goal <= 20 ms); planning median %.2f ms, "
                "slowest %.2f ms (goal <= 2 ms)\n",
                rows, draw, plans[plans.size() / 2], plans.back());
    const UserSteps steps = TimeUserSteps();
    ShownFrame()->Chart()->ShowWhole();
    Controls().chartPanel->Update();
    std::printf("%d rows: mouse move with its box %.2f ms, wheel step %.2f ms, pan step %.2f ms "
                "(goal <= 16 ms each)\n",
                rows, steps.hover, steps.wheel, steps.pan);

    // The same number of rows as five slow swings: the smooth picture, drawn
    // as a line.
    const std::string smooth = std::string((folder + wxT("/gladki.txt")).fn_str());
    WriteLog(smooth, "", rows, 5 * 6.2832 / rows);
    LoadAndWait(*frame, wxString::FromUTF8(smooth));
    std::filesystem::remove(smooth);
    Controls().notebook->SetSelection(1);
    Pump(0.3);
    const double smoothDraw = Milliseconds(5, [&] { Wykresy(frame->Model()).DrawChart(dc); });
    std::printf("%d smooth rows: redraw %.1f ms; dense / smooth %.2f (goal <= 3)\n", rows,
                smoothDraw, draw / smoothDraw);
    Controls().notebook->SetSelection(0);
    Pump(0.3);
    AppendAtFiftyASecond(frame, frame->Model().RowsInUse());
    frame->Destroy();
    std::filesystem::remove_all(std::string(folder.fn_str()));
    return 0;
}

// The process's CPU for one input made through the display (XTEST), until
// the window has done all it does for it, a second later: what a press starts
// (a toolkit's fade, redraws at the following frames) is counted too. The CPU
// of an idle second is taken off. Milliseconds, the median of `rounds`.
double CpuPerPress(int rounds, const std::function<void()>& press) {
    // The window's own loop, as the program runs it: a loop of the bench's
    // own would send idle events the program never gets. The idle second
    // comes after a second's rest, so nothing of the last press is in it.
    const auto idle = [] {
        RunLoopFor(1.0);
        const double cpu = ProcessCpuSeconds();
        RunLoopFor(1.0);
        return ProcessCpuSeconds() - cpu;
    };
    std::vector<double> costs;
    for (int i = 0; i < rounds; ++i) {
        const double quiet = idle();
        const double cpu = ProcessCpuSeconds();
        press();
        RunLoopFor(1.0);
        costs.push_back(std::max(0.0, ProcessCpuSeconds() - cpu - quiet) * 1000);
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

// Presses as a user makes them, through the display, at a long table: a
// sensor tool clicked, a zoom step (the + key) and a pan step (the arrow key)
// on the chart. Run it under a window manager (openbox) for
// the keys to reach the chart as on a desktop.
int Presses(int rows) {
    const wxString folder = NewFolder();
    const std::string path = std::string((folder + wxT("/naciski.txt")).fn_str());
    WriteLog(path, "", rows, 0.01);
    Dazod8OFrame* frame = ShowMainWindow();
    frame->Raise();
    Pump(0.5);
    LoadAndWait(*frame, wxString::FromUTF8(path));
    std::filesystem::remove(path);
    frame->Model().SetSensorMask(0xFF);
    Controls().notebook->SetSelection(1);
    Pump(0.5);
    wxUIActionSimulator user;

    // The first sensor tool: found by clicking along its bar until sensor 1
    // turns off, then on again.
    wxToolBar* sensors = nullptr;
    for (wxWindow* child : Controls().chartPanel->GetParent()->GetChildren())
        if (auto* bar = dynamic_cast<wxToolBar*>(child))
            sensors = bar;
    int toolX = -1;
    const wxRect bar = sensors ? sensors->GetScreenRect() : wxRect();
    for (int x = bar.x + 3; sensors && x < bar.x + 60 && toolX < 0; x += 4) {
        user.MouseMove(x, bar.y + bar.height / 2);
        Pump(0.05);
        user.MouseClick();
        Pump(0.2);
        if (!(frame->Model().SensorMask() & 1u))
            toolX = x;
    }
    double tool = -1;
    if (toolX >= 0) {
        user.MouseClick(); // sensor 1 back on
        Pump(0.3);
        tool = CpuPerPress(11, [&] { user.MouseClick(); });
    }

    const wxRect chart = Controls().chartPanel->GetScreenRect();
    user.MouseMove(chart.x + chart.width / 2, chart.y + chart.height / 2);
    Pump(0.1);
    ChartView* view = ShownFrame()->Chart();
    const ChartShown whole = view->Shown();
    Controls().chartPanel->SetFocus();
    Pump(0.2);
    const double plus = CpuPerPress(11, [&] { user.Char('+'); });
    const ChartShown zoomed = view->Shown();
    const double pan = CpuPerPress(11, [&] { user.Char(WXK_RIGHT); });
    const ChartShown panned = view->Shown();
    std::printf("%d rows, 8 curves, each press through the display, the process's CPU until "
                "idle (median of 11, a second each, idle time taken off; goal < 20 ms each):\n"
                "  sensor tool click %.1f ms%s\n"
                "  zoom step (+ on the chart) %.1f ms (rows shown %d..%d after 11 steps)%s\n"
                "  pan step (right arrow) %.1f ms (rows shown %d..%d after 11 steps)%s\n",
                rows, tool, toolX < 0 ? " (the tool was not found)" : "", plus, zoomed.first,
                zoomed.end - 1,
                zoomed.first == whole.first && zoomed.end == whole.end
                    ? " (no key reached the chart: run under a window manager)"
                    : "",
                pan, panned.first, panned.end - 1,
                panned.first == zoomed.first ? " (no step made)" : "");
    frame->Destroy();
    std::filesystem::remove_all(std::string(folder.fn_str()));
    return 0;
}

int WorkbookTiming(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.3);
    Fill(rows);
    const wxString folder = NewFolder();
    const wxString path = folder + wxT("/bench.xlsx");
    SetFolderChooser([&](const FolderRequest&) { return Choice{true, folder}; });
    SetFileChooser([&](const FileRequest&) { return Choice{true, path, 2}; });
    const long rssBefore = RssKiB();
    const auto start = Clock::now();
    ShownFrame()->Uart().SaveMeasurementFile(frame->Model(), frame->Files(), folder,
                                             frame->Recording(), frame->Workbooks());
    const double taken = Seconds(start);
    // The window's events meanwhile: the longest time between two turns of
    // its loop, while a reading a second keeps arriving.
    double longestMs = 0;
    long rssPeak = RssKiB();
    int arrived = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto turn = Clock::now(), lastReading = Clock::now();
        while (frame->Workbooks().BeingWritten()) {
            while (loop.Pending())
                loop.Dispatch();
            wxTheApp->ProcessIdle();
            if (Seconds(lastReading) >= 1) {
                Fill(1, rows + arrived++);
                lastReading = Clock::now();
            }
            longestMs = std::max(longestMs, Seconds(turn) * 1000);
            rssPeak = std::max(rssPeak, RssKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            turn = Clock::now();
        }
    }
    const double whole = Seconds(start);
    const double mb = wxFileName::GetSize(path).ToDouble() / 1048576.0;
    std::printf("%d rows saved as a workbook: the window paused %.2f s taking the rows, the file "
                "written in %.1f s (%.0f rows/s), %.1f MB; the window's longest wait meanwhile "
                "%.0f ms, %d readings stored while it wrote; RSS grew by %.0f MB at most\n",
                rows, taken, whole, rows / whole, mb, longestMs, arrived,
                (rssPeak - rssBefore) / 1024.0);
    wxRemoveFile(path);
    wxRmdir(folder);
    SetFolderChooser({});
    SetFileChooser({});
    frame->Destroy();
    return 0;
}

#if DAZOD8O_REPORT
// The report's dialog answered OK without being shown, as a user who takes
// what it offers.
class AcceptDialogs : public wxModalDialogHook {
public:
    AcceptDialogs() { Register(); }
    ~AcceptDialogs() override { Unregister(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

int ReportTiming(int rows) {
    Dazod8OFrame* frame = ShowMainWindow();
    Pump(0.3);
    Fill(rows);
    const wxString folder = NewFolder();
    const wxString path = folder + wxT("/bench.pdf");
    SetFileChooser([&](const FileRequest&) { return Choice{true, path}; });
    frame->LastReportChoices().period = ReportPeriod::Table;
    AcceptDialogs accept;
    const auto start = Clock::now();
    wxCommandEvent ask(wxEVT_MENU, ID_REPORT);
    frame->GetEventHandler()->ProcessEvent(ask);
    const double taken = Seconds(start);
    // The window's events meanwhile: the longest time between two turns of
    // its loop, while a reading a second keeps arriving.
    double longestMs = 0;
    int arrived = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto turn = Clock::now(), lastReading = Clock::now();
        while (frame->Reports().Running()) {
            while (loop.Pending())
                loop.Dispatch();
            wxTheApp->ProcessIdle();
            if (Seconds(lastReading) >= 1) {
                Fill(1, rows + arrived++);
                lastReading = Clock::now();
            }
            longestMs = std::max(longestMs, Seconds(turn) * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            turn = Clock::now();
        }
    }
    const double kb = wxFileName::GetSize(path).ToDouble() / 1024.0;
    std::printf("%d rows as a PDF report: the window paused %.0f ms from the menu to the thread's "
                "start (the dialogs answered at once); its longest wait meanwhile %.0f ms (the "
                "rows copied into the room the thread made among them); the report's thread "
                "took %.2f s in all, the file %.0f KB; %d readings stored while it wrote%s\n",
                rows, taken * 1000, longestMs, frame->Reports().LastThreadSeconds(), kb, arrived,
                wxFileExists(path) ? "" : " (NO FILE WRITTEN)");
    wxRemoveFile(path);
    wxRmdir(folder);
    SetFileChooser({});
    frame->Destroy();
    return 0;
}

#endif

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // The window records what it measures: into a folder of the run's own,
    // never among the user's recordings.
    const std::filesystem::path dataHome =
        std::filesystem::temp_directory_path() /
        ("dazod8o-bench-data-" + std::to_string(dazod8o::CurrentProcessId()));
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dataHome / "config").c_str(), 1);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "needs a display (try xvfb-run)\n");
        return 1;
    }
    // A benchmark never waits on a box: what the toolkit logs goes to stderr.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();
    int result = 2;
    if (mode == "stream")
        result = Stream(argc > 2 ? std::atof(argv[2]) : 30);
    else if (mode == "chart")
        result = ChartTiming(argc > 2 ? std::atoi(argv[2]) : 1000000);
    else if (mode == "files")
        result = FileTiming(argc > 2 ? std::atoi(argv[2]) : 65535);
    else if (mode == "table")
        result = Table(argc > 2 ? std::atoi(argv[2]) : 1000000);
    else if (mode == "reading")
        result = ReadingTiming(argc > 2 ? std::atoi(argv[2]) : 1000000);
    else if (mode == "year")
        result = Year(argc > 2 ? std::atoi(argv[2]) : 10000000);
    else if (mode == "picture" && argc > 3)
        result = Picture(argv[2], argv[3]);
    else if (mode == "workbook")
        result = WorkbookTiming(argc > 2 ? std::atoi(argv[2]) : 1000000);
#if DAZOD8O_REPORT
    else if (mode == "report")
        result = ReportTiming(argc > 2 ? std::atoi(argv[2]) : 1000000);
#endif
    else if (mode == "presses")
        result = Presses(argc > 2 ? std::atoi(argv[2]) : 10000000);
    else
        std::fprintf(stderr, "usage: gui_bench stream [seconds] | table [rows] | chart [rows] | "
                             "files [rows] | reading [rows] | year [rows] | workbook [rows] | "
                             "report [rows] | presses [rows]\n");
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return result;
}
