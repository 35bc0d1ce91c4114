/*
 * Checks the simulated thermometer, first as a bare model and then behind a pseudo-terminal. Model
 * tests are written as conversations: Converse feeds each input at a given speed and compares the
 * answer with a regular expression, and the model carries its mode and reply number from step to
 * step. The terminal tests open the device's line as a program would and look at what arrives, in
 * what pieces, and what happens when the line is hung up and plugged in again. Flat readings keep
 * the values predictable, so only the clock needs a pattern.
 */
#include "LinkTestSupport.h"
#include "sim/PtyThermometer.h"
#include "sim/ThermometerModel.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace {

SimOptions Flat() {
    SimOptions options;
    options.amplitude = 0; // every sensor steady: sensor n reads 21.5 + 0.5 (n - 1)
    return options;
}

// The device's side of a whole conversation: what it answers to each input.
struct Exchange {
    std::string input;
    std::uint32_t baud;
    // Has to match the whole answer; an empty one means the device must stay silent.
    std::string answer; // a regular expression
};

// The steps share one model, so their order matters: an earlier step can change the mode, the
// registers or the number of the next reply.
void Converse(ThermometerModel& model, const std::vector<Exchange>& exchanges,
              const char* caseName) {
    for (const Exchange& step : exchanges) {
        const std::string answer = model.Receive(step.input, step.baud);
        EXPECT_TRUE(std::regex_match(answer, std::regex(step.answer)))
            << caseName << ": " << step.input << " -> [" << answer << "]";
    }
}

const char* const kTime = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";

// Both arguments go into the expression as they are, so a literal plus or dot must come escaped.
// The fields bring their own leading separator.
std::string Reply(const std::string& number, const std::string& fields) {
    return "N:" + number + " Time:" + kTime + fields + "\r\n";
}

// By the formula at Flat, sensor 8 reads 21.5 + 0.5 * 7 = 25.0.
const std::string kFlatFields =
    " T1=\\+21\\.5C T2=\\+22\\.0C T3=\\+22\\.5C T4=\\+23\\.0C T5=\\+23\\.5C T6=\\+24\\.0C "
    "T7=\\+24\\.5C T8=\\+25\\.0C";

} // namespace

// Input that gets no answer uses up no number, so the request split in two is answered as 0003.
// The length 3 is given for the request with a NUL because a plain literal would end before it.
TEST(SimulatorModel, BasicModeAnswersProbesAndRequestsAtItsSpeedOnly) {
    ThermometerModel model(Flat());
    Converse(model,
             {
                 {">T", 19200, Reply("0001", kFlatFields)},
                 {std::string(">T\0", 3), 19200, Reply("0002", kFlatFields)},
                 {">", 19200, ""},
                 {"T", 19200, Reply("0003", kFlatFields)}, // a request split in two
                 {">T", 9600, ""},                         // noise at another speed
                 {"garbage", 19200, ""},
             },
             "basic");
    // Six inputs arrive at the right or wrong speed without being requests of their own or
    // completing one; only the three answered ones are counted.
    ASSERT_EQ(model.Requests().size(), 3u);
    EXPECT_EQ(model.Requests()[0].bytes, ">T");
}

TEST(SimulatorModel, MeasurementFormatsFollowTheOptions) {
    struct Case {
        const char* name;
        SimOptions options;
        std::string fields; // regular expression after the time
    };
    std::vector<Case> cases;
    {
        SimOptions o = Flat();
        o.separator = "";
        cases.push_back({"no separators", o,
                         "T1=\\+21\\.5CT2=\\+22\\.0CT3=\\+22\\.5CT4=\\+23\\.0CT5=\\+23\\.5CT6=\\+"
                         "24\\.0CT7=\\+24\\.5CT8=\\+25\\.0C"});
    }
    {
        SimOptions o = Flat();
        // Sensor 5 comes to -2.0 + 0.5 * 4 = 0, which shows that zero carries a plus sign.
        o.base = -2.0;
        o.unit = "";
        o.blankAfterSign = true;
        cases.push_back({"negative, zero, no unit, blank after sign", o,
                         " T1=- 2\\.0 T2=- 1\\.5 T3=- 1\\.0 T4=- 0\\.5 T5=\\+ 0\\.0 T6=\\+ 0\\.5 "
                         "T7=\\+ 1\\.0 T8=\\+ 1\\.5"});
    }
    {
        SimOptions o = Flat();
        // Bit n - 1 stands for sensor n: 0x05 has bits 0 and 2 set. A missing sensor shows dashes
        // but keeps its unit.
        o.missingSensors = 0x05;
        cases.push_back({"missing sensors 1 and 3", o,
                         " T1=-----C T2=\\+22\\.0C T3=-----C T4=\\+23\\.0C T5=\\+23\\.5C "
                         "T6=\\+24\\.0C T7=\\+24\\.5C T8=\\+25\\.0C"});
    }
    for (Case& c : cases) {
        // A new model for each case, so the number is 0001 every time.
        ThermometerModel model(c.options);
        const std::string sep = c.options.separator;
        // Reply cannot be used here because it has a fixed space before Time:, where the separator
        // option applies too.
        Converse(model, {{">T", 19200, "N:0001" + sep + "Time:" + kTime + c.fields + "\r\n"}},
                 c.name);
    }
}

