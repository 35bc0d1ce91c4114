/*
 * Ties one alarm keeper to one window. Readings enter through Judging, which hands them on only
 * between Start and Finish; the keeper's news comes back through Notice to HeardNews, which sets
 * the title, rings the bell and builds the notice. `running_` is the switch: Start makes it,
 * Finish drops it, and what needs the session, the notice or the table tests it first. The keeper
 * is built in the constructor and outlives `running_`, so others can register with it before
 * Start. Settings go from the configuration file into `keptSettings_`, and from there to the
 * keeper, the shown limits and `taken_`.
 */
#include "services/ProgramAlarms.h"

#include "services/ProgramConfig.h"

#include "alarms/AlarmCommands.h"
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "recording/Recorder.h"
#include "session/DeviceSession.h"
#include "toolkit/WindowTitle.h"

#include <memory>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/infobar.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

} // namespace

KeptAlarmSettings ReadAlarmSettingsFile() {
    return ReadAlarmSettingsOf(ReadProgramConfig(), ProgramConfigPath().u8string());
}

AlarmSettings ReadAlarmSettings(wxString* notice) {
    KeptAlarmSettings kept = ReadAlarmSettingsFile();
    if (notice)
        *notice = U8(kept.notice);
    return kept.settings;
}

bool WriteAlarmSettings(const AlarmSettings& settings, const std::set<std::string>& keep) {
    // The file is read again for each write, so the new keys go into its text as it stands now,
    // with the other groups' lines in it.
    return WriteProgramConfig(
        KeyFile(WriteSettingsInto(ReadProgramConfig().Text(), settings, keep)));
}

// Hands the readings to the keeper while the alarms run.
class ProgramAlarms::Judging : public ReadingConsumer {
public:
    explicit Judging(ProgramAlarms& alarms) : alarms_(alarms) {}
    void Take(const Reading& reading, std::int64_t row) override {
        if (alarms_.running_)
            alarms_.keeper_->Take(reading, row);
    }
    void LinkLost(const ReceiptTime& from) override {
        if (alarms_.running_)
            alarms_.keeper_->LinkLost(from);
    }
    void GapEnded(const LinkGap& gap) override {
        if (alarms_.running_)
            alarms_.keeper_->GapEnded(gap);
    }

private:
    ProgramAlarms& alarms_;
};

class ProgramAlarms::Notice : public AlarmNewsConsumer {
public:
    explicit Notice(ProgramAlarms& alarms) : alarms_(alarms) {}
    void Heard(const AlarmNews& news) override { alarms_.HeardNews(news); }

private:
    ProgramAlarms& alarms_;
};

// What exists only between Start and Finish. The session and the model are borrowed, so both must
// live until Finish; the timer goes with the struct.
struct ProgramAlarms::Running {
    const DeviceSession* session = nullptr;
    MeasurementModel* shown = nullptr; // whose cells and chart show the limits
    // May be null: the text and the count are still kept, so the rest works without a bar.
    wxInfoBarGeneric* notice = nullptr;
    wxTimer silenceTimer;
    wxString noticeText;
    int noticesShown = 0;
};

ProgramAlarms::ProgramAlarms(wxEvtHandler& window, WindowTitle& title)
    : window_(window), title_(title), consumer_(std::make_unique<Judging>(*this)),
      notice_(std::make_unique<Notice>(*this)) {
    AlarmKeeperOptions options;
    options.log = DefaultAlarmLogPath();
    options.commandLog = DefaultCommandLogPath();
    options.trouble = [this](const std::string& trouble) {
        // Posted to the window's event queue rather than shown at once; `trouble` is copied
        // because the reference ends with this call.
        window_.CallAfter([this, trouble] { ShowCommandTrouble(trouble); });
    };
    keeper_ = std::make_unique<AlarmKeeper>(std::move(options));
}

ProgramAlarms::~ProgramAlarms() {
    Finish();
}

ReadingConsumer& ProgramAlarms::Consumer() {
    return *consumer_;
}

AlarmNewsConsumer& ProgramAlarms::NoticeConsumer() {
    return *notice_;
}

// Replaces the whole text, so callers pass in what should stay. They must have checked `running_`.
void ProgramAlarms::ShowNotice(const wxString& text) {
    running_->noticeText = text;
    ++running_->noticesShown;
    if (running_->notice)
        running_->notice->ShowMessage(text, wxICON_WARNING);
}

// A command that could not start, told on the notice below the alarms it
// belongs to (once).
void ProgramAlarms::ShowCommandTrouble(const std::string& trouble) {
    if (!running_)
        return;
    // A trouble "y" under a visible "ALARM: x" gives "ALARM: x\ny", and a second "y" is dropped
    // because the text already contains it. Once the bar is hidden, "y" is shown again, alone.
    // Without a bar, any earlier text counts as shown.
    const wxString text = U8(trouble);
    const bool shown =
        running_->notice ? running_->notice->IsShown() : !running_->noticeText.empty();
    if (shown && running_->noticeText.Contains(text))
        return;
    ShowNotice(shown ? running_->noticeText + wxT("\n") + text : text);
}

