// The main window: the handlers behind the layout.
#pragma once

#include "audit/AuditEvents.h"

#include "device/ObslugaUART.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "services/MeasurementFiles.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramNotifications.h"
#include "services/ProgramPublishing.h"
#include "services/ProgramRecording.h"
#include "services/ReportWriting.h"
#include "services/WorkbookSaving.h"
#include "session/DeviceSession.h"
#include "toolkit/FileJobs.h"
#include "toolkit/Folders.h"
#include "toolkit/Timery.h"
#include "toolkit/WindowTitle.h"
#include "views/GUIFrame.h"
#include "views/ReportDialog.h"
#include "views/WindowRoom.h"

#include <functional>
#include <memory>
#include <wx/timer.h>

namespace dazod8o {
class ChartView;
class ExtendedPage;
class MeasurementTable;
} // namespace dazod8o

class Dazod8OFrame : public GUIFrame {
public:
    explicit Dazod8OFrame(wxWindow* parent);
    ~Dazod8OFrame() override;

    // The measurements the window shows.
    dazod8o::MeasurementModel& Model() { return *model_; }
    // The grid's view of them.
    dazod8o::MeasurementTable& GridTable();

    // Runs the start-up step if no activation has reached the frame yet (some
    // window managers, or none, never activate a newly shown window).
    void EnsureStarted();
    // Sizes the window for its largest page.
    void FitPages();
    // Offers back a recording that a program which died left behind, loading
    // the one the user takes into the table; `ending` as for
    // ProgramRecording::OfferAbandonedRecordings.
    void OfferRecordingsLeftBehind(const std::function<bool()>& ending = {});

    // The window's services, each this window's own.
    dazod8o::ProgramRecording& Recording() { return recording_; }
    dazod8o::ProgramPublishing& Publishing() { return publishing_; }
    dazod8o::ProgramAlarms& Alarms() { return alarms_; }
    dazod8o::ProgramNotifications& Notifications() { return notifications_; }
    dazod8o::WorkbookSaving& Workbooks() { return workbooks_; }
#if DAZOD8O_REPORT
    dazod8o::ReportWriting& Reports() {
        return reports_;
    }
    // What the report dialog showed last: it opens with the same again.
    dazod8o::ReportChoices& LastReportChoices() {
        return reportChoices_;
    }
#endif
    dazod8o::DeviceSession& Session() {
        return session_;
    }
    ObslugaUART& Uart() {
        return uart_;
    }
    // The extended page: its fields and what it hears of the session.
    dazod8o::ExtendedPage& Extended() {
        return *extendedPage_;
    }
    FrameTimers& Timers() {
        return frameTimers_;
    }
    dazod8o::ReadingPipeline& Readings() {
        return readings_;
    }
    dazod8o::DialogFolders& Folders() {
        return folders_;
    }
    // The chart page's view: the panel's first event handler.
    dazod8o::ChartView* Chart() {
        return chartView_;
    }

    void OnStepTimer(wxTimerEvent& event);
    void OnTimeoutTimer(wxTimerEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);

    // Measurement files being read or written.
    dazod8o::FileJobs& Files() {
        return files_;
    }

