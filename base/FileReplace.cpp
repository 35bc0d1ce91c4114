/*
 * Replaces files by writing a ".part" copy beside the target, syncing it and renaming it into
 * place. Both ReplaceFileContent forms end in ReplaceFileBy, which settles links, permissions and
 * the order of the steps; the string form feeds the piecewise one, and that one supplies WriteAll
 * as the writer. The reason for a failure is kept per thread until the next replacing, and
 * FileErrorReason puts such a number into words. RemoveStaleParts clears copies left by runs that
 * were cut off.
 */
#include "base/FileReplace.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

fs::path WriteTargetOf(const fs::path& path) {
    fs::path target(path);
    std::error_code error;
    // A bound, as the system's own: a loop of links is not followed for ever.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        // A relative link counts from the folder it lies in: `/a/b/x` pointing to `../y` leads to
        // `/a/b/../y`. A link to nothing gives the missing path, which can then be created.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

bool IsReadOnlyFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file is not read-only, so a new one may be written.
    if (error || !fs::is_regular_file(status))
        return false;
    const fs::perms write =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & write) == fs::perms::none)
        return true; // even for a user whom the system lets write anything
#ifndef _WIN32
    return access(path.c_str(), W_OK) != 0;
#else
    return false; // Windows has only the read-only attribute, seen above
#endif
}

namespace {

bool WriteAll(const fs::path& path, const std::function<std::string_view()>& next) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (!file)
        return false;
    bool written = true;
    // An empty piece ends the content, so `next` must not return one in the middle.
    for (std::string_view piece = next(); written && !piece.empty(); piece = next())
        written = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    written = written && std::fflush(file) == 0;
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because it can still report an error.
    return std::fclose(file) == 0 && written;
}

// Every byte of a closed file on the disk.
bool SyncFile(const fs::path& path) {
#ifdef _WIN32
    // Opened for writing as well, which _commit needs; fsync below manages with a read-only
    // descriptor.
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_BINARY);
    if (fd < 0)
        return false;
    const bool synced = _commit(fd) == 0;
    return _close(fd) == 0 && synced;
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
#endif
}

} // namespace

bool ReplaceFileContent(const fs::path& path, std::string_view content, LinkHandling links) {
    bool given = false;
    return ReplaceFileContent(
        path,
        [&]() -> std::string_view {
            // The second call ends the sequence. Empty content ends it at the first and leaves an
            // empty file.
            if (given)
                return {};
            given = true;
            return content;
        },
        links);
}

bool ReplaceFileContent(const fs::path& path, const std::function<std::string_view()>& next,
                        LinkHandling links) {
    return ReplaceFileBy(
        path, [&next](const fs::path& partial) { return WriteAll(partial, next); }, links);
}

namespace {
thread_local int lastReplaceError = 0;
} // namespace

int LastReplaceError() {
    return lastReplaceError;
}

bool ReplaceFileBy(const fs::path& path, const std::function<bool(const fs::path&)>& write,
                   LinkHandling links) {
    lastReplaceError = 0;
    std::error_code error;
    const bool itself = links == LinkHandling::ReplaceLink;
    // A link replaced has no permissions of its own to keep or to refuse by:
    // its target's are another file's.
    const bool link = itself && fs::is_symlink(path, error);
    const fs::path target = itself ? path : WriteTargetOf(path);
    if (!link && IsReadOnlyFile(target)) {
        lastReplaceError = EACCES;
        return false;
    }
    fs::path partial = target;
    partial += ".part";
    // Whatever a killed run left there, a link above all, is not written through.
    if (itself)
        fs::remove(partial, error);
    // Read before anything is written. For a link being replaced the status stays blank, which
    // skips the permission step below.
    const fs::file_status before = link ? fs::file_status() : fs::status(target, error);
    // Cleared so that a writer failing without setting errno reports 0 and not some older error.
    errno = 0;
    bool done = write(partial) && SyncFile(partial);
    if (!done)
        lastReplaceError = errno;
    // Done before the rename, so a file with mode 0640 never appears under its own name with the
    // default mode of a new file.
    if (done && fs::is_regular_file(before)) {
        fs::permissions(partial, before.permissions(), error);
        done = !error;
        if (error)
            lastReplaceError = error.value();
    }
    if (done) {
        // The copy lies in the target's folder, so this is a rename within one directory and not a
        // copy between disks. The synced content comes first: renaming earlier could leave an
        // incomplete file after a power cut.
        fs::rename(partial, target, error);
        done = !error;
        if (error)
            lastReplaceError = error.value();
    }
    // The target has not been touched at this point; only the copy goes.
    if (!done)
        fs::remove(partial, error);
    return done;
}

int RemoveStaleParts(const fs::path& folder, std::chrono::minutes age) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (name.extension() != ".part" || !entry->is_regular_file(error))
            continue;
        // Looks at the ending under ".part": `a.CSV.part` gives `.csv` and qualifies, while
        // `notes.part` has none and is left alone.
        std::string type = name.stem().extension().string();
        for (char& c : type)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (type != ".txt" && type != ".csv" && type != ".xlsx")
            continue;
        // A separate error, so one file that cannot be read or removed does not end the walk. A
        // folder that cannot be opened gives 0.
        std::error_code timeError;
        const auto written = entry->last_write_time(timeError);
        if (!timeError && now - written > age && fs::remove(entry->path(), timeError))
            ++removed;
    }
    return removed;
}

std::string FileErrorReason(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "Brak miejsca na dysku.";
    case EACCES:
    case EPERM:
        return "Brak uprawnień do pliku lub katalogu.";
    case EROFS:
        return "System plików jest tylko do odczytu.";
    case ENOENT:
        return "Plik lub katalog nie istnieje.";
    case EIO:
        return "Błąd wejścia/wyjścia: nośnik może być uszkodzony lub odłączony.";
    case EISDIR:
        return "To jest katalog, nie plik.";
    case ENOTDIR:
        return "Część ścieżki nie jest katalogiem.";
    case ENAMETOOLONG:
        return "Nazwa pliku jest za długa.";
    case 0:
        return "";
    // Codes without a sentence keep their number, as in "Błąd systemu nr 24.", so the cause can
    // still be looked up.
    default:
        return "Błąd systemu nr " + std::to_string(error) + ".";
    }
}

} // namespace dazod8o
