// The PDF report from the window: the dialog, the file chooser, the report
// written on its own thread while readings keep coming, and what is in it.
#include "FrameFixture.h"
#include "RecordingTestSupport.h"
#include "ScriptedChoosers.h"
#include "WorkbookReading.h" // OutputLines
#include "alarms/AlarmActions.h"
#include "audit/AuditTrail.h"
#include "readings/SensorNames.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "services/ProgramPublishing.h"
#include "store/CsvFile.h"
#include "views/ChartView.h"
#include "views/ReportDialog.h"
#include "views/WindowCommands.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

std::string Reply(int number, double t1) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:%02d:%02d:%02d T1=%+.1fC T2=+22.0C T3=-----C T4=+23.0C "
                  "T5=+23.5C T6=+24.0C T7=+24.5C T8=+25.0C\r\n",
                  number % 10000, number / 3600 % 24, number / 60 % 60, number % 60, t1);
    return text;
}

// One reply at a time, as the link hands them over.
void Receive(int from, int count) {
    for (int n = from; n < from + count; ++n)
        ReceiveText(Reply(n, 20 + (n % 50) / 10.0));
}

// The text of a PDF, as a reader copies it out.
std::string PdfText(const fs::path& pdf) {
    std::string text;
    for (const std::string& line : OutputLines("pdftotext -layout '" + pdf.string() + "' - 2>&1"))
        text += line + "\n";
    return text;
}

// What follows `label` on its line, blanks trimmed; empty when no line has it.
std::string LineAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return {};
    const std::size_t from = text.find_first_not_of(' ', at + label.size());
    const std::size_t end = text.find('\n', at);
    std::string rest = text.substr(from, end == std::string::npos ? end : end - from);
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    return rest;
}

class ReportWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        char name[] = "/tmp/dazod8o-report-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        pdf = folder / "raport.pdf";
        choosers.fileAnswer = {true, wxString(pdf.native())};
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        fs::remove_all(folder);
        fs::remove(ProgramConfigPath());
    }
    // "Raport PDF…" as the menus and Ctrl+P ask for it; then until the
    // report has been written or given up.
    void AskForReport() {
        wxCommandEvent event(wxEVT_MENU, ID_REPORT);
        event.SetEventObject(frame);
        Send(event);
        WaitForReport();
    }
    void WaitForReport() {
        ASSERT_TRUE(RunUntil([this] { return !frame->Reports().Running(); }, 60000));
        RunFor(50);
    }

    ScriptedChoosers choosers;
    fs::path folder, pdf;
};

// OK at both dialogs: one dialog, one file chooser, one report holding the
// title and the number of readings of the period chosen.
TEST_F(ReportWindowTest, OkAtBothDialogsWritesOneReportOfThePeriod) {
    // The device's name, a sensor's name and a limit, as the window keeps
    // them: in the report too.
    PublishSettings publishing = frame->Publishing().Settings();
    publishing.name = "chlodnia-3";
    ASSERT_TRUE(frame->Publishing().Apply(publishing));
    SensorNames names;
    std::string refused;
    ASSERT_TRUE(names.Set(0, "zamrażarka", refused));
    Model().SetNames(names);
    AlarmSettings limits = frame->Alarms().Settings();
    limits.sensors[0].high = 317;
    ASSERT_TRUE(frame->Alarms().Apply(limits));
    Receive(0, 120);
    const struct {
        ReportPeriod period;
        int zoomSteps; // presses of + on the chart
    } cases[] = {{ReportPeriod::Table, 0}, {ReportPeriod::Chart, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoomSteps);
        fs::remove(pdf);
        ChartView& view = *frame->Chart();
        view.RunMenuCommand(ChartView::ID_WHOLE_TABLE);
        for (int n = 0; n < c.zoomSteps; ++n) {
            wxKeyEvent plus(wxEVT_KEY_DOWN);
            plus.m_keyCode = '+';
            view.ProcessEvent(plus);
        }
        const ChartShown shown = view.Shown();
        const int readings = (shown.end < 0 ? Model().RowsInUse() : shown.end) - shown.first;
        ASSERT_EQ(readings, c.zoomSteps ? 77 : 120) << "0.8 of 0.8 of the rows, rounded";
        ReportChoices& kept = frame->LastReportChoices();
        kept.period = c.period;
        kept.title = "Raport chłodni nr 3 – zażółć gęślą jaźń";
        kept.checkedBy = "Jan Kowalski";
        ModalAnswers answers;
        const std::size_t filesBefore = choosers.fileAsked.size();
        AskForReport();
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(answers.Seen()[0].caption, "Raport PDF");
        ASSERT_EQ(choosers.fileAsked.size(), filesBefore + 1);
        EXPECT_TRUE(choosers.fileAsked.back().wildcard.Contains("*.pdf"));
        ASSERT_TRUE(fs::exists(pdf));
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find("Raport chłodni nr 3 – zażółć gęślą jaźń"), std::string::npos) << text;
        EXPECT_NE(text.find("Jan Kowalski"), std::string::npos) << text;
        EXPECT_EQ(LineAfter(text, "Liczba odczytów:"), std::to_string(readings)) << text;
        EXPECT_NE(LineAfter(text, "Urządzenie:").find("chlodnia-3"), std::string::npos) << text;
        EXPECT_NE(text.find("zamrażarka"), std::string::npos) << text;
        EXPECT_NE(text.find("31,7"), std::string::npos) << "the limit" << text;
    }
}

