// The window program's command line: a file named on it loads as the load
// tool loads one; help, the version and a mistake are answered on the
// console, with no window.
#include "FrameFixture.h"
#include "app/ProgramArguments.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

// A temporary folder for one test, deleted with its contents at the end; In gives the full path of
// a name inside it as UTF-8.
class ArgumentsFolder {
public:
    ArgumentsFolder() {
        path = wxFileName::CreateTempFileName("dazod8o-args");
        // CreateTempFileName creates an empty file to claim the name; it has to go before a
        // directory can take its place.
        wxRemoveFile(path);
        wxMkdir(path);
    }
    ~ArgumentsFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    std::string In(const char* name) const { return std::string(path.utf8_str()) + "/" + name; }
    wxString path;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using MainWindowArguments = MainWindowTest;

// Both cases run in the same window, so the table carries over from one to the next. The missing
// file goes first, to show that a failed load leaves the table empty.
TEST_F(MainWindowArguments, AFileNamedOnTheCommandLineEndsUpInTheTable) {
    ArgumentsFolder folder;
    const std::string three = folder.In("trzy.txt");
    // Three measurements of two fields each, which make the three rows expected below.
    std::ofstream(three, std::ios::binary) << "N:1;T8=+1C;N:2;T8=+2C;N:3;T8=+3C;";
    const std::string missing = folder.In("brak.txt");
    const struct {
        const char* name;
        std::string file;
        int rows;        // in the one window, after this case
        std::string box; // the one box's first words, or none
    } cases[] = {
        {"a file that is not there", missing, 0,
         "Błąd otwarcia pliku\n" + missing + "\nPlik lub katalog nie istnieje."},
        {"a measurement file", three, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        std::string problem;
        ASSERT_EQ(dazod8o::ParseProgramArguments({c.file}, file, problem),
                  dazod8o::ProgramCommand::Run);
        ASSERT_EQ(file, c.file);
        // New for each case, so that Seen() holds only the boxes of this one.
        ModalAnswers answers;
        // As the program does it, once its window is shown.
        const wxString path = wxString::FromUTF8(file);
        Dazod8OFrame* shown = frame;
        // The call is only queued here and runs from the event loop later, so the lambda takes its
        // own copies of the window pointer and the path.
        shown->CallAfter([shown, path] { shown->LoadNamedFile(path); });
        // Lets the loop run the queued call, which starts the load; only then is there a file for
        // WaitForFiles to wait for.
        RunFor(50);
        WaitForFiles();
        EXPECT_EQ(Model().RowsInUse(), c.rows);
        if (c.box.empty()) {
            EXPECT_TRUE(answers.Seen().empty());
        } else {
            ASSERT_EQ(answers.Seen().size(), 1u);
            EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD"));
            // Only the beginning is compared, so the message may go on after these words.
            EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8(c.box.c_str())))
                << answers.Seen()[0].message;
        }
    }
}

// Covers what wins over what: after "--" a name may begin with a dash, and help is answered even
// when a file came before it. In that case, and after a mistake, the file stays empty although
// "a.txt" was read first.
TEST(ProgramArguments, ParsedWithoutAWindow) {
    const struct {
        std::vector<std::string> arguments;
        dazod8o::ProgramCommand command;
        const char* file;
        const char* problem;
    } cases[] = {
        {{}, dazod8o::ProgramCommand::Run, "", ""},
        {{"a.txt"}, dazod8o::ProgramCommand::Run, "a.txt", ""},
        {{"--", "-a.txt"}, dazod8o::ProgramCommand::Run, "-a.txt", ""},
        {{"-h"}, dazod8o::ProgramCommand::Help, "", ""},
        {{"a.txt", "--help"}, dazod8o::ProgramCommand::Help, "", ""},
        {{"--version"}, dazod8o::ProgramCommand::Version, "", ""},
        {{"-V"}, dazod8o::ProgramCommand::Version, "", ""},
        {{"--szybko"}, dazod8o::ProgramCommand::Bad, "", "nieznana opcja --szybko"},
        {{"a.txt", "b.txt"},
         dazod8o::ProgramCommand::Bad,
         "",
         "można podać tylko jeden plik pomiarów, podano też b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
        std::string file;
        std::string problem;
        EXPECT_EQ(dazod8o::ParseProgramArguments(c.arguments, file, problem), c.command);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(problem, c.problem);
    }
}

// The built program, with no display at all: had it tried to open a window,
// it would have failed with GTK's complaint instead.
TEST(ProgramArguments, AnsweredOnTheConsoleWithNoWindow) {
    // Holds the two output files, which each case overwrites.
    ArgumentsFolder folder;
    const struct {
        const char* arguments;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {"-h", 0, dazod8o::ProgramHelpText(), ""},
        {"--help", 0, dazod8o::ProgramHelpText(), ""},
        {"--version", 0, "Dazod8O " DAZOD8O_VERSION "\n", ""},
        {"--szybko", 2, "", "dazod8o: nieznana opcja --szybko\nOpis opcji: dazod8o --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = folder.In("out");
        const std::string err = folder.In("err");
        // env removes both display variables and then becomes the program itself, so the status
        // below is the program's own exit code.
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                                    DAZOD8O_PROGRAM + " " + c.arguments + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        // A program ended by a signal has no exit code to compare, so the test stops here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        // Both streams are compared whole: an answer must leave the error stream empty, and a
        // mistake must leave the output empty.
        EXPECT_EQ(ReadText(out), c.out);
        EXPECT_EQ(ReadText(err), c.err);
    }
    // The cases above compare the help with ProgramHelpText itself and would pass whatever it
    // said; this pins down how the text begins.
    EXPECT_EQ(dazod8o::ProgramHelpText().find("Użycie: dazod8o"), 0u);
}

} // namespace