// The title, the sound and the notice, from the keeper's news.
void ProgramAlarms::HeardNews(const AlarmNews& news) {
    if (!running_)
        return;
    // Asked afresh for each piece of news, so the title's mark goes only when the last alarm has
    // ended. News other than a start stops after the title.
    const std::vector<AlarmEvent> active = keeper_->Active();
    title_.SetAlarm(!active.empty());
    if (news.what != AlarmNews::What::Start)
        return;
    if (keeper_->Settings().sound)
        wxBell();
    // Lists every active alarm, not just the new one, because the old text is replaced. The first
    // gets ": " and later ones "; ", so A and B give "ALARM: A; B".
    wxString text = wxT("ALARM");
    for (const AlarmEvent& alarm : active)
        text += (text == wxT("ALARM") ? wxT(": ") : wxT("; ")) + U8(AlarmText(alarm));
    // What did not read stays above the alarm until the notice is closed.
    ShowNotice(faultsText_.empty() ? text : faultsText_ + wxT("\n") + text);
}

// The table's and the chart's views draw themselves again.
void ProgramAlarms::ShowLimits() {
    // Hands over the address of `keptSettings_`, or null when no limit is set, so this must be
    // called again after each change of the settings.
    if (running_ && running_->shown)
        running_->shown->ShowAlarmLimits(keptSettings_.AnyLimit() ? &keptSettings_ : nullptr);
}

void ProgramAlarms::Start(wxInfoBarGeneric* notice, const DeviceSession& session,
                          MeasurementModel& shown, const std::string& alsoUnread) {
    if (running_)
        return;
    // Made before anything else, since ShowNotice below writes into it.
    running_ = std::make_unique<Running>();
    running_->session = &session;
    running_->shown = &shown;
    running_->notice = notice;
    KeptAlarmSettings kept = ReadAlarmSettingsFile();
    keptSettings_ = kept.settings;
    keptFaults_ = kept.faults;
    // What did not read, said once, under the toolbar: no box holds the
    // window.
    faultsText_ =
        U8(kept.notice + (kept.notice.empty() || alsoUnread.empty() ? "" : "\n") + alsoUnread);
    if (!faultsText_.empty())
        ShowNotice(faultsText_);
    const ReceiptTime now = ReceiptNow();
    keeper_->EndWhatTheLogLeftOpen(now);
    keeper_->Configure(keptSettings_, now);
    // OnSettingsTaken has to be called before Start for its function to get these first settings.
    if (taken_)
        taken_(keptSettings_);
    // A silent thermometer brings no reading that could trigger a check, so the clock does it,
    // every 1000 ms.
    running_->silenceTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckThermometerSilence(); });
    running_->silenceTimer.Start(1000);
    ShowLimits();
}

void ProgramAlarms::Finish() {
    if (!running_)
        return;
    running_->silenceTimer.Stop();
    // `running_` is still set here, so news the keeper gives out during this call gets past the
    // check in HeardNews; after the reset it would be dropped.
    keeper_->Finish(ReceiptNow());
    running_.reset();
}

// When the file cannot be written, the new settings still apply to this run, `keptFaults_` stays
// as it was, and the result is false. Before Start the keeper is left alone, as Start configures
// it from the file.
bool ProgramAlarms::Apply(const AlarmSettings& settings, const std::set<std::string>& keep) {
    const bool kept = WriteAlarmSettings(settings, keep);
    keptSettings_ = settings;
    if (kept) {
        // As the next start will read it: a key kept as it was still does
        // not read.
        KeptAlarmSettings read = ReadAlarmSettingsFile();
        keptSettings_ = read.settings;
        keptFaults_ = read.faults;
    }
    if (running_) {
        keeper_->Configure(keptSettings_, ReceiptNow());
        // Set here from the keeper's own list, as new limits can change which alarms are on.
        title_.SetAlarm(!keeper_->Active().empty());
    }
    ShowLimits();
    if (taken_)
        taken_(keptSettings_);
    return kept;
}

std::vector<AlarmEvent> ProgramAlarms::Active() const {
    return running_ ? keeper_->Active() : std::vector<AlarmEvent>{};
}

bool ProgramAlarms::Acknowledge(const std::string& who, const std::string& comment) {
    if (!running_)
        return false;
    const bool any = keeper_->Acknowledge(who, comment, ReceiptNow());
    // With nothing to acknowledge the notice stays, so one that only tells of unread settings is
    // not closed this way.
    if (any)
        NoticeClosed();
    return any;
}

// Only the faults are forgotten; `noticeText` stays, so NoticeText still gives what was last
// shown.
void ProgramAlarms::NoticeClosed() {
    if (!running_)
        return;
    faultsText_.clear(); // read: what did not read is not said again
    if (running_->notice && running_->notice->IsShown())
        running_->notice->Dismiss();
}

wxString ProgramAlarms::NoticeText() const {
    return running_ ? running_->noticeText : wxString();
}

int ProgramAlarms::NoticesShown() const {
    return running_ ? running_->noticesShown : 0;
}

// Needs no `running_`, as the keeper lives as long as this object; it can be called after Finish
// too.
void ProgramAlarms::DrainLog() {
    keeper_->DrainLog();
}

void ProgramAlarms::CheckThermometerSilence() {
    if (!running_)
        return;
    keeper_->Tick(ReceiptNow(), running_->session->TheLink().Active());
}

} // namespace dazod8o