// Rows loaded from a file have no times of receipt and the window's alarm
// log does not cover them: the report says the alarms are not known and
// that gaps cannot be found, instead of "none"; rows the window received
// carry their zone and the alarms of its log.
TEST_F(ReportWindowTest, ALoadedTableSaysItsAlarmsAreNotKnown) {
    Receive(0, 60);
    frame->LastReportChoices().period = ReportPeriod::Table;
    ModalAnswers answers; // OK at the report's dialog
    AskForReport();
    std::string text = PdfText(pdf);
    EXPECT_EQ(text.find("Alarmy nieznane"), std::string::npos) << text;
    EXPECT_NE(text.find("Brak alarmów w okresie."), std::string::npos) << text;
    EXPECT_NE(LineAfter(text, "Strefa czasu:").find("UTC"), std::string::npos) << text;

    fs::remove(pdf);
    Model().Receipts().Clear(); // as a load leaves them
    AskForReport();
    EXPECT_EQ(answers.Seen().size(), 2u) << "one dialog a report";
    text = PdfText(pdf);
    EXPECT_NE(text.find("Alarmy nieznane: nie podano dziennika alarmów."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Odczyty nie mają czasów odebrania: przerw nie można wyznaczyć."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Brak alarmów"), std::string::npos) << text;
    EXPECT_EQ(text.find("Brak przerw"), std::string::npos) << text;
    // Each report once in the audit trail: the file, its ID, its SHA-256.
    const std::string trail =
        testing_support::ReadAll(DefaultAlarmLogPath().parent_path() / "dziennik.csv");
    const std::string run = trail.substr(trail.rfind(",start programu,"));
    std::vector<std::string> reports;
    for (std::string_view line : CsvLines(run)) {
        AuditLine read;
        if (ReadAuditLine(line, read) && read.event == audit::kReport)
            reports.push_back(read.details);
    }
    ASSERT_EQ(reports.size(), 2u) << run;
    for (const std::string& report : reports)
        EXPECT_TRUE(
            std::regex_search(report, std::regex("raport\\.pdf, ID raportu [0-9a-f]{4}-[0-9a-f]{4}-"
                                                 "[0-9a-f]{4}-[0-9a-f]{4}, SHA-256 [0-9a-f]{64}$")))
            << report;
}

// Cancel at either dialog: nothing written, and no file chooser after the
// first.
TEST_F(ReportWindowTest, CancelAtEitherDialogWritesNothing) {
    Receive(0, 20);
    const struct {
        int dialogAnswer;
        bool fileConfirmed;
        std::size_t filesAsked;
    } cases[] = {{wxID_CANCEL, true, 0}, {wxID_OK, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filesAsked);
        choosers.fileAsked.clear();
        choosers.fileAnswer.confirmed = c.fileConfirmed;
        ModalAnswers answers;
        answers.Queue(c.dialogAnswer);
        AskForReport();
        EXPECT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(choosers.fileAsked.size(), c.filesAsked);
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_FALSE(frame->Reports().Running());
    }
}

