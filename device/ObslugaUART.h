// The window's side of the device: the search and what it shows in the port
// field, the measurement request and replies, clearing the table, and the
// measurement files (handed to their service).
#pragma once

#include "audit/AuditTrail.h"

#include "session/DeviceSession.h"

#include <cstddef>
#include <cstdint>

class wxString;
class wxTextCtrl;
namespace dazod8o {
class ReadingPipeline;
class FileJobs;
class MeasurementFiles;
class MeasurementModel;
class ProgramRecording;
class WorkbookSaving;
} // namespace dazod8o

// What the window shows of the search and measuring: the port field says
// "  OK" only while the link the search found is measured on.
class ObslugaUART : public dazod8o::SessionListener {
public:
    ObslugaUART(dazod8o::ReadingPipeline& readings, wxTextCtrl* portText,
                dazod8o::DeviceSession& session, dazod8o::MeasurementFiles& files)
        : readings_(readings), portText_(portText), session_(session), files_(files) {}
    ~ObslugaUART() override = default;
    // Where the device's being found, lost and back is recorded; none: nowhere.
    void SetAudit(dazod8o::AuditTrail* audit) { audit_ = audit; }

    // One step of the search over COM1..254; the step timer brings the next.
    void SearchDevice();
    void QueueMeasureCommand();
    std::int32_t ReplyTimeoutMs(std::int32_t baud, std::int32_t count);

    // Stores every complete reply in `text` as a row; returns the number of
    // bytes finished with (the rest must wait for more bytes).
    int ParseMeasurementText(const std::uint8_t* text, int count);

    // Asks first; the program always passes 0.
    void ClearMeasurementTable(int flag);

    // The measurement files (MeasurementFiles says what each does).
    bool SaveMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                             const wxString& startFolder, dazod8o::ProgramRecording& recording,
                             dazod8o::WorkbookSaving& workbooks);
    // The port field is emptied before the file is asked for.
    void LoadMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                             const wxString& startFolder);
    void ParseMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                              const wxString& path);

    // The session's events.
    void SearchReached(int port) override;
    void Found(int port) override;
    void NotFound(int deniedPort) override;
    void PortBusy() override;
    void PortChanged(int port, bool open) override;
    void MeasuringEnded() override;

private:
    dazod8o::AuditTrail* audit_ = nullptr;
    bool portLost_ = false;
    void ShowPort(const wxString& text);

    dazod8o::ReadingPipeline& readings_;
    wxTextCtrl* portText_;
    dazod8o::DeviceSession& session_;
    dazod8o::MeasurementFiles& files_;
};
