// Publishing from the window: set in its dialog, kept in the configuration
// file, and each measurement of the simulated thermometer at a private
// broker, with the dialog's status line saying how it goes.
#include "BrokerSupport.h"
#include "FrameFixture.h"
#include "LinkTestSupport.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "services/ControlRegistry.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramPublishing.h"
#include "sim/PtyThermometer.h"
#include "views/PublishDialog.h"

#include <filesystem>
#include <wx/checkbox.h>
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
        fs::remove(AlarmConfigPath());
    }
    void TearDown() override {
        ApplyPublishSettings({});
        fs::remove(AlarmConfigPath());
        MainWindowTest::TearDown();
        device.Stop();
    }
    void Measure(int count) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&] { return measurementCount == count; }, 3000));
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
        PublishDialog dialog(frame, ProgramPublishSettings());
        EXPECT_EQ(Utf8(dialog.StatusLine()), "Stan: wyłączone");
        dialog.On()->SetValue(true);
        dialog.Address()->SetValue(wxString::FromUTF8(broker.Url("lab").c_str()));
        ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
        ASSERT_TRUE(ApplyPublishSettings(dialog.Settings()));
    }
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return LinkPortOpen(); }, 2000));
    Measure(1);
    Measure(2);
    const std::string topic = "lab/" + PublishingDeviceName() + "/pomiar";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 2; }, 10000));
    // What the table shows is what went out: the rows' numbers, in order.
    const std::vector<std::string> sent = subscriber.On(topic);
    for (int row = 0; row < 2; ++row) {
        const std::string number = Utf8(grid->GetCellValue(row, 0)).substr(2); // after "N:"
        EXPECT_EQ(sent[row].find("{\"n\": " + std::to_string(std::stoi(number)) + ", "), 0u)
            << sent[row];
    }

    // The dialog opened again shows the settings kept and the connection.
    PublishDialog again(frame, ProgramPublishSettings());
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
    PublishDialog dialog(frame, ProgramPublishSettings());
    dialog.On()->SetValue(true);
    dialog.Address()->SetValue("broker.lan:1883");
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(Utf8(dialog.Problem()),
              "Adres brokera: adres brokera musi zaczynać się od mqtt:// lub mqtts://");
    EXPECT_FALSE(ProgramPublishSettings().on);
    // Switched off, the address is kept as typed and not judged.
    dialog.On()->SetValue(false);
    EXPECT_TRUE(dialog.Accept());
    EXPECT_EQ(dialog.Settings().url, "broker.lan:1883");
}

} // namespace