// The table keeps growing while the report is written from its copy; the
// report holds the rows there were when it started. Escape gives a report up
// with nothing written and nothing said.
TEST_F(ReportWindowTest, ReadingsKeepComingWhileTheReportIsWritten) {
    constexpr int kRows = 200000;
    Receive(0, kRows);
    ASSERT_EQ(Model().RowsInUse(), kRows);
    frame->LastReportChoices().period = ReportPeriod::Table;
    {
        ModalAnswers answers;
        wxCommandEvent event(wxEVT_MENU, ID_REPORT);
        Send(event);
        ASSERT_TRUE(frame->Reports().Running());
        int grown = 0;
        while (frame->Reports().Running() && grown < 50) {
            Receive(kRows + grown, 1);
            ++grown;
            RunFor(5);
        }
        EXPECT_GT(grown, 0);
        EXPECT_EQ(Model().RowsInUse(), kRows + grown);
        WaitForReport();
        EXPECT_EQ(answers.Seen().size(), 1u) << "the dialog, and no box after it";
    }
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(LineAfter(PdfText(pdf), "Liczba odczytów:"), std::to_string(kRows));

    fs::remove(pdf);
    ModalAnswers answers;
    wxCommandEvent event(wxEVT_MENU, ID_REPORT);
    Send(event);
    ASSERT_TRUE(frame->Reports().Running());
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(frame);
    Send(escape);
    WaitForReport();
    EXPECT_EQ(answers.Seen().size(), 1u) << "the dialog, and no box after it";
    EXPECT_FALSE(fs::exists(pdf));
}

// A report that cannot be written says so once, naming the file and why.
TEST_F(ReportWindowTest, AReportThatCannotBeWrittenSaysWhy) {
    Receive(0, 10);
    const fs::path nowhere = folder / "nie ma" / "raport.pdf";
    choosers.fileAnswer = {true, wxString(nowhere.native())};
    ModalAnswers answers;
    AskForReport();
    ASSERT_TRUE(RunUntil([&] { return answers.Seen().size() == 2; }, 5000));
    RunFor(100);
    ASSERT_EQ(answers.Seen().size(), 2u);
    const SeenDialog& box = answers.Seen()[1];
    EXPECT_EQ(box.caption, wxString::FromUTF8("BŁĄD"));
    EXPECT_TRUE(box.message.StartsWith(wxString::FromUTF8("Błąd zapisu raportu\n") +
                                       wxString(nowhere.native())))
        << box.message;
    EXPECT_GT(box.message.Freq('\n'), 1) << "a line saying why";
    EXPECT_FALSE(fs::exists(nowhere));
}

// The table cleared before the rows were copied for the report: no report of
// other rows, and the box says why.
TEST_F(ReportWindowTest, ATableClearedBeforeTheCopyWritesNoReport) {
    Receive(0, 50);
    ModalAnswers answers;
    wxCommandEvent event(wxEVT_MENU, ID_REPORT);
    Send(event);
    ASSERT_TRUE(frame->Reports().Running());
    Model().ClearRows();
    WaitForReport();
    ASSERT_EQ(answers.Seen().size(), 2u);
    EXPECT_TRUE(answers.Seen()[1].message.EndsWith(
        wxString::FromUTF8("Tabela zmieniła się, zanim raport mógł ją przepisać.")))
        << answers.Seen()[1].message;
    EXPECT_FALSE(fs::exists(pdf));
}

