// Publishing from the window: set in its dialog, kept in the configuration
// file, and each measurement of the simulated thermometer at a private
// broker, with the dialog's status line saying how it goes.
#include "BrokerSupport.h"
#include "ExtendedPageChecks.h"
#include "FrameFixture.h"
#include "LinkTestSupport.h"
#include "RecordingTestSupport.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "services/ProgramPublishing.h"
#include "sim/PtyThermometer.h"
#include "views/PublishDialog.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

class PublishingWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(started);
        fs::remove(ProgramConfigPath());
        fs::remove(PublishPasswordPath());
    }
    void TearDown() override {
        fs::remove(ProgramConfigPath());
        fs::remove(PublishPasswordPath());
        MainWindowTest::TearDown();
        device.Stop();
    }
    void Measure(int count) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == count; }, 3000));
    }

    // The password file's permission bits; -1 when there is none.
    static int PasswordFileMode() {
        struct stat info {};
        return stat(PublishPasswordPath().c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    PtyThermometer device{SimOptions{}};
    bool started = device.Start();
    ComMapping com1{1, device.SlavePath()};
};

TEST_F(PublishingWindowTest, TheDialogFilledInSendsEachMeasurementToTheBroker) {
    Broker broker(false);
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());

    {
        PublishDialog dialog(frame, frame->Publishing());
        EXPECT_EQ(Utf8(dialog.StatusLine()), "Stan: wyłączone");
        dialog.On()->SetValue(true);
        dialog.Address()->SetValue(wxString::FromUTF8(broker.Url("lab").c_str()));
        ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
        ASSERT_TRUE(frame->Publishing().Apply(dialog.Settings()));
    }
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    Measure(1);
    Measure(2);
    const std::string topic = "lab/" + frame->Publishing().DeviceName() + "/pomiar";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 2; }, 10000));
    // What the table shows is what went out: the rows' numbers, in order.
    const std::vector<std::string> sent = subscriber.On(topic);
    for (int row = 0; row < 2; ++row) {
        const std::string number =
            Utf8(Controls().grid->GetCellValue(row, 0)).substr(2); // after "N:"
        EXPECT_EQ(sent[row].find("{\"n\": " + std::to_string(std::stoi(number)) + ", "), 0u)
            << sent[row];
    }

    // The dialog opened again shows the settings kept and the connection.
    PublishDialog again(frame, frame->Publishing());
    EXPECT_TRUE(again.On()->GetValue());
    EXPECT_EQ(Utf8(again.Address()->GetValue()), broker.Url("lab"));
    EXPECT_TRUE(RunUntil(
        [&] {
            again.ShowStatus();
            return Utf8(again.StatusLine()).find("połączono z " + broker.Url("lab")) !=
                   std::string::npos;
        },
        3000))
        << Utf8(again.StatusLine());
    EXPECT_NE(Utf8(again.StatusLine()).find("\nw kolejce 0"), std::string::npos);
    EXPECT_TRUE(ReadPublishSettings().on);

    // The broker gone: the status line says so, and the table goes on.
    broker.Stop();
    Measure(3);
    EXPECT_TRUE(RunUntil(
        [&] {
            again.ShowStatus();
            return Utf8(again.StatusLine()).find("brak połączenia") != std::string::npos;
        },
        6000))
        << Utf8(again.StatusLine());
    EXPECT_NE(Utf8(again.StatusLine()).find("w kolejce 1"), std::string::npos)
        << Utf8(again.StatusLine());
}

TEST_F(PublishingWindowTest, AnAddressThatDoesNotReadIsRefusedInTheDialog) {
    PublishDialog dialog(frame, frame->Publishing());
    dialog.On()->SetValue(true);
    dialog.Address()->SetValue("broker.lan:1883");
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(Utf8(dialog.Problem()),
              "Adres brokera: adres brokera musi zaczynać się od mqtt:// lub mqtts://");
    EXPECT_FALSE(frame->Publishing().Settings().on);
    // Switched off, the address is kept as typed and not judged.
    dialog.On()->SetValue(false);
    EXPECT_TRUE(dialog.Accept());
    EXPECT_EQ(dialog.Settings().url, "broker.lan:1883");
}

