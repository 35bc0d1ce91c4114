// Measurement files: saving the table and reading it back.
#include "device/ObslugaUART.h"

#include "base/FileReplace.h"
#include "chart/ChartIndex.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "services/Boxes.h"
#include "services/Choosers.h"
#include "services/ControlRegistry.h"
#include "services/Folders.h"
#include "services/ProgramRecording.h"
#include "services/WorkbookSaving.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"
#include "store/Workbook.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

const char* const kFileFilter = "format TXT (*.txt)|*.txt";
// Saving offers spreadsheets a second type; loading reads the first only.
const char* const kSaveFilter = "format TXT (*.txt)|*.txt|CSV (*.csv)|*.csv|Excel (*.xlsx)|*.xlsx|"
                                "Plik CSV dla arkusza po polsku (;) (*.csv)|*.csv";
constexpr int kPolishCsvType = 3; // in the save dialog's order
const char* const kDefaultFileName = "Dazod8O_pomiary";
constexpr std::size_t kReadPieceBytes = 1 << 20;

// `what` in UTF-8.
void FileError(const char* what, const wxString& path) {
    FileErrorBox(wxString::FromUTF8(what), path);
}

void SetProgress(int percent) {
    if (!gauge)
        return;
    gauge->SetValue(gauge->GetRange() * percent / 100);
    gauge->Update();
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

// A table this long is let go while a file loads over it.
constexpr std::size_t kBigTableRows = 1000000;

} // namespace

bool ObslugaUART::SaveMeasurementFile(MeasurementModel& model, const wxString& startFolder,
                                      ProgramRecording& recording, WorkbookSaving& workbooks) {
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
        {textPage, wxString::FromUTF8("Wybór katalogu do zapisu\ndanych pliku z buforu"),
         startFolder, 0});
    if (!folder.confirmed)
        return false;
    const Choice file = ChooseFile(
        {textPage, wxString::FromUTF8("Zapis pomiarów w formacie pliku tekstowego na dysk"),
         folder.path, kDefaultFileName, kSaveFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!file.confirmed)
        return false;
    wxFileName name(file.path);
    lastDirectory = name.GetPath();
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
    bool written;
    if (name.GetExt().Lower() == wxT("csv")) {
        CsvFileWriter writer(table->Store(), rows);
        // ";", decimal commas and a byte order mark when that type was chosen.
        writer.UseStyle(type == kPolishCsvType ? kPolishCsv : kPlainCsv);
        writer.TakeValuesFrom(table->FirstValues());
        writer.TakeReceiptTimesFrom(&table->Receipts());
        written = ReplaceFileContent(FileSystemPath(name.GetFullPath()),
                                     [&writer] { return writer.Next(); });
    } else {
        MeasurementFileWriter writer(table->Store(), rows);
        written = ReplaceFileContent(FileSystemPath(name.GetFullPath()),
                                     [&writer] { return writer.Next(); });
    }
    if (!written) {
        FileError("Błąd zapisu pliku", name.GetFullPath(),
                  SaveFailureReason(name.GetFullPath(), LastReplaceError()));
        return false;
    }
    recording.Unsaved().Saved(unsaved);
    return true;
}

bool ObslugaUART::SaveWorkbook(const MeasurementModel& table, int rows, const wxString& path,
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
    return workbooks.Start(
        path, std::move(taken), [path, unsaved, &counted](bool written, int error) {
            if (written)
                counted.Saved(unsaved);
            else
                FileError("Błąd zapisu pliku", path, SaveFailureReason(path, error));
        });
}

void ObslugaUART::LoadMeasurementFile(MeasurementModel& model, const wxString& startFolder) {
    if (portText)
        portText->Clear();
    const Choice file = ChooseFile({textPage, wxString::FromUTF8("Wybór pliku do odczytu"),
                                    startFolder, kDefaultFileName, kFileFilter, wxFD_OPEN});
    if (!file.confirmed)
        return;
    lastDirectory = wxFileName(file.path).GetPath();
    ParseMeasurementFile(model, file.path);
}

void ObslugaUART::ParseMeasurementFile(MeasurementModel& model, const wxString& path) {
    // Only a regular file is read: opening a FIFO or a device would wait for
    // a writer that may never come, and the window with it.
    std::error_code statError;
    const auto status = std::filesystem::status(FileSystemPath(path), statError);
    if (!statError && status.type() != std::filesystem::file_type::regular) {
        FileError("Błąd otwarcia pliku", path,
                  status.type() == std::filesystem::file_type::directory
                      ? FileErrorReason(EISDIR)
                      : "To nie jest zwykły plik (np. potok lub urządzenie).");
        return;
    }
    errno = 0;
    std::ifstream in(FileSystemPath(path), std::ios::binary | std::ios::ate);
    const int openError = in ? 0 : errno;
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        FileError("Błąd otwarcia pliku", path, FileErrorReason(openError));
        return;
    }
    in.seekg(0);
    // Read in pieces: a file of any size the program wrote loads, and the
    // gauge moves meanwhile.
    MeasurementFileReader reader(model.RowCapacity());
    // The chart's index is read from each row's text as it goes by, once.
    ChartIndex index;
    index.Reserve(reader.ExpectBytes(static_cast<std::uint64_t>(size)));
    SensorValues values;
    // A big table goes once the file has shown a fifth of its size in rows,
    // so two big tables are never held at once; a small one is kept until the
    // file has loaded, and stays if it does not.
    const std::size_t oldRows = model.RowCount();
    bool oldKept = oldRows >= kBigTableRows;
    reader.OnRow([&](std::size_t row, const std::array<std::string_view, 10>& cells,
                     const std::array<bool, 10>& present) {
        if (oldKept && row >= oldRows / 5) {
            ProgramReadings().Clear();
            oldKept = false;
        }
        // Rows kept as numbers give their readings without the text.
        if (!reader.Rows().UsualValues(row, values)) {
            std::array<std::string_view, kColumnCount> read;
            for (std::size_t col = 0; col < read.size(); ++col)
                read[col] = present[col] ? cells[col] : std::string_view();
            ReadSensorValues(read, kColumnCount, values);
        }
        index.AppendRow(row, values);
    });
    std::vector<char> piece(kReadPieceBytes);
    std::streamoff done = 0;
    int shown = -1;
    for (bool more = true; more && done < size;) {
        errno = 0;
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            const int readError = errno;
            SetProgress(0);
            FileError("Błąd odczytu pliku", path, FileErrorReason(readError));
            return;
        }
        done += got;
        more = reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        // The gauge is drawn again only when it moves: a percent at a time.
        const int percent = static_cast<int>(100.0 * double(done) / double(size));
        if (percent != shown) {
            SetProgress(percent);
            shown = percent;
        }
    }
    LoadedMeasurements loaded = reader.Finish();
    SetProgress(0);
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
    ProgramReadings().Load(std::move(loaded.table), loaded.count, std::move(index));
    // A recording's times of receipt lie beside it.
    ReadTimesBeside(FileSystemPath(path), static_cast<std::size_t>(count), model.Receipts());
    // Nothing left out without a word.
    if (skipped > 0)
        ShowBox(wxString::Format(wxString::FromUTF8("Wczytano pomiarów: %d.\nPominięto bajtów: "
                                                    "%llu (bajty zerowe, zbyt długie pola albo "
                                                    "urwany koniec pliku) z pliku:\n"),
                                 count, static_cast<unsigned long long>(skipped)) +
                    path,
                wxT("Informacja"), wxOK | wxICON_INFORMATION);
}
