// The window's side of the recorder: it is started with the window and
// handed every reading, its reports show in the window's title, recordings
// left by a program that died are offered back at start, and closing asks
// about readings that were never saved.
#pragma once

#include "pipeline/UnsavedReadings.h"
#include "recording/Recorder.h"
#include "recording/RecordingShelf.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <wx/string.h>

class wxEvtHandler;

namespace dazod8o {

class AuditTrail;

class WindowTitle;

// What the window says once the recording was found gone from its name.
wxString MovedRecordingText(const std::filesystem::path& was, const std::filesystem::path& now,
                            bool complete);

// The title while the recorder cannot write, per its report; "Dazod8O" when
// it can.
wxString RecordingTitle(const RecorderStatus& status);

class ProgramRecording {
public:
    // The recorder's reports reach the window through `window`'s events, its
    // failing disk shows in `title`.
    ProgramRecording(wxEvtHandler& window, WindowTitle& title);
    ~ProgramRecording();
    ProgramRecording(const ProgramRecording&) = delete;
    ProgramRecording& operator=(const ProgramRecording&) = delete;

    // Starts recording the readings its consumer is handed into `folder`
    // (the default folder when empty), with files opened by `open` (the
    // disk's own when empty); a recording going on is finished first.
    void Start(const std::filesystem::path& folder = {}, Recorder::FileOpener open = {});
    // Everything recorded is on disk and the recording closed; nothing after.
    void Finish();

    // Null while nothing is recorded.
    Recorder* TheRecorder() { return recorder_.get(); }
    // True when `path` is one of the files the recording going on is written
    // to: those are never written over from the window.
    bool IsLiveRecording(const std::filesystem::path& path) const;
    UnsavedReadings& Unsaved() { return unsaved_; }
    // What the window registers: the recording, then what counts the
    // readings no save has covered. Each stays the same object while
    // recordings start and finish.
    ReadingConsumer& Consumer() { return recorded_; }
    ReadingConsumer& UnsavedConsumer() { return unsaved_; }

    // Offers each recording a dead program left (newest first) until one is
    // taken; `load` reads the chosen one into the table. Old recordings are
    // removed afterwards, never one still offered. Once `ending` says the
    // system is ending the program, a box it closed was never answered: that
    // recording and the rest are offered again at the next start.
    void OfferAbandonedRecordings(const std::function<void(const wxString& path)>& load,
                                  const std::function<bool()>& ending = {});

    // Closing with readings never saved: true when the window may close.
    // `save` runs the save tool and says whether the file was written.
    bool MayCloseWithUnsavedReadings(const std::function<bool()>& save);

    // Where the recording's life is recorded; none: nowhere.
    void SetAudit(AuditTrail* audit) { audit_ = audit; }

private:
    AuditTrail* audit_ = nullptr;
    wxEvtHandler& window_;
    WindowTitle& title_;
    ForwardedConsumer recorded_;
    std::unique_ptr<Recorder> recorder_;
    UnsavedReadings unsaved_;
    std::filesystem::path folder_;
};

} // namespace dazod8o