TEST_F(PublishingWindowTest, ThePasswordIsMaskedAndKeptOnlyInAFileOfTheUsersOwn) {
    PublishDialog dialog(frame, frame->Publishing());
    EXPECT_TRUE(dialog.Password()->HasFlag(wxTE_PASSWORD));
    dialog.On()->SetValue(true);
    // Typed into the address, the password moves to its masked field.
    dialog.Address()->SetValue("mqtt://jan:Tajne-7@127.0.0.1:1883/lab");
    ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
    EXPECT_EQ(Utf8(dialog.Address()->GetValue()), "mqtt://jan@127.0.0.1:1883/lab");
    EXPECT_EQ(Utf8(dialog.Password()->GetValue()), "Tajne-7");
    ASSERT_TRUE(frame->Publishing().Apply(dialog.Settings()));

    EXPECT_EQ(PasswordFileMode(), 0600);
    EXPECT_EQ(ReadAll(PublishPasswordPath()), "Tajne-7\n");
    EXPECT_EQ(ReadAll(ProgramConfigPath()).find("Tajne"), std::string::npos)
        << ReadAll(ProgramConfigPath());
    const PublishSettings kept = ReadPublishSettings();
    EXPECT_EQ(kept.url, "mqtt://jan@127.0.0.1:1883/lab");
    EXPECT_EQ(kept.password, "Tajne-7");
    PublishDialog again(frame, frame->Publishing(), kept);
    EXPECT_EQ(Utf8(again.Password()->GetValue()), "Tajne-7");

    // A password needs a user; none leaves no file behind.
    again.Address()->SetValue("mqtt://127.0.0.1/lab");
    EXPECT_FALSE(again.Accept());
    EXPECT_NE(Utf8(again.Problem()).find("wymaga nazwy użytkownika"), std::string::npos);
    again.Password()->SetValue(wxEmptyString);
    ASSERT_TRUE(again.Accept()) << Utf8(again.Problem());
    ASSERT_TRUE(frame->Publishing().Apply(again.Settings()));
    EXPECT_EQ(PasswordFileMode(), -1);
}

TEST_F(PublishingWindowTest, APasswordKeptByAnEarlierVersionMovesToItsOwnFileOnce) {
    fs::create_directories(ProgramConfigPath().parent_path());
    WriteAll(ProgramConfigPath(), "[Alarmy]\ndzwiek=1\n[MQTT]\nwlaczone=1\n"
                                  "adres=mqtt://jan:Tajne-7@127.0.0.1/lab\nhomeassistant=0\n");
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const PublishSettings settings = ReadPublishSettings();
        EXPECT_TRUE(settings.on);
        EXPECT_EQ(settings.url, "mqtt://jan@127.0.0.1/lab");
        EXPECT_EQ(settings.password, "Tajne-7");
        const std::string config = ReadAll(ProgramConfigPath());
        EXPECT_EQ(config.find("Tajne"), std::string::npos) << config;
        EXPECT_NE(config.find("adres=mqtt://jan@127.0.0.1/lab"), std::string::npos) << config;
        EXPECT_NE(config.find("dzwiek=1"), std::string::npos) << config; // the rest kept
        EXPECT_EQ(PasswordFileMode(), 0600);
        EXPECT_EQ(ReadAll(PublishPasswordPath()), "Tajne-7\n");
    }
}

