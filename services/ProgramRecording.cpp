/*
 * Keeps one Recorder running behind recorded_ and brings what it reports to the user. Start makes
 * the recorder and only then points recorded_ at it; Finish undoes this in reverse, so readings
 * reach only a recorder that is running. Its reports are passed to the GUI thread with CallAfter
 * before they touch the title or open a box. unsaved_ counts apart from the recorder and decides
 * whether closing asks a question. Recordings left by a program that died are looked for in the
 * same folder and offered one at a time.
 */
#include "services/ProgramRecording.h"

#include "audit/AuditTrail.h"

#include "pipeline/ReadingPipeline.h"
#include "toolkit/Boxes.h"
#include "toolkit/WindowTitle.h"

#include <chrono>
#include <memory>
#include <wx/event.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

wxString PathText(const fs::path& path) {
#ifdef _WIN32
    // A path is already wide text here; on other systems its bytes are converted by the file
    // names' own encoding.
    return wxString(path.native());
#else
    return wxString(path.c_str(), *wxConvFileName);
#endif
}

} // namespace

ProgramRecording::ProgramRecording(wxEvtHandler& window, WindowTitle& title)
    : window_(window), title_(title) {}

ProgramRecording::~ProgramRecording() {
    Finish();
}

void ProgramRecording::Start(const fs::path& folder, Recorder::FileOpener open) {
    Finish();
    // Remembered, so that OfferAbandonedRecordings looks in the folder that is recorded into.
    folder_ = folder.empty() ? DefaultRecordingFolder() : folder;
    Recorder::Options options;
    options.folder = folder_;
    // An empty function would replace the default opener of Options, so it is not passed on.
    if (open)
        options.open = std::move(open);
    options.statusChanged = [this](const RecorderStatus& status) {
        // From the recorder's thread: the title changes on the GUI thread,
        // and not once the recording was finished.
        window_.CallAfter([this, status] {
            if (recorder_)
                title_.SetDiskNotice(status.failing ? RecordingTitle(status) : wxString());
        });
    };
    options.moved = [this](const fs::path& was, const fs::path& now, bool complete) {
        // Takes copies of the paths and nothing of this object, so the user is told even if the
        // recording has finished meanwhile.
        window_.CallAfter([was, now, complete] {
            ShowBox(MovedRecordingText(was, now, complete), wxT("Uwaga"), wxOK | wxICON_WARNING);
        });
    };
    recorder_ = std::make_unique<Recorder>(std::move(options));
    if (audit_) // its file is named by its first reading's time
        audit_->Record(audit::kRecordingOpened, "folder nagrań " + folder_.u8string());
    // Counting starts from nothing with each recording. The object is assigned to, not replaced,
    // so the reference the window registered stays good.
    unsaved_ = UnsavedReadings();
    recorded_.SetTarget(recorder_.get());
}

void ProgramRecording::Finish() {
    if (!recorder_)
        return;
    // Readings are cut off first, so none reaches a recorder that is finishing. The file's name is
    // read for the audit before the recorder is destroyed; it is empty when no file was begun, and
    // then no closing is recorded.
    recorded_.SetTarget(nullptr);
    recorder_->Finish();
    if (audit_ && !recorder_->Current().empty())
        audit_->Record(audit::kRecordingClosed, recorder_->Current().u8string());
    recorder_.reset();
    // A status report still on its way finds no recorder and leaves the title alone, so a notice
    // showing now has to be cleared here.
    title_.SetDiskNotice(wxString());
}

bool ProgramRecording::IsLiveRecording(const fs::path& path) const {
    if (!recorder_)
        return false;
    fs::path live = recorder_->Current();
    if (live.empty())
        return false;
    // equivalent compares the files, not the spelling of their paths, so a link or a relative path
    // to a live file is recognised. A path that does not exist gives an error and counts as no
    // match.
    std::error_code error;
    if (fs::equivalent(path, ChainPathOf(live), error))
        return true;
    // replace_extension changes live itself; each round swaps only the extension set by the round
    // before, and the rest of the name stays.
    for (const char* extension :
         {kRecordingExtension, kTimesExtension, kGapsExtension, kLockExtension})
        if (fs::equivalent(path, live.replace_extension(extension), error))
            return true;
    return false;
}

