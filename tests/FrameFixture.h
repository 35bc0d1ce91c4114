// A fresh main window per test, shown as the program shows it.
#pragma once

#include "GuiHost.h"
#include "RecordingTestSupport.h"
#include "ShownControls.h"
#include "alarms/AlarmActions.h"
#include "app/Dazod8OFrame.h"
#include "audit/AuditTrail.h"
#include "device/ObslugaUART.h"
#include "model/MeasurementModel.h"
#include "store/CsvFile.h"
#include "toolkit/Folders.h"
#include "views/MeasurementTable.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

// The main window a test works on (the newest one not being deleted).
inline Dazod8OFrame* ShownFrame() {
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* frame = dynamic_cast<Dazod8OFrame*>(*it); frame && !frame->IsBeingDeleted())
            return frame;
    return nullptr;
}

// Its controls; none while there is no window.
inline ShownControls Controls() {
    return ControlsOf(ShownFrame());
}

// A control's text as the bytes a test compares.
// The details of each `event` the window's audit trail holds since its last
// start, once its thread has written them (`least` of them, for a while).
inline std::vector<std::string> TrailSinceStart(const std::string& event, std::size_t least = 0) {
    const auto path = dazod8o::DefaultAlarmLogPath().parent_path() / "dziennik.csv";
    std::vector<std::string> found;
    RunUntil(
        [&] {
            found.clear();
            const std::string text = dazod8o::testing_support::ReadAll(path);
            const std::size_t start = text.rfind(",start programu,");
            if (start == std::string::npos)
                return false;
            const std::string run = text.substr(text.rfind('\n', start) + 1);
            for (std::string_view line : dazod8o::CsvLines(run)) {
                dazod8o::AuditLine read;
                if (dazod8o::ReadAuditLine(line, read) && read.event == event)
                    found.push_back(read.details);
            }
            return found.size() >= least;
        },
        3000);
    return found;
}

inline std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Replies taken in as if the link had just read them.
inline void ReceiveText(const std::string& text) {
    ShownFrame()->Uart().ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              static_cast<int>(text.size()));
}

template <class T> void CollectWindows(wxWindow* root, std::vector<T*>& found) {
    for (wxWindow* child : root->GetChildren()) {
        if (auto* match = dynamic_cast<T*>(child))
            found.push_back(match);
        CollectWindows(child, found);
    }
}

// Every window of type T under root, in creation order.
template <class T> std::vector<T*> FindWindows(wxWindow* root) {
    std::vector<T*> found;
    CollectWindows(root, found);
    return found;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        frame = ShowMainWindow(); // with its own dialog folders
        RunFor(20);
    }
    void TearDown() override {
        if (frame) {
            frame->Session().Stop();
            frame->Destroy();
        }
        wxTheApp->ProcessIdle();
    }
    // A click on a tool of either toolbar, as the toolkit delivers it, and
    // whatever file it reads or writes (on a thread of its own) ended.
    void ClickTool(int id) {
        ClickToolOnly(id);
        WaitForFiles();
    }
    // The click alone: a file it starts may still be going.
    void ClickToolOnly(int id) {
        wxCommandEvent event(wxEVT_TOOL, id);
        event.SetEventObject(frame);
        Send(event);
    }
    // Until no file is being read or written (and what ending one shows has
    // been shown).
    void WaitForFiles() {
        RunUntil([this] { return !frame || !frame->Files().Busy(); }, 120000);
    }
    // The measurements the window shows.
    dazod8o::MeasurementModel& Model() { return frame->Model(); }
    // Sends an event straight to the frame's handlers, as the toolkit would.
    void Send(wxEvent& event) { frame->GetEventHandler()->ProcessEvent(event); }
    void Activate(bool active) {
        wxActivateEvent event(wxEVT_ACTIVATE, active, frame->GetId());
        event.SetEventObject(frame);
        Send(event);
    }

    dazod8o::DeviceSession& Session() { return frame->Session(); }
    dazod8o::Link& TheLink() { return frame->Session().TheLink(); }
    bool PortOpen() { return frame && frame->Session().TheLink().PortOpen(); }

    wxWeakRef<Dazod8OFrame> frame;
};