TEST_F(PublishingWindowTest, ATopicPrefixTooLongIsRefusedInTheDialog) {
    PublishDialog dialog(frame, frame->Publishing());
    dialog.On()->SetValue(true);
    // Near all a field of GTK's holds (some 65,533 bytes); with
    // "/COM255/pomiar", the longest port name a reading may have, the topic
    // is over MQTT's limit.
    const std::string address = "mqtt://h/" + std::string(65524, 'p');
    dialog.Address()->SetValue(address);
    ASSERT_EQ(Utf8(dialog.Address()->GetValue()).size(), address.size());
    EXPECT_FALSE(dialog.Accept());
    // The device's part of the topic is its number once an earlier read-out
    // has found it, else the port's name: the length follows it.
    const std::string problem = Utf8(dialog.Problem());
    const std::size_t said = problem.find(" bajtów, a MQTT dopuszcza najwyżej 65535");
    ASSERT_NE(said, std::string::npos) << problem.substr(0, 300);
    const std::size_t figure = problem.rfind(" ma ", said);
    ASSERT_NE(figure, std::string::npos);
    EXPECT_GT(std::stol(problem.substr(figure + 4, said - figure - 4)), 65535)
        << problem.substr(0, 300);
    EXPECT_FALSE(frame->Publishing().Settings().on);
}

TEST_F(PublishingWindowTest, TheWindowClosesAtOnceWhateverTheBrokerDoes) {
    int number = 0;
    for (const bool unanswered : {false, true}) {
        SCOPED_TRACE(unanswered ? "an address that never answers" : "TLS never spoken");
        SilentServer server(unanswered);
        PublishSettings settings;
        settings.on = true;
        settings.url = server.Url(true);
        ASSERT_TRUE(frame->Publishing().Apply(settings));
        // A reading makes the publisher, which starts connecting.
        ReceiveText(ReplyText(++number));
        ASSERT_TRUE(RunUntil(
            [&] { return frame->Publishing().Status().link != PublisherStatus::Link::Stopped; },
            2000));
        // The window goes on meanwhile, well into the connection's wait.
        const auto going = std::chrono::steady_clock::now();
        RunFor(1500);
        ReceiveText(ReplyText(++number));
        EXPECT_LT(std::chrono::steady_clock::now() - going, std::chrono::seconds(3));
        EXPECT_EQ(frame->Publishing().Status().waiting, 2u);
        EXPECT_NE(frame->Publishing().Status().link, PublisherStatus::Link::Connected);

        const auto closing = std::chrono::steady_clock::now();
        frame->Close(true);
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(frame);
        // Under a second or two by design; 5 s here catches the 15 s it took.
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
        frame = ShowMainWindow();
        RunFor(20);
    }
}