TEST(SimulatorModel, FaultsSilenceAndBrokenReplies) {
    SimOptions silent = Flat();
    // Once silent, the device ignores the escape to command mode as well as requests.
    silent.silentAfter = 1;
    ThermometerModel quiet(silent);
    Converse(quiet,
             {{">T", 19200, Reply("0001", kFlatFields)}, {">T", 19200, ""}, {"+++", 19200, ""}},
             "silent after one");

    SimOptions broken = Flat();
    // Only the second reply is cut short, inside T5 but with its line end. It still uses its
    // number, so the next one is 0003.
    broken.malformedReply = 2;
    ThermometerModel model(broken);
    Converse(model,
             {
                 {">T", 19200, Reply("0001", kFlatFields)},
                 {">T", 19200,
                  "N:0002 Time:" + std::string(kTime) +
                      " T1=\\+21\\.5C T2=\\+22\\.0C T3=\\+22\\.5C T4=\\+23\\.0C T5=\\+23\\.\r\n"},
                 {">T", 19200, Reply("0003", kFlatFields)},
             },
             "second reply broken");
}

TEST(SimulatorModel, CommandModeServesEveryRegister) {
    SimOptions options = Flat();
    options.baud = 9600;
    // Bit n - 1 is switch n: 0x09 sets switches 1 and 4, as the first answer shows.
    options.switches = 0x09;
    ThermometerModel model(options);
    // The clock runs on after it is set to 23:59:58, so the patterns allow for midnight passing:
    // the date may move from 05 to 06 and the day from 7 to 1. A command is carried out only at
    // its CR, which lets one arrive in pieces. Rejected values change nothing: after 24:00:00 the
    // register still reads 02:03:04.
    Converse(model,
             {
                 {"+++", 19200, ""}, // wrong speed: no answer
                 {"+++", 9600, "OK\r"},
                 {"+++", 9600, "OK\r"}, // escape again while in command mode
                 {"ATS500>\r", 9600, "AT\\$S500< 1=1 2=0 3=0 4=1 5=0 6=0\r"},
                 {"ATS500= 1=0 2=0 3=1 4=0 5=1 6=1\r", 9600, "OK\r"},
                 {"ATS500>\r", 9600, "AT\\$S500< 1=0 2=0 3=1 4=0 5=1 6=1\r"},
                 {"ATS501>\r", 9600, "AT\\$S501<00:01:30\r"},
                 {"ATS501=02:03:04\r", 9600, "OK\r"},
                 {"ATS501=24:00:00\r", 9600, "ERROR\r"},
                 {"ATS501>\r", 9600, "AT\\$S501<02:03:04\r"},
                 {"ATS502>\r", 9600, "AT\\$S502<2014-01-06-1\r"},
                 {"ATS503>\r", 9600, "AT\\$S503<08:30:00\r"},
                 {"ATS504>\r", 9600, "AT\\$S504<123\r"},
                 {"AT$S230=23:59:58\r", 9600, "OK\r"},
                 {"ATS230>\r", 9600, "AT\\$S230<(23:59:5[89]|00:00:0[0-9])\r"},
                 {"AT$S231=2014-01-05-7\r", 9600, "OK\r"},
                 {"ATS231>\r", 9600, "AT\\$S231<2014-01-0[56]-[71]\r"},
                 {"AT$S231=2014-13-05-7\r", 9600, "ERROR\r"},
                 {"AT/N\r", 9600, "AT/N<D8O-0042\r"},
                 {"AT/V\r", 9600, "AT/V<2\\.03\r"},
                 {"ATS5", 9600, ""}, // a command in pieces
                 {"04>\r", 9600, "AT\\$S504<123\r"},
                 {"ATX\r", 9600, "ERROR\r"},
                 {"ATO\r", 9600, "OK\r"},
                 {">T", 9600, Reply("0001", kFlatFields)}, // data mode again
             },
             "command mode");
    // Switches 3, 5 and 6 were turned on: 4 + 16 + 32 = 52, or 0x34.
    EXPECT_EQ(model.Registers().switches, 0x34);
    EXPECT_EQ(model.Registers().periodHours, 2);
}

