// A fresh main window per test, shown as the program shows it.
#pragma once

#include "GuiHost.h"
#include "app/Dazod8OFrame.h"
#include "device/ObslugaUART.h"
#include "model/MeasurementModel.h"
#include "services/Folders.h"
#include "services/MeasurementTable.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/weakref.h>

// A control's text as the bytes a test compares.
inline std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Replies taken in as if the link had just read them.
inline void ReceiveText(const std::string& text) {
    ObslugaUART().ParseMeasurementText(reinterpret_cast<const std::uint8_t*>(text.data()),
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
        lastDirectory.clear();
        frame = ShowMainWindow();
        RunFor(20);
    }
    void TearDown() override {
        if (frame) {
            frame->Session().Stop();
            frame->Destroy();
        }
        wxTheApp->ProcessIdle();
    }
    // A click on a tool of either toolbar, as the toolkit delivers it.
    void ClickTool(int id) {
        wxCommandEvent event(wxEVT_TOOL, id);
        event.SetEventObject(frame);
        Send(event);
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