// The name typed into the dialog: refused when it cannot be a topic level,
// else kept in the file, and the topics and Home Assistant's device follow it;
// the sensors' names in the same file name Home Assistant's entities.
TEST_F(PublishingWindowTest, TheDeviceNameTypedIsKeptAndTheTopicsFollowIt) {
    fs::create_directories(ProgramConfigPath().parent_path());
    WriteAll(ProgramConfigPath(), "[Czujniki]\nT1=komora\n");
    Broker broker(false);
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    {
        PublishDialog dialog(frame, frame->Publishing());
        EXPECT_EQ(Utf8(dialog.DeviceName()->GetValue()), "");
        dialog.On()->SetValue(true);
        dialog.HomeAssistant()->SetValue(true);
        dialog.Address()->SetValue(wxString::FromUTF8(broker.Url("lab").c_str()));
        dialog.DeviceName()->SetValue("lab/1");
        EXPECT_FALSE(dialog.Accept());
        EXPECT_EQ(Utf8(dialog.Problem()),
                  "Nazwa urządzenia: nazwa urządzenia nie może zawierać znaków /, + ani # (jest "
                  "poziomem tematu MQTT)");
        dialog.DeviceName()->SetValue(wxString::FromUTF8(" zamrażarka "));
        ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
        EXPECT_EQ(Utf8(dialog.Problem()), "");
        ASSERT_TRUE(frame->Publishing().Apply(dialog.Settings()));
    }
    EXPECT_NE(ReadAll(ProgramConfigPath()).find("nazwa=zamrażarka\n"), std::string::npos)
        << ReadAll(ProgramConfigPath());
    EXPECT_EQ(ReadPublishSettings().name, "zamrażarka");
    EXPECT_EQ(frame->Publishing().DeviceName(), "zamrażarka");
    ReceiveText(ReplyText(1));
    ReceiveText(ReplyText(2));
    const std::string topic = "lab/zamrażarka/pomiar";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 2; }, 10000));
    EXPECT_EQ(ReadingLevels(subscriber.Messages(), "lab"), std::set<std::string>{"zamrażarka"});
    const std::vector<std::string> first =
        subscriber.On("homeassistant/sensor/dazod8o_zamrazarka/t1/config");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].find("{\"name\": \"komora\", \"unique_id\": \"dazod8o_zamrazarka_t1\""), 0u)
        << first[0];
    EXPECT_NE(first[0].find("\"name\": \"zamrażarka\", \"manufacturer\""), std::string::npos)
        << first[0];

    PublishDialog again(frame, frame->Publishing());
    EXPECT_EQ(Utf8(again.DeviceName()->GetValue()), "zamrażarka");

    // Renamed while publishing: Home Assistant hears the new name once, for
    // the same entity, and no reading is lost or repeated.
    SensorNames renamed = Model().Names();
    std::string problem;
    ASSERT_TRUE(renamed.Set(0, "komora zimna", problem));
    Model().SetNames(renamed);
    ReceiveText(ReplyText(3));
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 3; }, 10000));
    const std::vector<std::string> configs =
        subscriber.On("homeassistant/sensor/dazod8o_zamrazarka/t1/config");
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(
        configs[1].find("{\"name\": \"komora zimna\", \"unique_id\": \"dazod8o_zamrazarka_t1\""),
        0u)
        << configs[1];
    EXPECT_EQ(CountOn(subscriber.Messages(), topic), 3u);
}

// One thermometer, found as COM1, read out on the extended page, then found
// as COM2 by a window opened afresh: its readings go under one name, the one
// the first publishing fixed.
TEST_F(PublishingWindowTest, OneThermometerByTwoPortsAndItsReadOutPublishesUnderOneName) {
    Broker broker(false);
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    ComMapping com2{2, device.SlavePath()};
    PublishSettings settings;
    settings.on = true;
    settings.url = broker.Url("lab");
    ASSERT_TRUE(frame->Publishing().Apply(settings));

    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return Text(Controls().portText) == "COM1  OK"; }, 3000));
    Measure(1);
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, "lab/COM1/pomiar") >= 1; }, 10000));
    EXPECT_EQ(ReadPublishSettings().name, "COM1");

    // The extended page reads the device's number...
    Controls().notebook->SetSelection(2);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(Controls().notebook);
    Controls().notebook->GetEventHandler()->ProcessEvent(up);
    ASSERT_TRUE(RunUntil(
        [this] {
            return !Controls().versionText->GetValue().empty() && Session().Engine().IsIdle();
        },
        40000));
    ASSERT_FALSE(Session().Values().number.empty());
    // ...and publishing made afresh keeps the name.
    ASSERT_TRUE(frame->Publishing().Apply(frame->Publishing().Settings()));
    ReceiveText(ReplyText(50));
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, "lab/COM1/pomiar") >= 2; }, 10000));

    // A window opened afresh, the thermometer now on COM2 only.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    unsetenv("DAZOD8O_COM1");
    frame = ShowMainWindow();
    RunFor(20);
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return Text(Controls().portText) == "COM2  OK"; }, 5000))
        << Text(Controls().portText);
    Measure(1);
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, "lab/COM1/pomiar") >= 3; }, 10000));
    EXPECT_EQ(ReadingLevels(subscriber.Messages(), "lab"), std::set<std::string>{"COM1"});
}

} // namespace
