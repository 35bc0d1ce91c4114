// The window's side of the recorder: it is started with the window and
// handed every reading, its reports show in the window's title, recordings
// left by a program that died are offered back at start, and closing asks
// about readings that were never saved.
#pragma once

#include "pipeline/UnsavedReadings.h"
#include "recording/Recorder.h"
#include "recording/RecordingShelf.h"

#include <functional>
#include <wx/string.h>

class wxFrame;

namespace dazod8o {

class ReadingPipeline;

// Starts recording readings of `pipeline` into `folder` (the default folder
// when empty), with files opened by `open` (the disk's own when empty). The
// frame's title tells of a failing disk.
void StartProgramRecording(wxFrame* frame, ReadingPipeline& pipeline,
                           const std::filesystem::path& folder = {},
                           Recorder::FileOpener open = {});
// Everything recorded is on disk and the recording closed; nothing after.
void FinishProgramRecording();

Recorder* ProgramRecorder();
// True when `path` is one of the files the recording going on is written to:
// those are never written over from the window.
bool IsLiveRecording(const std::filesystem::path& path);
// What the window says once the recording was found gone from its name.
wxString MovedRecordingText(const std::filesystem::path& was, const std::filesystem::path& now,
                            bool complete);
UnsavedReadings& ProgramUnsavedReadings();

// The title while the recorder cannot write, per its report; "Dazod8O" when
// it can.
wxString RecordingTitle(const RecorderStatus& status);

// Offers each recording a dead program left (newest first) until one is
// taken; `load` reads the chosen one into the table. Old recordings are
// removed afterwards, never one still offered.
void OfferAbandonedRecordings(const std::function<void(const wxString& path)>& load);

// Closing with readings never saved: true when the window may close.
// `save` runs the save tool and says whether the file was written.
bool MayCloseWithUnsavedReadings(const std::function<bool()>& save);

} // namespace dazod8o
