#include "GuiHost.h"

#include "toolkit/ToolkitTexts.h"
#include "views/ChartView.h"

#include <gtest/gtest.h>

#include "recording/DurableFiles.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

using namespace dazod8o;

namespace {

class TestApp : public wxApp {
public:
    // Leaves out the base version, which would parse the command line a second time for wx's own
    // options.
    bool OnInit() override { return true; }
};

class CapturingLog : public wxLog {
public:
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        // In wx a lower level is more severe, so this keeps warnings too, not just errors, and
        // drops messages and debug output.
        if (level <= wxLOG_Warning)
            errors.push_back(msg);
    }
};

// Null until main installs the target, so TakeLoggedErrors may be called only after that.
CapturingLog* capturingLog = nullptr;

void AssertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    // The failure is not fatal: the test goes on after the assert and is reported at the assert's
    // own file and line.
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assert in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

// Handles what is pending for a slice of time at most: when handling an event
// takes longer than a timer's period (a big chart under a sanitizer), there is
// always one more, and the caller must still get to check its condition.
void Pump() {
    // Needs an active loop, which RunUntil provides for the length of its call.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (loop->Pending() && std::chrono::steady_clock::now() < sliceEnd)
        loop->Dispatch();
    // Outside the timed loop, so queued events and idle work get their turn even when the slice
    // ran out.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// Registered first, so it answers only boxes that no test expected: one that
// nobody answers would wait for a user who is not there.
int realBoxes = 0; // RealBoxes alive

class UnexpectedBoxes : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (realBoxes > 0)
            return wxID_NONE;
        wxString text = dialog->GetTitle();
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
            text += wxT(": ") + message->GetMessage();
        ADD_FAILURE() << "unexpected modal box " << text.utf8_str();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

RealBoxes::RealBoxes() {
    ++realBoxes;
}

RealBoxes::~RealBoxes() {
    --realBoxes;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // The condition is tested after each pump and before the deadline, so even a timeout of 0
    // handles events once, and a condition met in the last round still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunFor(int ms) {
    // A condition that is never met makes the wait last its full time; the false result means
    // nothing here.
    RunUntil([] { return false; }, ms);
}

class ModalAnswers::Hook : public wxModalDialogHook {
public:
    std::deque<int> answers;
    std::vector<SeenDialog> seen;

protected:
    int Enter(wxDialog* dialog) override {
        SeenDialog box;
        box.className = dialog->GetClassInfo()->GetClassName();
        box.caption = dialog->GetTitle();
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            box.caption = message->GetTitle();
            box.message = message->GetMessage();
            box.style = message->GetMessageDialogStyle();
            box.yesLabel =
                wxStripMenuCodes(message->GetYesLabel()); // "&Tak", or "_Tak" in GTK's words
            box.yesLabel.Replace("_", "");
            box.noLabel = wxStripMenuCodes(message->GetNoLabel());
            box.noLabel.Replace("_", "");
        }
        seen.push_back(box);
        SendActivation(false);
        // A real box runs the window's events in a loop of its own while it
        // is open: what the program does meanwhile is seen as with a user.
        RunFor(50);
        SendActivation(true);
        if (answers.empty())
            return wxID_OK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    static void SendActivation(bool active) {
        wxWindow* top = wxTheApp->GetTopWindow();
        if (!top)
            return;
        wxActivateEvent event(wxEVT_ACTIVATE, active, top->GetId());
        event.SetEventObject(top);
        top->GetEventHandler()->ProcessEvent(event);
    }
};

ModalAnswers::ModalAnswers() : hook_(new Hook) {
    hook_->Register();
}

ModalAnswers::~ModalAnswers() {
    // The hook's base class unregisters it on destruction, which puts the earlier hooks back in
    // charge.
    delete hook_;
}

void ModalAnswers::Queue(int answer) {
    hook_->answers.push_back(answer);
}

const std::vector<SeenDialog>& ModalAnswers::Seen() const {
    return hook_->seen;
}

std::vector<wxString> TakeLoggedErrors() {
    // Flushing first brings in messages that other threads logged. The swap then empties the list,
    // so the next call returns only newer ones.
    wxLog::FlushActive();
    std::vector<wxString> taken;
    taken.swap(capturingLog->errors);
    return taken;
}

void AnswerUnexpectedChartMenus() {
    dazod8o::SetChartMenuAnswer([](wxMenu&) {
        ADD_FAILURE() << "unexpected chart menu";
        return static_cast<int>(wxID_NONE);
    });
}

// Each run records into a folder of its own: never the user's recordings,
// and never one that an earlier run left behind.
std::filesystem::path UseOwnRecordingFolder() {
    // The process id keeps runs at the same time apart; the removal covers an id that the system
    // has used before.
    std::filesystem::path base = std::filesystem::temp_directory_path() /
                                 ("dazod8o-test-data-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
#ifdef _WIN32
    _wputenv_s(L"LOCALAPPDATA", base.c_str());
#else
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
#endif
    return base;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const std::filesystem::path dataHome = UseOwnRecordingFolder();

    UsePolishGtkTexts(); // as the program does
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        return 1;
    }
    wxSetAssertHandler(AssertToFailure);
    capturingLog = new CapturingLog;
    delete wxLog::SetActiveTarget(capturingLog);
    wxTheApp->CallOnInit();
    UsePolishToolkitTexts();
    UnexpectedBoxes unexpected;
    unexpected.Register();
    AnswerUnexpectedChartMenus();

    int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return result;
}

#ifndef _WIN32
extern char** environ;

WindowManager::WindowManager() {
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t quiet; // its notes on menus it cannot find
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, program, &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        ADD_FAILURE() << "openbox could not be started (apt-get install openbox)";
        return;
    }
    pid_ = pid;
    // It takes the display over within a moment; the windows it finds are
    // then its own.
    RunFor(700);
}

WindowManager::~WindowManager() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    RunFor(100);
}
#endif // _WIN32
