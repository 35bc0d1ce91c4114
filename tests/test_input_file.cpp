/*
 * Tries opening, reading, comparing and replacing files on a real file system, each test in a
 * temporary folder that is removed afterwards. OpenInputFile either gives an open InputFile, which
 * is read block by block until Read returns 0, or leaves it closed and explains why in a message
 * compared here word for word. Whether two names mean one file is decided by identity, not by name
 * or content. The cases with pipes, sockets, symbolic links and permissions, and the whole test of
 * ReplaceFileContent, are built only outside Windows.
 */
#include "base/FileReplace.h"
#include "base/InputFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test.
struct Folder {
    // The clock's count makes the name differ between runs, and also between the passes of a loop
    // that reuses the same name.
    explicit Folder(const char* name)
        : path(fs::temp_directory_path() /
               (std::string("dazod8o-input-") + name + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    // Writes the bytes as they are, replacing a file of that name, and returns the full path. The
    // temporary stream is closed before the return, so the content is there for the caller.
    fs::path File(const char* name, const std::string& bytes) const {
        const fs::path file = path / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    fs::path path;
};

// The expected refusal. Joining the pieces relies on u8string() giving a std::string, as it does
// in C++17.
std::string Refused(const fs::path& path, const char* kind) {
    return "Plik " + path.u8string() + " nie jest zwykłym plikiem (" + kind + ").";
}

} // namespace

// Refused at once, each with its reason, and nothing left open.
TEST(InputFile, RefusesAllButARegularFile) {
    const Folder folder("refuses");
    struct Case {
        const char* what;
        fs::path path;
        std::string problem;
    };
    const fs::path missing = folder.path / "brak.csv";
    const fs::path directory = folder.path / "katalog";
    fs::create_directory(directory);
    std::vector<Case> cases = {
        {"missing", missing, "Plik " + missing.u8string() + " nie istnieje."},
        {"directory", directory, Refused(directory, "to katalog")},
    };
#ifndef _WIN32
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    const fs::path fifo = folder.path / "potok";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = folder.path / "gniazdo";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // string::copy adds no terminator. The structure was zeroed and one byte is left over, so the
    // name still ends in a zero.
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(listener); // its name stays
    // The link is followed to find out what it leads to, but the message must name the link, as
    // that is the path the caller gave.
    const fs::path toFifo = folder.path / "do potoku";
    fs::create_symlink(fifo, toFifo);
    // The link itself exists, yet it is reported as missing because its target does.
    const fs::path dangling = folder.path / "donikad";
    fs::create_symlink(missing, dangling);
    cases.push_back({"fifo", fifo, Refused(fifo, "to potok")});
    cases.push_back({"link to a fifo", toFifo, Refused(toFifo, "to potok")});
    cases.push_back({"device", "/dev/zero", Refused("/dev/zero", "to urządzenie")});
    cases.push_back({"socket", socketPath, Refused(socketPath, "to gniazdo")});
    cases.push_back({"dangling link", dangling, "Plik " + dangling.u8string() + " nie istnieje."});
    if (geteuid() != 0) { // root reads anything
        const fs::path locked = folder.File("zamkniety.csv", "x");
        fs::permissions(locked, fs::perms::none);
        cases.push_back({"unreadable", locked,
                         "Nie można odczytać pliku " + locked.u8string() +
                             ". Brak uprawnień do pliku lub katalogu."});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputFile file;
        std::string problem;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(OpenInputFile(c.path, file, problem));
        // Bounds the time of a refusal, so that waiting on the pipe or reading from the endless
        // /dev/zero would show as a failure.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(problem, c.problem);
        EXPECT_FALSE(file.IsOpen());
    }
}

// Read in full blocks but the last, through a link, with the named file's
// size and identity; a move hands the open file on.
TEST(InputFile, ReadsInBlocksWithSizeAndIdentity) {
    const Folder folder("reads");
    // Running numbers, "0;1;2;" and so on, so that a block lost, repeated or out of place changes
    // the text. The loop stops at 100004 bytes.
    std::string content;
    for (int i = 0; content.size() < 100000; ++i)
        content += std::to_string(i) + ";";
    const fs::path real = folder.File("pomiary.csv", content);
    fs::path named = real;
#ifndef _WIN32
    named = folder.path / "dowiazanie.csv";
    fs::create_symlink(real, named);
#endif
    InputFile opened;
    std::string problem;
    ASSERT_TRUE(OpenInputFile(named, opened, problem)) << problem;
    // The size is that of the file the link leads to, not of the link.
    EXPECT_EQ(opened.Size(), content.size());
    FileIdentity identity;
    ASSERT_TRUE(FileIdentityOf(real, identity));
    EXPECT_EQ(opened.Identity(), identity);
    InputFile file = std::move(opened);
    // InputFile promises that a moved-from object is closed, so the two never hold the same open
    // file.
    EXPECT_FALSE(opened.IsOpen());
    ASSERT_TRUE(file.IsOpen());

    std::string got;
    // 12289 bytes, one more than three times 4096, so reads do not line up with blocks of that
    // size. The content gives 8 full blocks and a last one of 1692 bytes.
    char block[3 * 4096 + 1];
    std::ptrdiff_t count;
    while ((count = file.Read(block, sizeof block)) > 0) {
        // While a whole block is left, a shorter read is an error. The last block is exempt.
        if (got.size() + sizeof block <= content.size()) {
            EXPECT_EQ(count, static_cast<std::ptrdiff_t>(sizeof block)) << "at " << got.size();
        }
        got.append(block, static_cast<std::size_t>(count));
    }
    // The loop ends on 0 and on -1 alike, so this tells the end of the file from a failed read.
    EXPECT_EQ(count, 0) << file.Problem();
    EXPECT_EQ(got, content);
    file.Close();
    EXPECT_EQ(file.Read(block, sizeof block), -1);
    // The message keeps the name the file was opened by, even after the move and the close.
    EXPECT_EQ(file.Problem(),
              "Błąd odczytu pliku " + named.u8string() + ". Plik nie jest otwarty.");
}

// The same file by any of its names; a copy or a missing name is not.
TEST(InputFile, SameFileByItsIdentity) {
    const Folder folder("same");
    const fs::path a = folder.File("a.csv", "1;2;3");
    const fs::path copy = folder.File("kopia.csv", "1;2;3");
    const fs::path hard = folder.path / "twarde.csv";
    // A second name for the same file, while the copy has equal bytes but is a file of its own.
    fs::create_hard_link(a, hard);
    const fs::path missing = folder.path / "brak.csv";
    struct Case {
        fs::path first, second;
        bool same;
    };
    std::vector<Case> cases = {
        {a, a, true},        {a, folder.path / "." / "a.csv", true},
        {a, hard, true},     {a, copy, false},
        {a, missing, false}, {missing, missing, false},
    };
#ifndef _WIN32
    const fs::path soft = folder.path / "miekkie.csv";
    fs::create_symlink(a, soft);
    const fs::path chain = folder.path / "lancuch.csv";
    // A relative target is looked up from the link's own folder, not from the working directory.
    fs::create_symlink("miekkie.csv", chain); // relative, through another link
    const fs::path dangling = folder.path / "donikad.csv";
    // Neither this link nor the missing name leads to a file, so there is no identity to compare
    // and the answer is false.
    fs::create_symlink(missing, dangling);
    cases.insert(
        cases.end(),
        {{soft, a, true}, {chain, hard, true}, {soft, copy, false}, {dangling, missing, false}});
#endif
    for (const Case& c : cases)
        EXPECT_EQ(SameFile(c.first, c.second), c.same)
            << c.first.u8string() << " and " << c.second.u8string();
}

#ifndef _WIN32
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// By default a link at the path stays and its target gets the content; asked
// to, the path itself becomes the new file and the target is left byte for
// byte, as is a file a stale copy's link points to.
TEST(InputFile, ReplacingALinkOrWritingThroughIt) {
    struct Case {
        const char* what;
        LinkHandling links;
        bool link; // a link at the path, or a regular file
    };
    const Case cases[] = {
        {"written through", LinkHandling::WriteThrough, true},
        {"link replaced", LinkHandling::ReplaceLink, true},
        {"file replaced", LinkHandling::ReplaceLink, false},
    };
    const std::string before = "stara treść\n", after = "nowa treść\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder("replace");
        const fs::path target = folder.File("cel.pdf", before);
        const fs::path path = folder.path / "raport.pdf";
        const fs::path victim = folder.File("ofiara.txt", before);
        if (c.link) {
            fs::create_symlink(target, path);
            // A leftover under the temporary name, pointing at another file. Writing through it
            // would overwrite that file, which the check of the victim's content below would show.
            fs::create_symlink(victim, folder.path / "raport.pdf.part");
        } else {
            folder.File("raport.pdf", before);
            // Set explicitly so that the check at the end can tell whether the new file took over
            // the old one's permissions.
            fs::permissions(path,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }

        ASSERT_TRUE(ReplaceFileContent(path, after, c.links));
        const bool through = c.links == LinkHandling::WriteThrough;
        EXPECT_EQ(fs::is_symlink(path), through);
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(Slurp(path), after);
        // The target changes only when written through. In the case of a regular file it is an
        // unrelated neighbour and must keep its bytes.
        EXPECT_EQ(Slurp(target), through ? after : before);
        EXPECT_EQ(Slurp(victim), before);
        // symlink_status does not follow links, so even a dangling link left under the temporary
        // name would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / "cel.pdf.part")));
        if (!through) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / "raport.pdf.part")));
        }
        if (!c.link) {
            EXPECT_EQ(fs::status(path).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}
#endif
