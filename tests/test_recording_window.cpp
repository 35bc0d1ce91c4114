// The recording as the user meets it: the offer after a crash, the question
// on closing with unsaved readings, and a failing disk told in the title
// while measuring goes on.
#include "FrameFixture.h"
#include "RecordingTestSupport.h"
#include "ScriptedChoosers.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/ReceiptText.h"
#include "recording/RecordingShelf.h"
#include "services/ProgramRecording.h"
#include "store/MeasurementFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <wx/grid.h>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

// The range is inclusive at both ends: Replies(1, 3) joins the replies 1, 2 and 3 into one text,
// as if they arrived together. A first above last gives an empty text.
std::string Replies(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n)
        text += ReplyText(n);
    return text;
}

// The rows expected on disk for the same numbers as Replies. The tests compare whole files with
// this text, so a missing, doubled or reordered row fails them, not only a wrong one.
std::string Rows(int first, int last) {
    std::string rows;
    for (int n = first; n <= last; ++n)
        rows += RecordedRow(n);
    return rows;
}

// Gives each test the main window plus the recording folder, and builds the files of a dead
// recording. Tests name a recording by its .txt path and reach the lock beside it by swapping the
// extension.
class RecordingWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        folder = DefaultRecordingFolder();
        // Creating a folder that is already there is no error, so it does not matter whether the
        // window made it first.
        fs::create_directories(folder);
    }
    // What a program that was killed after three readings leaves behind.
    fs::path LeaveDeadRecording(const char* stem) {
        // Three files share one stem: .txt holds the readings, .czasy their receipt times, one
        // line for each reading, and .lock marks the recording as not yet dealt with.
        const fs::path recording = folder / (std::string(stem) + ".txt");
        WriteAll(recording, Rows(1, 3));
        std::string times;
        // One second apart: n = 1 gives 1797354333000, which the first test expects back for row
        // 0, and n = 3 gives 1797354335000.
        for (int n = 1; n <= 3; ++n)
            times += ReceiptIsoText({1797354332000 + n * 1000, 60}) + "\n";
        WriteAll(folder / (std::string(stem) + ".czasy"), times);
        // The lock file exists but nobody holds it. That is what tells a dead program's recording
        // from a running one's; ARunningProgramsRecordingIsNeverOffered takes hold of the same
        // kind of file and expects no offer.
        WriteAll(folder / (std::string(stem) + ".lock"), "pid 1\n");
        return recording;
    }
    // Waits for exactly this count, so it is the total of the recording and not the number just
    // sent: after three readings and two more, ask for 5. A count that has already gone past the
    // number ends in false after the timeout.
    bool Synced(std::uint64_t readings) {
        // Generous: a sanitizer build on a busy machine syncs slowly.
        return RunUntil(
            [&] { return frame->Recording().TheRecorder()->SyncedReadings() == readings; }, 15000);
    }

    fs::path folder;
};

} // namespace

