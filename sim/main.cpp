// dazod8o-sim: a simulated Dazod8O thermometer on a pseudo-terminal.
// Prints "PORT <path>" once it serves, then runs until interrupted.
#include "sim/PtyThermometer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A signal handler may do little more than write a volatile sig_atomic_t, so it sets this flag and
// the loop in main, which looks at it on each pass of about 50 ms, does the shutdown.
volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

// Each option printed here has its branch in main, and the defaults quoted repeat those in
// SimOptions, so a change to one needs the others changed too.
void Usage() {
    std::puts("usage: dazod8o-sim [options]\n"
              "  --link PATH          keep a symlink to the pty at PATH (survives --unplug-at)\n"
              "  --baud N             speed the device talks at (default 19200)\n"
              "  --command-baud N     speed it takes the escape and commands at (default:\n"
              "                       --baud); at --baud it then ignores them and measures on\n"
              "  --unsolicited MS     send a measurement on its own every MS ms\n"
              "  --glued              unsolicited measurements come two in one write\n"
              "  --trailed            each answer is followed by a measurement in the same write\n"
              "  --fragments N        write each answer in N pieces...\n"
              "  --fragment-gap MS    ...MS ms apart\n"
              "  --byte-delay MS      write one byte at a time, MS ms apart\n"
              "  --garbage MS         send noise without markers every MS ms\n"
              "  --separator TEXT     between fields (default one blank; \"\" for none)\n"
              "  --unit TEXT          after each temperature (default C)\n"
              "  --blank-after-sign   print \"+ 21.5\" instead of \"+21.5\"\n"
              "  --missing N[,N..]    sensors that are not connected (dashes)\n"
              "  --base X             sensor 1's temperature (negative and zero allowed)\n"
              "  --amplitude X        swing of the curve (default 2)\n"
              "  --silent-after K     answer nothing after the K-th request\n"
              "  --malformed K        the K-th answer is broken off\n"
              "  --switches N         register 500 as a number (bit n-1 = switch n)\n"
              "  --unplug-at MS       hang up MS ms after start...\n"
              "  --replug-after MS    ...and come back MS ms later\n"
              "  --verbose            print what the program sends (HEARD speed framing bytes)\n"
              "                       and each request the device takes (REQUEST speed bytes)");
}

