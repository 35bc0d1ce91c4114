#include "services/MeasurementFiles.h"

#include "audit/AuditTrail.h"

#include "base/FileReplace.h"
#include "chart/ChartIndex.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "services/ProgramRecording.h"
#include "services/WorkbookSaving.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"
#include "store/Workbook.h"
#include "toolkit/Boxes.h"
#include "toolkit/Choosers.h"
#include "toolkit/FileJobs.h"
#include "toolkit/Folders.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace dazod8o {

namespace {

const char* const kFileFilter = "format TXT (*.txt)|*.txt";
// Saving offers spreadsheets a second type; loading reads the first only.
const char* const kSaveFilter = "format TXT (*.txt)|*.txt|CSV (*.csv)|*.csv|Excel (*.xlsx)|*.xlsx|"
                                "Plik CSV dla arkusza po polsku (;) (*.csv)|*.csv";
constexpr int kPolishCsvType = 3; // in the save dialog's order
const char* const kDefaultFileName = "Dazod8O_pomiary";

// `what` in UTF-8.
void FileError(const char* what, const wxString& path) {
    FileErrorBox(wxString::FromUTF8(what), path);
}

// `what` in UTF-8, the path, and why in Polish.
void FileError(const char* what, const wxString& path, const std::string& reason) {
    FileErrorBox(wxString::FromUTF8(what), path, wxString::FromUTF8(reason));
}

// Why a save failed: the system's reason, and for a full disk under a file
// being replaced, that the new content is written beside the old first.
std::string SaveFailureReason(const wxString& path, int error) {
    const std::filesystem::path target = WriteTargetOf(FileSystemPath(path));
    if (IsReadOnlyFile(target))
        return "Plik jest tylko do odczytu.";
    std::string reason = FileErrorReason(error);
    std::error_code ignored;
    if (error == ENOSPC && std::filesystem::exists(target, ignored))
        reason += " Nowa treść jest zapisywana obok starego pliku i zastępuje go dopiero w "
                  "całości, więc na dysku muszą się zmieścić oba naraz.";
    return reason;
}

} // namespace

