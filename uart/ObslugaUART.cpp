/*
 * Finds the thermometer on the serial ports, takes its replies into the measurement table, and
 * saves and loads that table as a file. Both searches work in steps: a call probes one port or
 * speed, arms the step timer and leaves its position in portNumber and baudIndex for the next
 * call. Once linked, received bytes lie between rxRead and rxWrite, and the two poll methods take
 * them out under a LinkPause, as table rows or as one text line. linkMode and measurementCount are
 * shared with the rest of the program, so each path that ends a search or changes the table also
 * sets them.
 */
#include "uart/ObslugaUART.h"

#include "app/Boxes.h"
#include "app/ControlRegistry.h"
#include "app/ProceduryOgolne.h"
#include "app/Timery.h"
#include "extended/TrybSerwisowy.h"
#include "serial/CComm.h"
#include "serial/LinkState.h"
#include "serial/LinkWorker.h"
#include "serial/SysTime.h"
#include "uart/ExtendedScanState.h"
#include "uart/MeasurementReply.h"
#include "uart/MeasurementTable.h"
#include "uart/ReplyTimeout.h"

#include "app/Choosers.h"
#include "app/Folders.h"
#include "uart/FileReplace.h"
#include "uart/MeasurementFile.h"

#include <cstring>
#include <fstream>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace {

// The port number is passed on as one byte, and 255 serves as the value past the end that stops
// the search.
constexpr int kLastPort = 254;
constexpr std::uint32_t kSearchBaud = 19200;
// Stored in baudIndex after a successful search, so it must point at the same speed in baudTable
// as kSearchBaud.
constexpr int kSearchBaudIndex = 4;
constexpr std::uint32_t kProbeTimeoutMs = 2000;
constexpr int kNextPortMs = 100;
constexpr int kNextProbeMs = 110;
constexpr int kPollIntervalMs = 50;

void ShowPort(const wxString& text) {
    if (!portText)
        return;
    portText->Clear();
    portText->WriteText(text);
}

bool OpenForSearch(CComm& port) {
    return port.Open(static_cast<std::uint8_t>(portNumber), kSearchBaud, 8, 0, 0, 0);
}

// Called once for each reply that ConsumeMeasurementReplies hands out. The row index is
// measurementCount, which moves on only after the cells are stored.
void StoreRow(const MeasurementReply& reply) {
    MeasurementTable* table = TheMeasurementTable();
    if (!table)
        return;
    // Has to be asked before the table grows and the count changes; afterwards the newest row
    // would be a different one. A user who has scrolled away is left where they are.
    const bool follow = NewestRowInView(*grid, measurementCount - 1);
    // With 20 rows and 20 measurements the next index is 20, which needs a 21st row.
    if (measurementCount >= table->GetNumberRows())
        grid->AppendRows(1);
    // A reply without any value takes no row, so the count stays as it is.
    if (!reply.AnyPresent())
        return;
    table->SetRowCells(measurementCount, reply.cells, reply.present);
    if (follow)
        ScrollRowIntoView(*grid, measurementCount);
    ++measurementCount;
}

} // namespace

// One marker anywhere in the answer is enough, so an answer cut off at either end can still be
// recognised. `answer` must end with a zero, because strstr reads up to it.
bool LooksLikeThermometer(const char* answer) {
    static const char* const kMarkers[] = {
        "T1=", "T2=", "T3=", "T4=", "T5=", "T6=", "T7=", "T8=", "N:", "TIME"};
    for (const char* marker : kMarkers)
        if (std::strstr(answer, marker))
            return true;
    return false;
}

