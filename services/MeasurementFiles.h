// The measurement table's files: saving the rows in use after asking for a
// folder and a name (text, CSV in both forms, a workbook), and reading a
// measurement file back, each on a thread of its own.
#pragma once

#include <cstdint>
#include <wx/string.h>

class wxWindow;

namespace dazod8o {

struct DialogFolders;
class FileJobs;
class MeasurementModel;
class ProgramRecording;
class ReadingPipeline;
class WorkbookSaving;
class AuditTrail;

class MeasurementFiles {
public:
    // The dialogs open over `parent`; loaded rows go through `readings`.
    MeasurementFiles(wxWindow* parent, ReadingPipeline& readings, DialogFolders& folders)
        : parent_(parent), readings_(readings), folders_(folders) {}

    // Saves the rows in use; a file that cannot be written in full leaves any
    // older file of that name alone. True when the file's writing began (on
    // `files`' thread, or for a workbook, `workbooks` writing it until it
    // ends). The files of `recording` are never written over, and what was
    // saved is counted by its unsaved readings.
    bool Save(MeasurementModel& model, FileJobs& files, const wxString& startFolder,
              ProgramRecording& recording, WorkbookSaving& workbooks);
    // Asks for a file and reads it (no file may be busy on `files`).
    void Load(MeasurementModel& model, FileJobs& files, const wxString& startFolder);
    // Starts reading `path` on `files`' thread; the table changes only once
    // the file has been read and found to hold measurements.
    void Parse(MeasurementModel& model, FileJobs& files, const wxString& path);
    // Where each file saved or loaded is recorded with its SHA-256; none: nowhere.
    void SetAudit(AuditTrail* audit) { audit_ = audit; }

private:
    bool SaveWorkbook(const MeasurementModel& table, int rows, const wxString& path,
                      std::uint64_t unsaved, ProgramRecording& recording,
                      WorkbookSaving& workbooks);

    wxWindow* parent_;
    ReadingPipeline& readings_;
    DialogFolders& folders_;
    AuditTrail* audit_ = nullptr;
};

} // namespace dazod8o