TEST_F(RecordingWindowTest, ADeadProgramsRecordingIsOfferedAndTakAloneLoadsIt) {
    const struct {
        int answer;
        bool loads;
    } cases[] = {{wxID_YES, true}, {wxID_NO, false}, {wxID_CANCEL, false}}; // Escape: Cancel
    // Every round leaves a recording under the same name, so each must end with the file gone and
    // the table empty, or the next one would start from its remains.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const fs::path recording = LeaveDeadRecording("2026-12-14_08-00-00");
        ModalAnswers answers;
        answers.Queue(c.answer);
        frame->OfferRecordingsLeftBehind();
        WaitForFiles();

        ASSERT_EQ(answers.Seen().size(), 1u);
        const SeenDialog& box = answers.Seen()[0];
        EXPECT_EQ(box.caption, "Pytanie");
        EXPECT_EQ(Utf8(box.message),
                  "Poprzednie uruchomienie programu nie zakończyło się poprawnie.\n"
                  "Zostało nagranie pomiarów:\n" +
                      recording.u8string() + "\nLiczba pomiarów: 3\n\nCzy wczytać je do tabeli?");
        // The mask makes the missing flags count too: with wxNO_DEFAULT or wxCANCEL set the result
        // would differ from wxYES_NO.
        EXPECT_EQ(box.style & (wxYES_NO | wxNO_DEFAULT | wxCANCEL), wxYES_NO); // Tak the default
        EXPECT_EQ(Utf8(box.yesLabel), "Tak");

        if (c.loads) {
            EXPECT_EQ(Model().RowsInUse(), 3);
            for (int row = 0; row < 3; ++row) {
                // Grid rows count from 0 and readings from 1, so row 0 shows N:0001 and row 2
                // shows N:0003.
                EXPECT_EQ(Controls().grid->GetCellValue(row, 0),
                          wxString::Format("N:%04d", row + 1));
                EXPECT_EQ(Controls().grid->GetCellValue(row, 9), "T8=+22.2C");
            }
            ReceiptTime first;
            // The receipt time must come from the .czasy file; the moment of loading would give
            // another value.
            ASSERT_TRUE(Model().Receipts().Get(0, first));
            EXPECT_EQ(first.unixMs, 1797354333000);
        } else {
            EXPECT_EQ(Model().RowsInUse(), 0);
            EXPECT_TRUE(Controls().grid->GetCellValue(0, 0).empty());
        }
        // The trail: offered, then taken or refused, once each.
        const std::string named = recording.u8string() + ", pomiarów: 3";
        const std::vector<std::string> offered = TrailSinceStart(audit::kRecordingOffered, 1);
        const std::vector<std::string> answered =
            TrailSinceStart(c.loads ? audit::kRecordingRestored : audit::kRecordingRefused, 1);
        ASSERT_FALSE(offered.empty());
        ASSERT_FALSE(answered.empty());
        // The last entry is compared, since entries of earlier rounds may stand before it.
        EXPECT_EQ(offered.back(), named);
        EXPECT_EQ(answered.back(), named);
        // Answered either way: the file stays, and is not offered again.
        EXPECT_TRUE(fs::exists(recording));
        // The lock file going away is what marks the recording as answered. The extension is
        // replaced on a copy of the path, so recording still names the .txt file.
        EXPECT_FALSE(fs::exists(fs::path(recording).replace_extension(".lock")));
        // No further answer is queued: a second offer would show up as a second box in Seen().
        frame->OfferRecordingsLeftBehind();
        WaitForFiles();
        EXPECT_EQ(answers.Seen().size(), 1u);
        fs::remove(recording);
        frame->Readings().Clear(); // the next case's table
    }
}

// The system ending the program while the offer waits: the box it closed
// was never answered, so nothing is loaded and every recording is offered
// again at the next start.
TEST_F(RecordingWindowTest, AnOfferTheSystemEndedIsMadeAgainAtTheNextStart) {
    const fs::path older = LeaveDeadRecording("2026-12-14_08-00-00");
    const fs::path newer = LeaveDeadRecording("2026-12-14_09-00-00");
    {
        ModalAnswers answers;
        // One answer for two recordings: once the callback reports that the system is ending the
        // program, the second box must not appear at all.
        answers.Queue(wxID_CANCEL); // as the closed box answers
        frame->OfferRecordingsLeftBehind([] { return true; });
        WaitForFiles();
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_NE(Utf8(answers.Seen()[0].message).find(newer.u8string()), std::string::npos);
    }
    EXPECT_EQ(Model().RowsInUse(), 0);
    // Both locks have to survive, the one of the recording whose box was shown as well as the one
    // never reached; without its lock a recording would not be offered again.
    for (const fs::path& recording : {older, newer})
        EXPECT_TRUE(fs::exists(fs::path(recording).replace_extension(".lock")));

    ModalAnswers answers;
    answers.Queue(wxID_NO);
    answers.Queue(wxID_NO);
    frame->OfferRecordingsLeftBehind();
    WaitForFiles();
    ASSERT_EQ(answers.Seen().size(), 2u);
    // The newest is offered first: 09-00-00 before 08-00-00, although they were created the other
    // way round.
    EXPECT_NE(Utf8(answers.Seen()[0].message).find(newer.u8string()), std::string::npos);
    EXPECT_NE(Utf8(answers.Seen()[1].message).find(older.u8string()), std::string::npos);
    for (const fs::path& recording : {older, newer}) {
        EXPECT_FALSE(fs::exists(fs::path(recording).replace_extension(".lock")));
        fs::remove(recording);
    }
}

TEST_F(RecordingWindowTest, ARunningProgramsRecordingIsNeverOffered) {
    // This window's own, and another program's that holds its lock.
    ReceiveText(Replies(1, 2));
    // Waiting for the sync makes sure this window's own recording is really on disk before the
    // offer looks through the folder.
    ASSERT_TRUE(Synced(2));
    LeaveDeadRecording("2026-12-15_07-00-00");
    // Held until the end of the test, so the lock is taken during the whole search.
    // LeaveDeadRecording has already made the file that is taken here.
    std::unique_ptr<FileLock> otherProgram =
        FileLock::TakeExisting(folder / "2026-12-15_07-00-00.lock");
    ASSERT_NE(otherProgram, nullptr);
    ModalAnswers answers;
    frame->OfferRecordingsLeftBehind();
    WaitForFiles();
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_EQ(Model().RowsInUse(), 2);
}