wxString MovedRecordingText(const fs::path& was, const fs::path& now, bool complete) {
    wxString text = wxString::Format(
        U8("Plik nagrania pomiarów zniknął spod swojej nazwy (został usunięty, przeniesiony "
           "lub zastąpiony innym plikiem):\n%s\n\n"),
        PathText(was));
    if (complete)
        text += wxString::Format(U8("Wszystkie pomiary nagrania zapisano od nowa w pliku:\n%s\n"
                                    "Nagrywanie trwa dalej w tym pliku."),
                                 PathText(now));
    else
        text += wxString::Format(
            U8("Wcześniejszych pomiarów nie udało się odczytać: są w tabeli, zapisz je "
               "narzędziem zapisu. Nowe pomiary są nagrywane w pliku:\n%s"),
            PathText(now));
    return text;
}

wxString RecordingTitle(const RecorderStatus& status) {
    if (!status.failing)
        return wxT("Dazod8O");
    return U8(status.diskFull ? "Dazod8O – brak miejsca na dysku: nagranie wstrzymane, pomiary "
                                "trwają i zostaną dopisane, gdy miejsce się zwolni"
                              : "Dazod8O – błąd zapisu nagrania na dysk: pomiary trwają i zostaną "
                                "dopisane, gdy zapis znów się uda");
}

void ProgramRecording::OfferAbandonedRecordings(
    const std::function<void(const wxString& path)>& load, const std::function<bool()>& ending) {
    // folder_ is empty until Start has run.
    const fs::path folder = folder_.empty() ? DefaultRecordingFolder() : folder_;
    std::vector<AbandonedRecording> abandoned = FindAbandonedRecordings(folder);
    // Removed first, so what is offered is never among it (its lock is held).
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    ApplyRetention(folder, now);
    // A recording is forgotten only once it was answered. Of three found, with the first refused
    // and the second taken, those two are not offered again and the third is left for the next
    // start.
    for (AbandonedRecording& offer : abandoned) {
        const wxString question = wxString::Format(
            U8("Poprzednie uruchomienie programu nie zakończyło się poprawnie.\n"
               "Zostało nagranie pomiarów:\n%s\nLiczba pomiarów: %llu\n\n"
               "Czy wczytać je do tabeli?"),
            PathText(offer.recording), static_cast<unsigned long long>(offer.readings));
        ProgramBox box(question, wxT("Pytanie"), wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
        const std::string named =
            offer.recording.u8string() + ", pomiarów: " + std::to_string(offer.readings);
        if (audit_)
            audit_->Record(audit::kRecordingOffered, named);
        // The system ending the program may close this box, which then looks like an answer. So
        // `ending` is asked after the box, before the answer is recorded or the recording
        // forgotten; an empty `ending` means that this is not checked.
        const bool take = box.ShowModal() == wxID_YES;
        if (audit_ && !(ending && ending()))
            audit_->Record(take ? audit::kRecordingRestored : audit::kRecordingRefused, named);
        if (ending && ending())
            break; // its lock let go, not removed
        // Answered either way: kept where it is, not offered again.
        ForgetAbandoned(offer);
        if (take) {
            load(PathText(offer.recording));
            break; // the others wait for the next start
        }
    }
}

bool ProgramRecording::MayCloseWithUnsavedReadings(const std::function<bool()>& save) {
    const std::uint64_t count = unsaved_.Count();
    if (count == 0)
        return true;
    wxString question =
        wxString::Format(U8("Tabela zawiera pomiary, które nie zostały zapisane do pliku (%llu).\n"
                            "Czy zapisać je przed zamknięciem programu?"),
                         static_cast<unsigned long long>(count));
    // Names the recording only when there is a file to find the readings in; before its first
    // reading the recorder has none.
    if (recorder_ && !recorder_->Current().empty())
        question += U8("\n\nBez zapisu pozostaną w nagraniu:\n") + PathText(recorder_->Current());
    ProgramBox box(question, wxT("Pytanie"), wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    box.SetYesNoCancelLabels(U8("&Zapisz"), U8("Zamknij &bez zapisu"), U8("&Anuluj"));
    switch (box.ShowModal()) {
    case wxID_YES:
        // A save that was given up or failed returns false, so the window stays open with its
        // readings.
        return save();
    case wxID_NO:
        return true;
    default:
        return false; // stay: Escape, Cancel or the box closed
    }
}

} // namespace dazod8o
