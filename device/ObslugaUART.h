// Basic-mode protocol: device search, measurement replies, the measurement
// table and files, and the extended-mode connection.
#pragma once

#include <cstddef>
#include <cstdint>

class wxString;
namespace dazod8o {
class MeasurementTable;
class ProgramRecording;
class WorkbookSaving;
} // namespace dazod8o

class ObslugaUART {
public:
    virtual ~ObslugaUART() = default;

    // One step of the search over COM1..254; the step timer brings the next.
    void SearchDevice();
    void QueueMeasureCommand();
    std::int32_t ReplyTimeoutMs(std::int32_t baud, std::int32_t count);
    void StartReplyTimer(std::int32_t baud, std::int32_t count, const std::uint8_t* mark);
    void CheckLinkActivity();

    void PollMeasurementReply();
    // Stores every complete reply in `text` as a row; returns the number of
    // bytes finished with (the rest must wait for more bytes).
    int ParseMeasurementText(const std::uint8_t* text, int count);

    // Asks first; the program always passes 0.
    void ClearMeasurementTable(int flag);

    // Saves the rows in use after asking for a folder and a file name; a file
    // that cannot be written in full leaves any older file of that name alone.
    // True when the file was written, or for a workbook, when its writing
    // began (`workbooks` writing it until it ends). The files of `recording`
    // are never written over, and what was saved is counted by its unsaved
    // readings.
    bool SaveMeasurementFile(const wxString& startFolder, dazod8o::ProgramRecording& recording,
                             dazod8o::WorkbookSaving& workbooks);
    // Asks for a file and reads it; the table changes only once a file has
    // been read and found to hold measurements.
    void LoadMeasurementFile(const wxString& startFolder);
    void ParseMeasurementFile(const wxString& path);

    void ConnectExtended();
    void PollExtendedReply();
    // Places an extended-mode command for the worker, the receive side
    // cleared of old bytes but for readings; returns the mark for its reply.
    const std::uint8_t* StageExtendedCommand(const std::uint8_t* bytes, std::size_t count);
    // The reply time-out in command mode: more time while a reply is still
    // arriving; otherwise the read-out ends, told as the device's silence
    // when it sent nothing at all, else as commands it did not take.
    void CheckCommandReply();
    // What the device sent in command mode so far: measurements to the
    // readings' path, the first other line to the engine (lineReady).
    // True while a reply may still be arriving.
    bool TakeCommandModeBytes();

private:
    bool SaveWorkbook(const dazod8o::MeasurementTable& table, int rows, const wxString& path,
                      std::uint64_t unsaved, dazod8o::ProgramRecording& recording,
                      dazod8o::WorkbookSaving& workbooks);
};

// Starts the link worker on portNumber at baudTable[baudIndex] and the 50 ms
// poll timer; false when no worker could be started.
bool StartLinkWorker();