    // A measurement file named on the command line: read as the load tool
    // reads the one chosen, with the same boxes.
    void LoadNamedFile(const wxString& path);

protected:
    void OnActivate(wxActivateEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void OnToolSearch(wxCommandEvent& event) override;
    void OnToolMeasure(wxCommandEvent& event) override;
    void OnToolRefresh(wxCommandEvent& event) override;
    void OnToolSave(wxCommandEvent& event) override;
    void OnToolLoad(wxCommandEvent& event) override;
    void OnToolAbout(wxCommandEvent& event) override;
    void OnNotebookLeftUp(wxMouseEvent& event) override;
    void OnPageChanged(wxNotebookEvent& event) override;
    void OnChartPaint(wxPaintEvent& event) override;
    void OnChartSize(wxSizeEvent& event) override;
    void OnSensorToggle1(wxCommandEvent& event) override;
    void OnSensorToggle2(wxCommandEvent& event) override;
    void OnSensorToggle3(wxCommandEvent& event) override;
    void OnSensorToggle4(wxCommandEvent& event) override;
    void OnSensorToggle5(wxCommandEvent& event) override;
    void OnSensorToggle6(wxCommandEvent& event) override;
    void OnSensorToggle7(wxCommandEvent& event) override;
    void OnSensorToggle8(wxCommandEvent& event) override;
    void OnAutoRefreshButton(wxCommandEvent& event) override;

private:
    // The model is made before the layout, whose grid shows it.
    Dazod8OFrame(wxWindow* parent, std::unique_ptr<dazod8o::MeasurementModel> model);

    void ActivationStep();
    void RoomForTheLongerRefreshLabel();
    // Every consumer of readings, in the order they are handed each one.
    void RegisterConsumers();
    // The alarms' notice under the toolbar.
    void AddAlarmNotice();
    // The table's menu (the window's commands) at `at`, in the grid's
    // coordinates.
    void ShowTableMenu(const wxPoint& at);
    // The window's commands: their keys, the tools' tooltips, and what the
    // menus' commands do.
    void AddCommands();
    void RunWindowCommand(int id);
    // The notice's button, or its key: the alarms waiting are acknowledged
    // by whom the user says; false when the user gave it up.
    bool AcknowledgeAlarms();
    // "Raport PDF…": the dialog, the file, then the report on its thread.
#if DAZOD8O_REPORT
    void MakeReport();
    dazod8o::ReportJob ReportJobFor(const dazod8o::ReportChoices& choices, std::size_t firstRow,
                                    std::size_t lastRow);
#endif
    // Each sensor tool's tooltip: the sensor's name (or "czujnik n") and its key.
    void ShowSensorToolTips();
    struct NamesShown : dazod8o::MeasurementListener {
        explicit NamesShown(Dazod8OFrame& frame) : frame(frame) {}
        void NamesChanged() override {
            frame.ShowSensorToolTips();
            frame.publishing_.SensorNamesChanged(frame.model_->Names());
        }
        Dazod8OFrame& frame;
    };
    // A page reached by a key: shown, the device not read out.
    void ShowPageByKey(int page);
    // Gives the focus back to the window when it was left nowhere, so the keys
    // keep working without a click or Tab.
    void KeepKeysAlive();
    void ToggleSensor(wxCommandEvent& event, int sensor);
    // Each sensor tool pressed while its curve is shown.
    void ShowSensorToolStates();
    // Escape stops a file being read or a report being written, wherever the
    // focus is.
    void OnCharHook(wxKeyEvent& event);
    // A file being read or written closes the window once it has ended;
    // false when the close must wait for it.
    bool FilesLetClose(wxCloseEvent& event);

    std::unique_ptr<dazod8o::MeasurementModel> model_;
    // The audit trail ("dziennik.csv" in the data folder): made first, gone last.
    std::unique_ptr<dazod8o::AuditTrail> audit_;
    std::unique_ptr<dazod8o::AuditAlarms> auditAlarms_;
    std::string closedHow_ = "zamknięty"; // as the close said it
    // A window command that may change settings, with the trail told of what changed.
    void RecordSettingsAround(int id);
    // The device, driven by the frame's timers; what it tells shows in the
    // port field through uart_ and on the extended page.
    FrameTimers frameTimers_;
    SessionTimers timers_{*this, frameTimers_};
    // Where readings go.
    dazod8o::ReadingPipeline readings_;
    dazod8o::DialogFolders folders_;
    dazod8o::DeviceSession session_{readings_, timers_};
    dazod8o::MeasurementFiles measurementFiles_{m_textPage, readings_, folders_};
    ObslugaUART uart_{readings_, m_portText, session_, measurementFiles_};
    dazod8o::ExtendedPage* extendedPage_ = nullptr; // owned by the notebook
    // Measurement files being read or written.
    dazod8o::FileJobs files_;

    dazod8o::ChartView* chartView_ = nullptr; // owned by the panel it handles events of
    wxInfoBarGeneric* notice_ = nullptr;      // the alarms', under the toolbar
    NamesShown namesShown_{*this};
    dazod8o::WindowRoom room_{*this, *m_notebook, *m_grid, *m_textPage};
    // The chart redrawn on its timer ("WYŁĄCZ" on the button).
    bool autoRefresh_ = false;

    dazod8o::WindowTitle title_{this};
    dazod8o::ProgramRecording recording_{*this, title_};
    dazod8o::ProgramPublishing publishing_;
    dazod8o::ProgramAlarms alarms_{*this, title_};
    // Alarms told beyond the window, by the device's name as publishing
    // keeps it and the sensors' names.
    dazod8o::ProgramNotifications notifications_{
        *this, title_, [this] {
            return dazod8o::NotifyContext{publishing_.DeviceName(), model_->Names()};
        }};
    // After the recording: a workbook's end counts its rows as saved there.
    dazod8o::WorkbookSaving workbooks_;
#if DAZOD8O_REPORT
    // Where the report is built (the Windows build waits for libharu).
    dazod8o::ReportWriting reports_;
    dazod8o::ReportChoices reportChoices_;
#endif
};

// Creates, decorates and shows the main window.
Dazod8OFrame* ShowMainWindow();
