// The window's side of the device: what the session tells shown in the
// controls and boxes, and the measurement table's files.
#pragma once

#include "session/DeviceSession.h"

#include <cstddef>
#include <cstdint>

class wxString;
namespace dazod8o {
class ReadingPipeline;
struct DialogFolders;
class FileJobs;
class MeasurementModel;
class ProgramRecording;
class WorkbookSaving;
} // namespace dazod8o

class TrybSerwisowy;
struct WindowControls;

// What the window shows of the device session: the port field, the boxes,
// and for the extended page, its controls (through TrybSerwisowy).
class ObslugaUART : public dazod8o::SessionListener {
public:
    ObslugaUART(dazod8o::ReadingPipeline& readings, WindowControls& controls,
                dazod8o::DialogFolders& folders, dazod8o::DeviceSession& session,
                TrybSerwisowy& page)
        : readings_(readings), controls_(controls), folders_(folders), session_(session),
          page_(page) {}
    ~ObslugaUART() override = default;

    // One step of the search over COM1..254; the step timer brings the next.
    void SearchDevice();
    void QueueMeasureCommand();
    std::int32_t ReplyTimeoutMs(std::int32_t baud, std::int32_t count);

    // Stores every complete reply in `text` as a row; returns the number of
    // bytes finished with (the rest must wait for more bytes).
    int ParseMeasurementText(const std::uint8_t* text, int count);

    // Asks first; the program always passes 0.
    void ClearMeasurementTable(int flag);

    // Saves the rows in use after asking for a folder and a file name; a file
    // that cannot be written in full leaves any older file of that name alone.
    // True when the file's writing began (on `files`' thread, or for a
    // workbook, `workbooks` writing it until it ends). The files of
    // `recording` are never written over, and what was saved is counted by
    // its unsaved readings.
    bool SaveMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                             const wxString& startFolder, dazod8o::ProgramRecording& recording,
                             dazod8o::WorkbookSaving& workbooks);
    // Asks for a file and starts reading it on `files`' thread; the table
    // changes only once a file has been read and found to hold measurements.
    void LoadMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                             const wxString& startFolder);
    void ParseMeasurementFile(dazod8o::MeasurementModel& model, dazod8o::FileJobs& files,
                              const wxString& path);

    // The session's events.
    void SearchReached(int port) override;
    void Found(int port) override;
    void NotFound(int deniedPort) override;
    void PortBusy() override;
    void ExtendedBusy() override;
    void PortChanged(int port, bool open) override;
    void LinkSilent() override;
    void ExtendedPortReached(int port) override;
    void ExtendedTrying(int port, int baud) override;
    void ExtendedConnected() override;
    void ExtendedNotFound() override;
    void ExtendedLink(int port, int baud) override;
    void CommandProgress(const dazod8o::ScriptProgress& progress) override;
    void DeviceRefuses(int why) override;
    void ReadoutValues(const dazod8o::DeviceReadout& values) override;
    void SettingsMade() override;
    void SequenceEnded() override;
    void CommandsUnanswered() override;

private:
    bool SaveWorkbook(const dazod8o::MeasurementModel& table, int rows, const wxString& path,
                      std::uint64_t unsaved, dazod8o::ProgramRecording& recording,
                      dazod8o::WorkbookSaving& workbooks);

    dazod8o::ReadingPipeline& readings_;
    WindowControls& controls_;
    dazod8o::DialogFolders& folders_;
    dazod8o::DeviceSession& session_;
    TrybSerwisowy& page_;
};