bool MeasurementFiles::Save(MeasurementModel& model, FileJobs& files, const wxString& startFolder,
                            ProgramRecording& recording, WorkbookSaving& workbooks) {
    if (SayFileStillBusy(files))
        return false;
    if (model.RowsInUse() == 0) {
        ShowBox(wxT("Brak danych do zapisu"), wxT("Informacja"), wxOK | wxICON_INFORMATION);
        return false;
    }
    // The rows in use now are saved. Measurements go on arriving during the
    // dialogs, as new rows after these; the rows themselves do not change
    // while a dialog holds the window (clearing and loading need it).
    const int rows = model.RowsInUse();
    const std::uint64_t unsaved = recording.Unsaved().Count();

    const Choice folder = ChooseFolder(
        {parent_, wxString::FromUTF8("Wybór katalogu do zapisu\ndanych pliku z buforu"),
         startFolder, 0});
    if (!folder.confirmed)
        return false;
    const Choice file = ChooseFile(
        {parent_, wxString::FromUTF8("Zapis pomiarów w formacie pliku tekstowego na dysk"),
         folder.path, kDefaultFileName, kSaveFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!file.confirmed)
        return false;
    wxFileName name(file.path);
    folders_.last = name.GetPath();
    // The chosen type gives a name without an extension its own, and replaces
    // the default ".txt" when another type was chosen; any other extension
    // the user typed stays.
    // The save dialog's types, in its order, by the extension each gives.
    const std::vector<wxString> extensions = WildcardExtensions(kSaveFilter);
    const int type =
        file.filterIndex >= 0 && file.filterIndex < int(extensions.size()) ? file.filterIndex : 0;
    const wxString typeExtension = extensions[static_cast<std::size_t>(type)];
    const bool extended = !name.HasExt() || (type != 0 && name.GetExt().Lower() == wxT("txt"));
    if (extended)
        name.SetExt(typeExtension);
    // Written over, the recording going on would lose what it holds.
    if (recording.IsLiveRecording(FileSystemPath(name.GetFullPath()))) {
        FileError("Nie można zapisać pomiarów w tym pliku", name.GetFullPath(),
                  "To nagranie pomiarów, które właśnie trwa: zastąpienie go zniszczyłoby "
                  "nagrane w nim pomiary. Wybierz inną nazwę pliku (nagranie można wczytać "
                  "albo skopiować).");
        return false;
    }
    if (extended && !MayReplace(name))
        return false;
    MeasurementModel* table = &model;
    if (model.RowsInUse() < rows) {
        FileError("Błąd zapisu pliku", name.GetFullPath());
        return false;
    }
    // A ".csv" or ".xlsx" name is saved for spreadsheets, whichever type is
    // selected.
    if (IsWorkbookName(std::string(name.GetFullName().utf8_str())))
        return SaveWorkbook(*table, rows, name.GetFullPath(), unsaved, recording, workbooks);
    // The rows are copied on this thread, in a fraction of the writing's
    // time, into room the file's thread has made first, and the file is
    // written from the copy there: rows that arrive meanwhile go to the
    // table, which the writing never reads.
    const wxString path = name.GetFullPath();
    const bool csv = name.GetExt().Lower() == wxT("csv");
    const CsvStyle style = type == kPolishCsvType ? kPolishCsv : kPlainCsv;
    auto room = std::make_shared<MeasurementStore>();
    auto prepare = [room, rows] { room->MakeRoomFor(static_cast<std::size_t>(rows)); };
    auto take = [&model, room, rows, csv, style]() -> FilePieces {
        if (model.RowsInUse() < rows)
            return {};
        model.Store().CopyFirstRowsInto(*room);
        if (!csv) {
            auto writer = std::make_shared<MeasurementFileWriter>(*room, rows);
            return [room, writer] { return writer->Next(); };
        }
        auto index = std::make_shared<ChartIndex>(model.Chart());
        auto receipts = std::make_shared<ReceiptTimes>(model.Receipts());
        auto writer = std::make_shared<CsvFileWriter>(*room, rows);
        // ";", decimal commas and a byte order mark when that type was chosen.
        writer->UseStyle(style);
        writer->TakeValuesFrom([index](std::size_t row, int sensor, float& value) {
            return index->FirstOfRow(sensor, row, value);
        });
        writer->TakeReceiptTimesFrom(receipts.get());
        return [room, index, receipts, writer] { return writer->Next(); };
    };
    UnsavedReadings& counted = recording.Unsaved();
    AuditTrail* audit = audit_;
    return files.StartSave(FileSystemPath(path), std::move(prepare), std::move(take),
                           [path, unsaved, &counted, audit, rows](bool written, int error) {
                               if (written && audit)
                                   audit->RecordFile(audit::kFileSaved, FileSystemPath(path),
                                                     "pomiarów: " + std::to_string(rows));
                               if (written)
                                   counted.Saved(unsaved);
                               else
                                   FileError("Błąd zapisu pliku", path,
                                             SaveFailureReason(path, error));
                           });
}

bool MeasurementFiles::SaveWorkbook(const MeasurementModel& table, int rows, const wxString& path,
                                    std::uint64_t unsaved, ProgramRecording& recording,
                                    WorkbookSaving& workbooks) {
    if (workbooks.BeingWritten()) {
        ShowBox(wxString::FromUTF8("Poprzedni skoroszyt jest jeszcze zapisywany."),
                wxT("Informacja"), wxOK | wxICON_INFORMATION);
        return false;
    }
    // The rows are taken now, in a fraction of the writing's time; the file
    // is written from them on a thread of its own while measuring goes on.
    WorkbookRows taken =
        TakeWorkbookRows(table.Store(), rows, table.FirstValues(), &table.Receipts());
    UnsavedReadings& counted = recording.Unsaved();
    AuditTrail* audit = audit_;
    return workbooks.Start(
        path, std::move(taken),
        [path, unsaved, &counted, audit, rows](bool written, int error) {
            if (written && audit)
                audit->RecordFile(audit::kFileSaved, FileSystemPath(path),
                                  "pomiarów: " + std::to_string(rows));
            if (written)
                counted.Saved(unsaved);
            else
                FileError("Błąd zapisu pliku", path, SaveFailureReason(path, error));
        },
        table.Names());
}

void MeasurementFiles::Load(MeasurementModel& model, FileJobs& files, const wxString& startFolder) {
    const Choice file = ChooseFile({parent_, wxString::FromUTF8("Wybór pliku do odczytu"),
                                    startFolder, kDefaultFileName, kFileFilter, wxFD_OPEN});
    if (!file.confirmed)
        return;
    folders_.last = wxFileName(file.path).GetPath();
    Parse(model, files, file.path);
}

namespace {

// What the window does with a file read on the worker: the boxes, and the
// rows swapped in when the file held measurements.
void TakeLoadedFile(ReadingPipeline& readings, MeasurementModel& model, AuditTrail* audit,
                    const wxString& path, LoadedFile&& file) {
    switch (file.outcome) {
    case LoadedFile::Outcome::Folder:
        FileError("Błąd otwarcia pliku", path, FileErrorReason(EISDIR));
        return;
    case LoadedFile::Outcome::NotRegular:
        FileError("Błąd otwarcia pliku", path,
                  "To nie jest zwykły plik (np. potok lub urządzenie).");
        return;
    case LoadedFile::Outcome::OpenFailed:
        FileError("Błąd otwarcia pliku", path, FileErrorReason(file.systemError));
        return;
    case LoadedFile::Outcome::ReadFailed:
        FileError("Błąd odczytu pliku", path, FileErrorReason(file.systemError));
        return;
    case LoadedFile::Outcome::Cancelled:
        return;
    case LoadedFile::Outcome::Read:
        break;
    }
    LoadedMeasurements& loaded = file.rows;
    if (loaded.full) {
        FileErrorBox(wxString::Format(wxString::FromUTF8("Tabela mieści najwyżej %llu pomiarów, "
                                                         "a plik zawiera ich więcej:"),
                                      static_cast<unsigned long long>(model.RowCapacity())),
                     path);
        return;
    }
    if (loaded.fields == 0) {
        FileError("Plik nie zawiera pomiarów:", path);
        return;
    }
    const std::uint64_t skipped = loaded.skippedBytes;
    const int count = loaded.count;
    readings.Load(std::move(loaded.table), loaded.count, std::move(file.index));
    if (audit)
        audit->RecordFile(audit::kFileLoaded, FileSystemPath(path),
                          "pomiarów: " + std::to_string(count));
    // A recording's times of receipt, read beside it.
    model.Receipts() = std::move(file.receipts);
    // Nothing left out without a word.
    if (skipped > 0)
        ShowBox(wxString::Format(wxString::FromUTF8("Wczytano pomiarów: %d.\nPominięto bajtów: "
                                                    "%llu (bajty zerowe, zbyt długie pola albo "
                                                    "urwany koniec pliku) z pliku:\n"),
                                 count, static_cast<unsigned long long>(skipped)) +
                    path,
                wxT("Informacja"), wxOK | wxICON_INFORMATION);
}

} // namespace

void MeasurementFiles::Parse(MeasurementModel& model, FileJobs& files, const wxString& path) {
    // The old table stays, and measuring goes on into it, until the file has
    // been read in full: a load cancelled or failing leaves it as it was.
    if (SayFileStillBusy(files))
        return;
    ReadingPipeline& readings = readings_;
    AuditTrail* audit = audit_;
    files.StartLoad(FileSystemPath(path), model.RowCapacity(),
                    [&readings, &model, audit, path](LoadedFile&& file) {
                        TakeLoadedFile(readings, model, audit, path, std::move(file));
                    });
}

} // namespace dazod8o