// Plays the program's end of the line while the device serves the other. Open comes first in each
// test, since Send and Arrivals need its descriptor.
class SimulatorOnPty : public testing::Test {
protected:
    void Open(SimOptions options, SimTiming timing) {
        device = std::make_unique<PtyThermometer>(options, timing);
        ASSERT_TRUE(device->Start());
        // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps a read from hanging.
        fd = ::open(device->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        tcgetattr(fd, &tio);
        // In the default mode the terminal would hold input back until a line end, echo it and
        // translate CR.
        cfmakeraw(&tio);
        // The device looks at the line's speed and answers only at its own.
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(fd, TCSANOW, &tio);
    }
    // Runs before the members are destroyed, so the line is closed while the device still exists.
    // The descriptor stays -1 if Open never got that far.
    void TearDown() override {
        if (fd >= 0)
            ::close(fd);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads for `ms`, noting each separate arrival.
    std::vector<std::string> Arrivals(int ms) {
        std::vector<std::string> arrivals;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fd, POLLIN, 0};
            // A short wait and an immediate read keep separate writes apart as far as possible.
            // The loop lasts the full time even after a reply, so late bytes are caught too.
            if (poll(&pfd, 1, 2) > 0 && (pfd.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    arrivals.emplace_back(buffer, static_cast<std::size_t>(n));
            }
        }
        return arrivals;
    }
    static std::string Joined(const std::vector<std::string>& parts) {
        std::string all;
        for (const std::string& part : parts)
            all += part;
        return all;
    }

    std::unique_ptr<PtyThermometer> device;
    int fd = -1;
};

TEST_F(SimulatorOnPty, AnswersOnTheLineAndRecordsWhatItGot) {
    Open(Flat(), {});
    Send(std::string(">T\0", 3));
    const std::string reply = Joined(Arrivals(300));
    EXPECT_TRUE(std::regex_match(reply, std::regex(Reply("0001", kFlatFields)))) << reply;
    EXPECT_EQ(device->Received(), std::string(">T\0", 3));
    EXPECT_EQ(device->LineBaud(), 19200u);
    EXPECT_EQ(device->MeasurementsSent(), 1u);
}

TEST_F(SimulatorOnPty, WritesInFragmentsOrByteByByte) {
    SimTiming fragments;
    // Three pieces have two gaps of 40 ms between them, well within the 400 ms of reading.
    fragments.fragments = 3;
    fragments.fragmentGapMs = 40;
    Open(Flat(), fragments);
    Send(">T");
    std::vector<std::string> arrivals = Arrivals(400);
    EXPECT_GE(arrivals.size(), 3u);
    EXPECT_TRUE(std::regex_match(Joined(arrivals), std::regex(Reply("0001", kFlatFields))));

    SimTiming slow;
    slow.byteDelayMs = 2;
    device->SetTiming(slow);
    Send(">T");
    arrivals = Arrivals(600);
    // At 2 ms a byte the 102 bytes take about 204 ms. Far fewer arrivals than bytes are asked for,
    // because one read may collect several.
    EXPECT_GE(arrivals.size(), 20u);
    EXPECT_TRUE(std::regex_match(Joined(arrivals), std::regex(Reply("0002", kFlatFields))));
}

TEST_F(SimulatorOnPty, SendsOnItsOwnGluedAndWithNoise) {
    SimTiming timing;
    // Nothing is sent in this test; the device has to start every reply by itself.
    timing.unsolicitedMs = 50;
    timing.glued = true;
    timing.garbageMs = 120;
    Open(Flat(), timing);
    const std::string all = Joined(Arrivals(400));
    std::size_t replies = 0;
    for (std::size_t at = all.find("N:"); at != std::string::npos; at = all.find("N:", at + 1))
        ++replies;
    EXPECT_GE(replies, 4u);
    EXPECT_EQ(replies % 2, 0u); // always two at a time
    EXPECT_NE(all.find("\x7f#@!"), std::string::npos);
    EXPECT_GE(device->GarbageSent(), 1u);
}

TEST(SimulatorUnplug, HangUpRemovesTheLinkAndReplugPointsItAtANewPty) {
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char folder[] = "/tmp/dazod8o-simXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string link = std::string(folder) + "/ttyD8O";
    PtyThermometer device(Flat());
    ASSERT_TRUE(device.Start(link));
    const std::string first = device.SlavePath();
    char target[256] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back provide it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(first, target);

    // Opened before the hang-up, so this descriptor belongs to the line that is about to go.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    device.HangUp();
    pollfd pfd{fd, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 1000), 1);
    // poll reports these two even though only POLLIN was asked for.
    EXPECT_TRUE(pfd.revents & (POLLHUP | POLLERR));
    struct stat info;
    // lstat looks at the link itself; stat would also fail for a link left pointing nowhere.
    EXPECT_NE(lstat(link.c_str(), &info), 0);
    ::close(fd);

    ASSERT_TRUE(device.Replug());
    // Zeroed again, or a shorter new path would keep the tail of the old one.
    std::memset(target, 0, sizeof target);
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(device.SlavePath(), target);
    // Has to come before rmdir, which removes only an empty folder, and the link stands in this
    // one.
    device.Stop();
    rmdir(folder);
}