TEST_F(RecordingWindowTest, ClosingWithUnsavedReadingsAsksAndEachAnswerDoesWhatItSays) {
    const struct {
        const char* name;
        int answer;
        bool chooseFile; // the save dialogs confirmed
        bool closes;
        bool saved;
    } cases[] = {
        {"stay", wxID_CANCEL, false, false, false},
        {"save", wxID_YES, true, true, true},
        {"save, dialogs cancelled: stay", wxID_YES, false, false, false},
        {"close without saving", wxID_NO, false, true, false},
    };
    const fs::path saveFolder = folder.parent_path() / "zapisane";
    fs::create_directories(saveFolder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A round that closed the window leaves frame null, as after "save", so the next one needs
        // a new window. After a refused close the same window goes on.
        if (!frame) {
            frame = ShowMainWindow();
            RunFor(20);
        }
        Model().ClearRows(); // each case from the first row
        ReceiveText(Replies(1, 3));
        ASSERT_TRUE(Synced(3));
        // Taken before closing, because the recorder can no longer be asked once the window is
        // gone.
        const fs::path recording = frame->Recording().TheRecorder()->Current();
        const fs::path saved = saveFolder / "pomiary.txt";
        // A file saved in an earlier round would make the check for c.saved meaningless. Removing
        // a file that is not there does no harm.
        fs::remove(saved);
        ScriptedChoosers choosers;
        choosers.folderAnswer = {c.chooseFile, wxString(saveFolder.u8string())};
        choosers.fileAnswer = {c.chooseFile, wxString(saved.u8string())};
        ModalAnswers answers;
        answers.Queue(c.answer);

        // Close(false) lets the window refuse. A closed top-level window is destroyed only in idle
        // time, hence ProcessIdle before frame is looked at, and once more after the file work,
        // which may itself close the window.
        frame->Close(false);
        wxTheApp->ProcessIdle();
        WaitForFiles(); // a save closes the window once it is on disk
        wxTheApp->ProcessIdle();

        ASSERT_EQ(answers.Seen().size(), 1u);
        const SeenDialog& box = answers.Seen()[0];
        EXPECT_EQ(Utf8(box.message),
                  "Tabela zawiera pomiary, które nie zostały zapisane do pliku (3).\n"
                  "Czy zapisać je przed zamknięciem programu?\n\n"
                  "Bez zapisu pozostaną w nagraniu:\n" +
                      recording.u8string());
        EXPECT_EQ(Utf8(box.yesLabel), "Zapisz");
        EXPECT_EQ(Utf8(box.noLabel), "Zamknij bez zapisu");
        EXPECT_TRUE(box.style & wxCANCEL);
        EXPECT_EQ(!frame, c.closes);
        EXPECT_EQ(fs::exists(saved), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadAll(saved), Rows(1, 3));
        }
        // Whatever the answer, the recording holds them.
        EXPECT_EQ(ReadAll(recording), Rows(1, 3));
        // A window that stayed open still has its three unsaved readings; left there, they would
        // add to the next round's count in the question.
        if (frame)
            frame->Readings().Clear();
    }
    fs::remove_all(saveFolder);
}

TEST_F(RecordingWindowTest, NothingUnsavedOrAForcedCloseClosesWithoutAQuestion) {
    // Covers both closings below with nothing queued; the check that Seen() is empty comes after
    // the second one.
    ModalAnswers answers;
    // Saved: nothing to ask.
    ReceiveText(Replies(1, 2));
    const fs::path saved = folder.parent_path() / "zapisane.txt";
    ScriptedChoosers choosers;
    choosers.folderAnswer = {true, wxString(folder.parent_path().u8string())};
    choosers.fileAnswer = {true, wxString(saved.u8string())};
    ClickTool(1003);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(frame->Close(false));
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);

    // Unsaved, but the system will not take no for an answer.
    frame = ShowMainWindow();
    RunFor(20);
    ReceiveText(Replies(3, 4));
    // With true the window cannot veto the close, so a question could not change anything.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame);
    EXPECT_TRUE(answers.Seen().empty());
    // Readings of the last moment are on disk before the window is gone.
    bool recorded = false;
    // The second window's recording was not noted while it was open, and the folder holds other
    // files too, so any file with exactly the rows 3 and 4 will do.
    for (const auto& entry : fs::directory_iterator(folder))
        recorded = recorded || ReadAll(entry.path()) == Rows(3, 4);
    EXPECT_TRUE(recorded);
    fs::remove(saved);
}