// One step of the basic search. It probes the first port from portNumber on that opens, then
// either starts the link or arms the step timer for the following port. The read makes the caller
// wait up to two seconds.
void ObslugaUART::SearchDevice() {
    Timery timers;
    CComm port;
    if (portNumber == 1) {
        // A new search ends the link it replaces before touching ports.
        timers.StopPollTimer();
        RequestLinkStop();
        WaitForLinkWorkerEnd(kLinkEndWaitMs);
    }

    // Ports that do not open are passed over within one call: if 1 to 3 fail and 4 opens, the loop
    // ends with portNumber at 4 and that port open.
    while (portNumber <= kLastPort && !OpenForSearch(port))
        ++portNumber;
    // All ports are used up, so this branch goes back to idle without arming the step timer.
    if (portNumber > kLastPort) {
        ShowPort(wxString::FromUTF8("COM nie podłączony"));
        linkMode = LinkIdle;
        return;
    }
    ShowPort(wxString::Format("COM%i", static_cast<int>(portNumber)));
    // The first opening finds a port that exists, so that its name can be shown; the probe opens
    // it afresh.
    port.Close();

    if (!OpenForSearch(port)) {
        timers.StopStepTimer();
        timers.StartStepTimer(kNextPortMs);
        ++portNumber;
        return;
    }
    const std::uint8_t probe[] = {'>', 'T'};
    port.Write(probe, sizeof probe);
    char answer[100];
    answer[0] = 0;
    const std::uint16_t received = port.ReadWithTimeout(answer, 20, kProbeTimeoutMs);
    // Closed for both outcomes, before the worker starts or the next port is tried.
    port.Close();

    if (received > 0 && LooksLikeThermometer(answer)) {
        ShowPort(wxString::Format("COM%i  OK", static_cast<int>(portNumber)));
        linkMode = LinkConnected;
        baudIndex = kSearchBaudIndex;
        StartLinkWorker();
        return;
    }
    // The number moves on before the timer is armed, so the next step does not probe the same port
    // again.
    ++portNumber;
    timers.StopStepTimer();
    timers.StartStepTimer(kNextProbeMs);
}

void ObslugaUART::QueueMeasureCommand() {
    // The zero is part of the request, so sizeof gives three bytes.
    static const std::uint8_t kRequest[] = {'>', 'T', 0};
    QueueTransmit(kRequest, sizeof kRequest); // dropped while one is still queued
}

std::int32_t ObslugaUART::ReplyTimeoutMs(std::int32_t baud, std::int32_t count) {
    // The leading :: picks the free function; without it the method would call itself.
    return ::ReplyTimeoutMs(baud, count);
}

// Remembers the caller's write position in activityMark, against which CheckLinkActivity later
// tells whether bytes have arrived. The wait is the computed reply time plus 1.5 seconds.
void ObslugaUART::StartReplyTimer(std::int32_t baud, std::int32_t count, std::uint8_t* mark) {
    activityMark = mark;
    Timery timers;
    timers.StopTimeoutTimer();
    timers.StartTimeoutTimer(ReplyTimeoutMs(baud, count) + 1500);
}

// Decides what an expired reply timer means. If the write position differs from the mark, data is
// still arriving and the link gets another second; if it has not moved, the link is given up.
void ObslugaUART::CheckLinkActivity() {
    Timery timers;
    std::uint8_t* const written = rxWrite.load();
    if (written != activityMark) {
        activityMark = written;
        timers.StartTimeoutTimer(1000);
        return;
    }
    ProceduryOgolne messages;
    messages.ShowStatusMessage(8);
    messages.UpdateProgress(kProgressReset, 0);
    linkMode = LinkIdle;
    // Port 1 makes the next SearchDevice a new search, which also ends any link still running.
    portNumber = 1;
    baudIndex = kNoBaudChosen;
    // Polling stops first, then the worker is told to stop and waited for.
    timers.StopPollTimer();
    RequestLinkStop();
    WaitForLinkWorkerEnd(kLinkEndWaitMs);
}

// Takes finished replies out of the receive buffer and keeps the unfinished rest. With 50 bytes
// pending and 38 used, the last 12 move to the buffer start and rxWrite points just behind them.
void ObslugaUART::PollMeasurementReply() {
    // Equal pointers mean that nothing is waiting, so the link is not paused for an empty tick.
    if (portActive == 0 || rxWrite.load() == rxRead.load())
        return;
    // Held to the end of the method, because the bytes are moved and both pointers are set in
    // separate steps.
    LinkPause pause;
    std::uint8_t* const start = rxRead.load();
    const std::ptrdiff_t pending = rxWrite.load() - start;
    std::size_t kept = 0;
    if (pending > 0) {
        const int done = ParseMeasurementText(start, static_cast<int>(pending));
        // What is not finished with waits at the buffer start for more bytes.
        kept = static_cast<std::size_t>(pending - done);
        // Source and target can overlap, which memmove allows and memcpy does not.
        std::memmove(rxBuffer, start + done, kept);
    }
    // If `pending` was not positive, `kept` is still 0 and both pointers return to the start,
    // leaving the buffer empty.
    rxRead = rxBuffer;
    rxWrite = rxBuffer + kept;
    // The closing zero is written only if there is room; a completely full buffer goes without it.
    if (kept < kLinkBufferSize)
        rxBuffer[kept] = 0;
}