// \r, \0 and other control bytes written out, so a line stays a line.
std::string Escaped(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        // Made unsigned first: where char is signed, 0xB0 would be negative and %02X would print
        // it sign-extended instead of as \xB0. The backslash is escaped as well (\x5C), so an
        // escape in the output cannot be confused with text the program sent.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            text += "\\r";
        else if (c == '\0')
            text += "\\0";
        else if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else
            text += c;
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // Fields that no option sets keep the defaults of their struct.
    SimOptions options;
    SimTiming timing;
    std::string link;
    int unplugAt = -1, replugAfter = -1;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and moves it on, so the loop does not read the value as an
        // option. The next argument is taken whatever it looks like, which lets "--base -3.5"
        // work. At the end of the arguments it exits with 2.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--link")
            link = value();
        else if (arg == "--baud")
            options.baud = static_cast<std::uint32_t>(std::atol(value()));
        else if (arg == "--command-baud")
            options.commandBaud = static_cast<std::uint32_t>(std::atol(value()));
        else if (arg == "--unsolicited")
            timing.unsolicitedMs = std::atoi(value());
        else if (arg == "--glued")
            timing.glued = true;
        else if (arg == "--trailed")
            timing.trailed = true;
        else if (arg == "--fragments")
            timing.fragments = std::atoi(value());
        else if (arg == "--fragment-gap")
            timing.fragmentGapMs = std::atoi(value());
        else if (arg == "--byte-delay")
            timing.byteDelayMs = std::atoi(value());
        else if (arg == "--garbage")
            timing.garbageMs = std::atoi(value());
        else if (arg == "--separator")
            options.separator = value();
        else if (arg == "--unit")
            options.unit = value();
        else if (arg == "--blank-after-sign")
            options.blankAfterSign = true;
        else if (arg == "--missing") {
            // Reads single digits and skips the rest: "3,5" sets bits 2 and 4, which makes 0x14.
            // Repeating a sensor or the option does no harm, as the bits are ORed.
            for (const char* p = value(); *p; ++p)
                if (*p >= '1' && *p <= '8')
                    options.missingSensors |= static_cast<std::uint8_t>(1u << (*p - '1'));
        } else if (arg == "--base")
            options.base = std::atof(value());
        else if (arg == "--amplitude")
            options.amplitude = std::atof(value());
        else if (arg == "--silent-after")
            options.silentAfter = std::atoi(value());
        else if (arg == "--malformed")
            options.malformedReply = std::atoi(value());
        else if (arg == "--switches")
            options.switches = static_cast<std::uint16_t>(std::atoi(value()));
        else if (arg == "--unplug-at")
            unplugAt = std::atoi(value());
        else if (arg == "--replug-after")
            replugAfter = std::atoi(value());
        else if (arg == "--verbose")
            verbose = true;
        else {
            // Help that was asked for ends with 0, an unknown option with 2, as a missing value
            // does.
            Usage();
            return arg == "--help" ? 0 : 2;
        }
    }

    // Set before the device starts, so an interrupt during the start is remembered and the loop
    // below ends at its first test.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    PtyThermometer device(options, timing);
    if (!device.Start(link)) {
        std::fprintf(stderr, "dazod8o-sim: cannot create the pseudo-terminal%s%s: %s\n",
                     link.empty() ? "" : " or the link ", link.c_str(), std::strerror(errno));
        return 1;
    }
    // Printed only after Start succeeded, so a script can wait for this line and then open the
    // path. The flush is needed because stdout to a pipe is buffered and the script would
    // otherwise wait in vain.
    std::printf("PORT %s\n", device.PortPath().c_str());
    std::fflush(stdout);

    // Number of entries already printed. Requests() and Heard() return the whole list each time,
    // so each pass prints from here to the end.
    std::size_t shown = 0, heardShown = 0;
    int elapsed = 0;
    bool unplugged = false;
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Counts the sleeps, not the real time, so moments fall on multiples of 50: "--unplug-at
        // 120" acts at 150. Work done in the loop comes on top.
        elapsed += 50;
        if (unplugAt >= 0 && !unplugged && elapsed >= unplugAt) {
            device.HangUp();
            unplugged = true;
            std::puts("UNPLUGGED");
            std::fflush(stdout);
        }
        // Counted from the requested unplug time, not from the pass that did it: unplug at 120 and
        // replug after 100 is due at 220 and happens at 250. With a replug time of 0 both happen
        // in the same pass.
        if (unplugged && replugAfter >= 0 && elapsed >= unplugAt + replugAfter) {
            unplugged = false;
            // Without this the unplug test above would hold again on the next pass, since
            // unplugged is false now. Unplugging thus happens once per run.
            unplugAt = -1;
            // The path is printed again because without a link the new pty may have another name.
            // If Replug fails, no PORT line appears and the loop goes on.
            if (device.Replug())
                std::printf("PORT %s\n", device.PortPath().c_str());
            std::fflush(stdout);
        }
        if (verbose) {
            // Works on copies, so printing does not touch the lists the simulator goes on filling.
            // In one pass the HEARD lines come before the REQUEST lines, so their order across the
            // two kinds says nothing about time.
            const std::vector<SimHeard> heard = device.Heard();
            for (; heardShown < heard.size(); ++heardShown)
                std::printf("HEARD %u %s %s\n", heard[heardShown].baud,
                            heard[heardShown].framing.c_str(),
                            Escaped(heard[heardShown].bytes).c_str());
            const std::vector<SimRequest> requests = device.Requests();
            for (; shown < requests.size(); ++shown)
                std::printf("REQUEST %u %s\n", requests[shown].baud,
                            Escaped(requests[shown].bytes).c_str());
            std::fflush(stdout);
        }
    }
    // Stopped before the count is read, so measurements sent up to then are in it.
    device.Stop();
    std::printf("SENT %llu measurements\n",
                static_cast<unsigned long long>(device.MeasurementsSent()));
    return 0;
}