// The period's rows, by each choice, from the rows' times of receipt where
// the choice goes by time; a period without rows is refused with its reason.
TEST_F(ReportWindowTest, EachPeriodTakesItsRows) {
    Receive(0, 100);
    // Row n arrived at 2027-01-01 00:00 plus n hours, UTC.
    const std::int64_t start = 1798761600000; // 2027-01-01T00:00:00Z
    for (int n = 0; n < 100; ++n)
        Model().Receipts().Set(static_cast<std::size_t>(n), {start + n * 3600000LL, 0});
    const std::int64_t now = start + 99 * 3600000LL + 60000; // a minute after the last
    const struct {
        ReportPeriod period;
        const char* from;
        const char* to;
        std::uint32_t sensors;
        int first, last; // -1: refused
        const char* problem;
    } cases[] = {
        {ReportPeriod::Table, "", "", 0xFF, 0, 99, ""},
        {ReportPeriod::Chart, "", "", 0x01, 20, 59, ""},
        {ReportPeriod::LastDay, "", "", 0xFF, 76, 99, ""},
        {ReportPeriod::Between, "2027-01-01 10:00", "2027-01-02 02:30", 0xFF, 10, 26, ""},
        {ReportPeriod::Between, "2027-01-01", "2027-01-01 00:00", 0xFF, 0, 0, ""},
        {ReportPeriod::Between, "2026-12-01 10:00", "2026-12-02 10:00", 0xFF, -1, -1,
         "W tym okresie nie odebrano żadnego pomiaru."},
        {ReportPeriod::Between, "jutro", "2027-01-02 10:00", 0xFF, -1, -1,
         "Od: wpisz datę i godzinę, np. 2027-01-02 08:00"},
        {ReportPeriod::Between, "2027-01-02 10:00", "2027-01-01 10:00", 0xFF, -1, -1,
         "Początek okresu musi poprzedzać jego koniec."},
        {ReportPeriod::Table, "", "", 0x00, -1, -1, "Wybierz co najmniej jeden czujnik."},
    };
    const ChartShown shown{20, 60, false};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        ReportChoices choices;
        choices.period = c.period;
        choices.from = c.from;
        choices.to = c.to;
        choices.sensors = c.sensors;
        std::size_t first = 0, last = 0;
        std::string problem;
        // The same through the dialog's fields, as a user fills them in.
        ReportDialog dialog(frame, ReportChoices{}, Model(), shown, now);
        dialog.PeriodButton(c.period)->SetValue(true);
        dialog.From()->ChangeValue(wxString::FromUTF8(c.from));
        dialog.To()->ChangeValue(wxString::FromUTF8(c.to));
        for (int n = 0; n < kSensors; ++n)
            dialog.Sensor(n)->SetValue((c.sensors >> n) & 1u);
        const bool accepted = dialog.Accept();
        EXPECT_EQ(RowsOfChoice(choices, Model(), shown, now, first, last, problem), c.first >= 0);
        EXPECT_EQ(accepted, c.first >= 0);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(std::string(dialog.Problem().utf8_str()), c.problem);
        if (c.first >= 0) {
            EXPECT_EQ(first, std::size_t(c.first));
            EXPECT_EQ(last, std::size_t(c.last));
            EXPECT_EQ(dialog.FirstRow(), std::size_t(c.first));
            EXPECT_EQ(dialog.LastRow(), std::size_t(c.last));
        }
    }
}

// The dialog opens with the sensors the chart shows, and the title and the
// checker of the last report.
TEST_F(ReportWindowTest, TheDialogOpensWithTheShownSensorsAndTheLastTitle) {
    Receive(0, 10);
    Model().SetSensorMask(0x05);
    SensorNames names;
    std::string refused;
    ASSERT_TRUE(names.Set(2, "komora 2", refused));
    Model().SetNames(names);
    frame->LastReportChoices().title = "Magazyn";
    frame->LastReportChoices().checkedBy = "A. Nowak";
    ReportChoices choices = frame->LastReportChoices();
    choices.sensors = Model().SensorMask();
    ReportDialog dialog(frame, choices, Model(), ChartShown{}, ReportNowLocalMs());
    for (int n = 0; n < kSensors; ++n)
        EXPECT_EQ(dialog.Sensor(n)->GetValue(), n == 0 || n == 2) << n;
    EXPECT_EQ(dialog.Sensor(0)->GetLabel(), "czujnik 1");
    EXPECT_EQ(dialog.Sensor(2)->GetLabel(), "komora 2");
    EXPECT_EQ(dialog.Title()->GetValue(), "Magazyn");
    EXPECT_EQ(dialog.CheckedBy()->GetValue(), "A. Nowak");
    EXPECT_FALSE(dialog.From()->IsEnabled()) << "the table is the period";
}

} // namespace
