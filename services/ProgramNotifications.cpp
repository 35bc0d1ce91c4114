/*
 * Passes alarm news to a Notifier and brings its status back to the window's title. News enters
 * through Feed, which drops it until Start has built the notifier. Status and test answers return
 * through callbacks that post to the window's event queue, where a weak pointer to `self_` tells
 * whether this object still exists. Apply writes the settings, reads them back and gives them to
 * the notifier.
 */
#include "services/ProgramNotifications.h"

#include "audit/AuditTrail.h"

#include "recording/Recorder.h"
#include "services/ProgramConfig.h"
#include "toolkit/WindowTitle.h"

#include <wx/event.h>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// While the window closes, what is due gets this much; the rest waits.
constexpr auto kClosingBudget = std::chrono::milliseconds(500);

} // namespace

fs::path DefaultNotifyQueue() {
    return DefaultRecordingFolder().parent_path() / "powiadomienia";
}

KeptNotifySettings ReadNotifySettingsFile() {
    KeptNotifySettings kept;
    const KeyFile file = ReadProgramConfig();
    kept.settings = NotifySettingsFromFile(file, kept.faults);
    kept.notice = NotifySettingsNotice(kept.faults, ProgramConfigPath().u8string());
    // The password file is tried here just to report a problem along with the settings; the
    // password read is thrown away. The problem goes into `notice` but not into `faults`, which
    // holds only keys.
    if (!kept.settings.smtpPasswordFile.empty()) {
        std::string password, problem;
        if (!ReadPasswordFile(kept.settings.smtpPasswordFile, password, problem))
            kept.notice +=
                (kept.notice.empty() ? "" : "\n") + std::string("Powiadomienia: ") + problem + ".";
    }
    return kept;
}

bool WriteNotifySettings(const NotifySettings& settings, const std::set<std::string>& keep) {
    return WriteProgramConfig(
        KeyFile(WriteNotifySettingsInto(ReadProgramConfig().Text(), settings, keep)));
}

// Hands the news to the notifier while there is one.
class ProgramNotifications::Feed : public AlarmNewsConsumer {
public:
    explicit Feed(ProgramNotifications& owner) : owner_(owner) {}
    void Heard(const AlarmNews& news) override {
        if (owner_.notifier_)
            owner_.notifier_->Heard(news);
    }

private:
    ProgramNotifications& owner_;
};

ProgramNotifications::ProgramNotifications(wxEvtHandler& window, WindowTitle& title,
                                           std::function<NotifyContext()> context)
    : window_(window), title_(title), context_(std::move(context)),
      feed_(std::make_unique<Feed>(*this)), self_(std::make_shared<ProgramNotifications*>(this)) {}

ProgramNotifications::~ProgramNotifications() {
    // Dropped before Finish, so status calls already queued, or queued while finishing, find the
    // weak pointer empty and do nothing.
    self_.reset();
    Finish();
}

AlarmNewsConsumer& ProgramNotifications::Consumer() {
    return *feed_;
}

std::string ProgramNotifications::Start() {
    KeptNotifySettings kept = ReadNotifySettingsFile();
    settings_ = kept.settings;
    faults_ = kept.faults;
    NotifierOptions options;
    options.settings = settings_;
    options.queue = DefaultNotifyQueue();
    options.context = context_;
    // The callback uses only the weak pointer and the window, never `this`; the pointer is locked
    // when the posted call runs, not when it is queued. The window must outlive the notifier.
    std::weak_ptr<ProgramNotifications*> self = self_;
    wxEvtHandler& window = window_;
    options.statusChanged = [self, &window](const NotifierStatus& status) {
        window.CallAfter([self, status] {
            if (const auto owner = self.lock())
                (*owner)->ShowStatus(status);
        });
    };
    // Read once: a trail set after Start is not used by this notifier. The callback keeps the
    // plain pointer, so the trail must last as long as deliveries can end.
    if (AuditTrail* audit = audit_)
        options.delivered = [audit](const std::string& what, bool sent, const std::string& answer) {
            audit->Record(sent ? audit::kNotificationSent : audit::kNotificationFailed,
                          what + (answer.empty() ? "" : ": " + answer));
        };
    notifier_ = std::make_unique<Notifier>(std::move(options));
    return kept.notice;
}

void ProgramNotifications::Finish() {
    // `notifier_` stays set, so Status still answers afterwards, and the destructor calls Finish
    // on it again.
    if (notifier_)
        notifier_->Finish(kClosingBudget);
}

bool ProgramNotifications::Apply(const NotifySettings& settings,
                                 const std::set<std::string>& keep) {
    const bool kept = WriteNotifySettings(settings, keep);
    settings_ = settings;
    // Read back because a key in `keep` has the file's value, not the one in `settings`. If the
    // write failed, the settings passed in are used for this run and `faults_` stays as it was.
    if (kept) {
        KeptNotifySettings read = ReadNotifySettingsFile();
        settings_ = read.settings;
        faults_ = read.faults;
    }
    if (notifier_)
        notifier_->SetSettings(settings_);
    return kept;
}

// Tries the settings passed in, which need not be saved. Without a notifier `done` runs before
// this returns; otherwise it runs later from the window's events, or not at all if this object has
// gone by then.
void ProgramNotifications::SendTest(const NotifySettings& settings,
                                    std::function<void(const wxString&, bool)> done) {
    if (!notifier_) {
        done(U8("Powiadomienia nie działają."), false);
        return;
    }
    std::weak_ptr<ProgramNotifications*> self = self_;
    wxEvtHandler& window = window_;
    notifier_->SendTest(settings,
                        [self, &window, done](const std::vector<std::string>& answers, bool ok) {
                            std::string text;
                            for (const std::string& answer : answers)
                                text += (text.empty() ? "" : "\n") + answer;
                            window.CallAfter([self, done, text, ok] {
                                if (self.lock())
                                    done(U8(text), ok);
                            });
                        });
}

NotifierStatus ProgramNotifications::Status() const {
    return notifier_ ? notifier_->Status() : NotifierStatus{};
}

wxString ProgramNotifications::StatusText() const {
    if (!settings_.Any())
        return U8("Stan: wyłączone");
    return U8("Stan: " + NotifierStatusText(Status()));
}

// A failure said once in the title, until a message goes through.
void ProgramNotifications::ShowStatus(const NotifierStatus& status) {
    // Only the problem's text is compared, so the number in the title is the one from its first
    // report: if 3 messages waited then, it stays 3 while the same problem lasts. An empty problem
    // clears the title's notice.
    if (status.problem == problemShown_)
        return;
    problemShown_ = status.problem;
    title_.SetNotifyNotice(
        status.problem.empty()
            ? wxString()
            : U8("powiadomienia nie wychodzą (" + std::to_string(status.waiting) + " w kolejce)"));
}

} // namespace dazod8o