// Returns how many bytes are finished with, which PollMeasurementReply uses to find the unfinished
// rest. Rows are stored on the way, through StoreRow.
int ObslugaUART::ParseMeasurementText(const std::uint8_t* text, int count) {
    if (count <= 0)
        return 0;
    const std::string_view pending(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(count));
    return static_cast<int>(ConsumeMeasurementReplies(pending, StoreRow));
}

void ObslugaUART::ClearMeasurementTable(int flag) {
    if (flag != 0)
        return;
    if (!AskYesNo(wxString::FromUTF8("Czy usunąć z tabeli wyniki dotychczasowych pomiarów?")))
        return;
    // Bytes that arrive meanwhile wait and become rows after the clear.
    std::unique_ptr<LinkPause> pause;
    // The pointer lives outside the `if`, so the pause lasts until the count is reset. Otherwise a
    // reply could be stored between clearing the cells and setting the count to 0.
    if (portActive == 1)
        pause = std::make_unique<LinkPause>();
    grid->ClearGrid();
    // From 20 measurements on, surplus rows are removed from the top: 25 measurements delete 6
    // rows, 20 delete one, and 19 delete none.
    if (measurementCount >= 20)
        grid->DeleteRows(0, measurementCount - 19);
    measurementCount = 0;
}

namespace {

const char* const kFileFilter = "format TXT (*.txt)|*.txt";
const char* const kDefaultFileName = "Dazod8O_pomiary";
constexpr std::size_t kReadPieceBytes = 1 << 20;

void FileError(const wxString& what, const wxString& path) {
    ShowBox(what + wxT("\n") + path, wxString::FromUTF8("BŁĄD"), wxOK | wxICON_ERROR);
}

// `what` in UTF-8.
void FileError(const char* what, const wxString& path) {
    FileError(wxString::FromUTF8(what), path);
}

// The file dialog asks before it returns an existing name; a name that gets
// its extension afterwards is asked about in the same words.
bool MayReplace(const wxFileName& name) {
    if (!name.FileExists())
        return true;
    return AskYesNo(
        wxString::Format(wxString::FromUTF8("Plik '%s' już istnieje, naprawdę chcesz go zastąpić?"),
                         name.GetFullPath()),
        wxString::FromUTF8("Potwierdź"), wxICON_WARNING);
}

void SetProgress(int percent) {
    if (!gauge)
        return;
    // Scales the percentage to the gauge's own range: with a range of 200, 37 percent gives 74.
    // Update paints at once, as the loading loop does not return to the event loop between pieces.
    gauge->SetValue(gauge->GetRange() * percent / 100);
    gauge->Update();
}

} // namespace