TEST_F(RecordingWindowTest, AFailingDiskShowsInTheTitleWhileMeasuringGoesOnAndCatchesUp) {
    ShrinkingDisk disk;
    // With 0 nothing can be written, and -1 further down lifts the limit.
    disk.room = 0;
    // Starts recording again through the disk's opener, so that the files written from here on
    // meet its limit.
    frame->Recording().Start(folder, disk.Opener());
    ReceiveText(Replies(1, 3));
    ASSERT_TRUE(RunUntil([&] { return frame->GetTitle() != "Dazod8O"; }, 3000));
    EXPECT_EQ(Utf8(frame->GetTitle()),
              "Dazod8O – brak miejsca na dysku: nagranie wstrzymane, pomiary trwają i zostaną "
              "dopisane, gdy miejsce się zwolni");
    // No box, and the table goes on taking readings.
    ReceiveText(Replies(4, 5));
    EXPECT_EQ(Model().RowsInUse(), 5);
    EXPECT_EQ(Controls().grid->GetCellValue(4, 0), "N:0005");
    // Still 0 with five rows in the table: the readings are kept by the program until the disk
    // takes them.
    EXPECT_EQ(frame->Recording().TheRecorder()->SyncedReadings(), 0u);

    disk.room = -1;
    // No new reading is sent here, so the recorder has to notice the free space by itself and take
    // the warning out of the title.
    ASSERT_TRUE(RunUntil([&] { return frame->GetTitle() == "Dazod8O"; }, 5000));
    ASSERT_TRUE(Synced(5));
    EXPECT_EQ(ReadAll(frame->Recording().TheRecorder()->Current()), Rows(1, 5));
}

// The save tool pointed at the recording going on is refused with the
// reason; the recording deleted behind the window's back is written anew in
// full, said once, and recording goes on there.
TEST_F(RecordingWindowTest, TheRecordingGoingOnIsNeverSavedOverAndOneDeletedComesBack) {
    ReceiveText(Replies(1, 3));
    ASSERT_TRUE(Synced(3));
    const fs::path recording = frame->Recording().TheRecorder()->Current();
    // Kept for comparison: a refused save must not count the readings as saved, or closing would
    // no longer ask about them.
    const std::uint64_t unsaved = frame->Recording().Unsaved().Count();
    ModalAnswers answers;
    {
        ScriptedChoosers choosers;
        choosers.folderAnswer = {true, wxString(folder.u8string())};
        choosers.fileAnswer = {true, wxString(recording.u8string())};
        ClickTool(1003);
    }
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(Utf8(answers.Seen()[0].message),
              "Nie można zapisać pomiarów w tym pliku\n" + recording.u8string() +
                  "\nTo nagranie pomiarów, które właśnie trwa: zastąpienie go zniszczyłoby "
                  "nagrane w nim pomiary. Wybierz inną nazwę pliku (nagranie można wczytać "
                  "albo skopiować).");
    EXPECT_EQ(ReadAll(recording), Rows(1, 3));
    EXPECT_EQ(frame->Recording().Unsaved().Count(), unsaved) << "nothing was saved";

    fs::remove(recording);
    // The loss must be noticed without a new reading arriving. This is the second box; the first
    // was the refused save.
    ASSERT_TRUE(RunUntil([&] { return answers.Seen().size() == 2; }, 5000));
    ReceiveText(Replies(4, 5));
    // Three readings written anew and two that came afterwards make 5 in the new file.
    ASSERT_TRUE(Synced(5));
    // Leaves time for a repeated message to appear, so that the count of two below really shows it
    // was said once.
    RunFor(300);
    ASSERT_EQ(answers.Seen().size(), 2u) << "said once";
    const fs::path now = frame->Recording().TheRecorder()->Current();
    EXPECT_EQ(now.parent_path(), folder);
    EXPECT_NE(now, recording);
    EXPECT_EQ(Utf8(answers.Seen()[1].message),
              "Plik nagrania pomiarów zniknął spod swojej nazwy (został usunięty, przeniesiony "
              "lub zastąpiony innym plikiem):\n" +
                  recording.u8string() +
                  "\n\nWszystkie pomiary nagrania zapisano od nowa w pliku:\n" + now.u8string() +
                  "\nNagrywanie trwa dalej w tym pliku.");
    EXPECT_EQ(ReadAll(now), Rows(1, 5));
}