void ObslugaUART::SaveMeasurementFile(const wxString& startFolder) {
    if (measurementCount == 0) {
        ShowBox(wxT("Brak danych do zapisu"), wxT("Informacja"), wxOK | wxICON_INFORMATION);
        return;
    }
    MeasurementTable* table = TheMeasurementTable();
    if (!table)
        return;
    // Taken before the dialogs; measurements go on arriving meanwhile.
    const std::string content = BuildMeasurementFile(table->Store(), measurementCount);

    const Choice folder = ChooseFolder(
        {textPage, wxString::FromUTF8("Wybór katalogu do zapisu\ndanych pliku z buforu"),
         startFolder, 0});
    if (!folder.confirmed)
        return;
    const Choice file = ChooseFile(
        {textPage, wxString::FromUTF8("Zapis pomiarów w formacie pliku tekstowego na dysk"),
         folder.path, kDefaultFileName, kFileFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!file.confirmed)
        return;
    wxFileName name(file.path);
    // Remembered as soon as a file is chosen, even if the user then declines to replace an
    // existing one.
    lastDirectory = name.GetPath();
    if (!name.HasExt()) {
        name.SetExt(wxT("txt"));
        if (!MayReplace(name))
            return;
    }
    if (!ReplaceFileContent(std::string(name.GetFullPath().fn_str()), content))
        FileError("Błąd zapisu pliku", name.GetFullPath());
}

void ObslugaUART::LoadMeasurementFile(const wxString& startFolder) {
    if (portText)
        portText->Clear();
    const Choice file = ChooseFile({textPage, wxString::FromUTF8("Wybór pliku do odczytu"),
                                    startFolder, kDefaultFileName, kFileFilter, wxFD_OPEN});
    if (!file.confirmed)
        return;
    lastDirectory = wxFileName(file.path).GetPath();
    ParseMeasurementFile(file.path);
}

// Reads the whole file into a separate table and swaps it in at the very end. Each error return
// comes before that, so a failed load leaves the present measurements and their count unchanged.
void ObslugaUART::ParseMeasurementFile(const wxString& path) {
    const std::string name(path.fn_str());
    // On some systems a directory opens like a file and fails only when read, so it is turned away
    // first.
    if (wxDirExists(path)) {
        FileError("Błąd otwarcia pliku", path);
        return;
    }
    // Opening at the end makes tellg return the file size. A failed opening gives -1, while an
    // empty file gives 0, skips the loop and is judged by its lack of fields.
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        FileError("Błąd otwarcia pliku", path);
        return;
    }
    in.seekg(0);
    // Read in pieces: a file of any size the program wrote loads, and the
    // gauge moves meanwhile.
    MeasurementFileReader reader(measurementRowCapacity);
    std::vector<char> piece(kReadPieceBytes);
    std::streamoff done = 0;
    for (bool more = true; more && done < size;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last piece is usually shorter than asked for, which puts the stream into a failed
        // state although data came. The byte count decides, not the state: 2.5 MiB arrives as 1, 1
        // and 0.5 MiB.
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            SetProgress(0);
            FileError("Błąd odczytu pliku", path);
            return;
        }
        done += got;
        more = reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        SetProgress(static_cast<int>(100.0 * double(done) / double(size)));
    }
    LoadedMeasurements loaded = reader.Finish();
    SetProgress(0);
    // A file with too many rows is refused as a whole, not loaded in part.
    if (loaded.full) {
        FileError(wxString::Format(wxString::FromUTF8("Tabela mieści najwyżej %llu pomiarów, "
                                                      "a plik zawiera ich więcej:"),
                                   static_cast<unsigned long long>(measurementRowCapacity)),
                  path);
        return;
    }
    MeasurementTable* table = TheMeasurementTable();
    // Tests fields, not complete rows: a file holding just the beginning of one row is accepted,
    // with a count of 0.
    if (loaded.fields == 0) {
        FileError("Plik nie zawiera pomiarów:", path);
        return;
    }
    if (!table)
        return;
    // The table and its count change together before anything is redrawn, so grid and chart do not
    // see new rows with the old count.
    table->Replace(std::move(loaded.table));
    measurementCount = loaded.count;
    if (grid)
        grid->ForceRefresh();
    if (notebook && notebook->GetSelection() == 1 && chartPanel)
        chartPanel->Refresh(true);
}

// Steps of the extended scan's start. In state 0 a repeated call tries the same speed again and
// sets 1; in state 1 the next call restarts at port 1 with no speed chosen and sets 2; in state 2
// each further call moves on to the next speed. ConnectExtended does not set it back to 0.
std::uint8_t scanStartState = 0;

// Tries one speed on one port per call. portNumber and baudIndex say where the scan stands, and
// the step timer brings the next attempt.
void ObslugaUART::ConnectExtended() {
    Timery timers;
    CComm port;
    const auto next = [&](int ms) {
        timers.StopStepTimer();
        timers.StartStepTimer(ms);
    };
    if (scanStartState == 1) {
        scanStartState = 2;
        portNumber = 1;
        baudIndex = kNoBaudChosen;
    }
    linkMode = LinkExtendedSearch;
    // The loop repeats only for ports that do not open at all; every other path through it
    // returns.
    while (portNumber <= kLastPort) {
        const auto portByte = static_cast<std::uint8_t>(portNumber);
        if (baudIndex == kNoBaudChosen) {
            // Does the port exist at all?
            if (!port.Open(portByte, 1200, 8, 0, 0, 0)) {
                ++portNumber;
                continue;
            }
            if (comText) {
                comText->Clear();
                comText->WriteText(wxString::Format("%i", static_cast<int>(portNumber)));
            }
            port.Close();
        }
        // kNoBaudChosen also marks the end of the speeds: counting past the last one gives this
        // value, so the next call begins the following port with the existence check and speed 0.
        if (baudIndex == kNoBaudChosen) {
            baudIndex = 0;
        } else if (scanStartState == 0) {
            scanStartState = 1; // the very first attempt is made once more
        } else if (++baudIndex == kNoBaudChosen) {
            ++portNumber; // every speed tried: the next port on the next tick
            next(kNextPortMs);
            return;
        }
        const std::int32_t baud = baudTable[baudIndex];
        if (speedText) {
            speedText->Clear();
            speedText->WriteText(wxString::Format("%i", baud));
        }
        // The speed index stays as it is, so the next call goes on to the speed after this one.
        if (!port.Open(portByte, static_cast<std::uint32_t>(baud), 8, 0, 0, 0)) {
            next(kNextPortMs);
            return;
        }
        rxWrite = rxBase.load();
        const std::uint8_t escape[] = {'+', '+', '+'};
        port.Write(escape, sizeof escape);
        char answer[21];
        // The wait depends on the speed: the time for three characters plus one second.
        const std::uint16_t received = port.ReadWithTimeout(
            answer, 20, static_cast<std::uint32_t>(ReplyTimeoutMs(baud, 3) + 1000));
        port.Close();
        // The length is tested first because `answer` holds nothing defined until at least two
        // bytes have come in.
        if (received >= 2 && answer[0] == 'O' && answer[1] == 'K') {
            linkMode = LinkConnected;
            StartLinkWorker();
            SleepMs(200);
            TrybSerwisowy().StartExtendedSession();
            return;
        }
        next(kNextProbeMs);
        return;
    }
    // No port answered; the position goes back to the start so that a later call scans from port
    // 1.
    linkMode = LinkIdle;
    portNumber = 1;
    baudIndex = kNoBaudChosen;
    ProceduryOgolne().ShowStatusMessage(0);
}

// Collects one line and hands it on in two ticks. While lineReady is 1 no new bytes are examined,
// so lineBuffer is not overwritten before its line has been handled.
void ObslugaUART::PollExtendedReply() {
    if (portActive == 0)
        return;
    if (lineReady == 1) {
        // A line found on one tick is handled on the next.
        TrybSerwisowy().HandleExtendedReply(lineBuffer);
        lineReady = 0;
        return;
    }
    if (rxWrite.load() == rxRead.load())
        return;
    LinkPause pause;
    std::uint8_t* const start = rxRead.load();
    const std::ptrdiff_t pending = rxWrite.load() - start;
    if (pending <= 0) {
        rxRead = rxBuffer;
        rxWrite = rxBuffer;
        return;
    }
    void* const end = std::memchr(start, lineTerminator, static_cast<std::size_t>(pending));
    // An incomplete line stays where it is and is searched again from its beginning on the next
    // tick.
    if (!end)
        return; // the line is not complete yet
    // The terminator is not part of the line; a zero takes its place in lineBuffer.
    const std::size_t length = static_cast<std::size_t>(static_cast<std::uint8_t*>(end) - start);
    std::memcpy(lineBuffer, start, length);
    lineBuffer[length] = 0;
    // The whole buffer is emptied, so bytes behind the terminator go along with the line.
    rxRead = rxBuffer;
    rxWrite = rxBuffer;
    std::memset(rxBuffer, 0, sizeof rxBuffer);
    // The awaited reply is complete, so its timeout no longer applies.
    Timery().StopTimeoutTimer();
    lineReady = 1;
}
