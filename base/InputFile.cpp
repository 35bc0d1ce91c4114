/*
 * Opens regular files for sequential reading and tells whether two names mean one file, with a
 * POSIX and a Windows branch behind the same functions. Opening clears the object first, tests
 * what the name refers to, and stores the system's handle only after each test has passed, so a
 * refused file leaves the object closed. Reads then go straight from the system into the caller's
 * buffer until it is full or the file ends. System errors pass through small helpers that turn
 * them into Polish sentences naming the file. The object owns its handle: moving hands it over,
 * closing or destroying releases it.
 */
#include "base/InputFile.h"

#include "base/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

// One system call at most this much: below what a signed size can say, and
// below ReadFile's DWORD.
constexpr std::size_t kMostAtOnce = std::size_t(1) << 30;

// `kind` may be null when the type has no name here; the brackets are then left out.
std::string NotRegular(const fs::path& path, const char* kind) {
    std::string text = "Plik " + path.u8string() + " nie jest zwykłym plikiem";
    if (kind)
        text += std::string(" (") + kind + ")";
    return text + ".";
}

std::string Missing(const fs::path& path) {
    return "Plik " + path.u8string() + " nie istnieje.";
}

std::string Unreadable(const fs::path& path, const std::string& reason) {
    return "Nie można odczytać pliku " + path.u8string() + ". " + reason;
}

std::string ReadFailed(const fs::path& path, const std::string& reason) {
    return "Błąd odczytu pliku " + path.u8string() + ". " + reason;
}

#ifdef _WIN32

// Access and missing-file errors are mapped to their errno equivalents so that both systems give
// the same sentence for them; a code without a case is shown by number.
std::string WindowsReason(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return FileErrorReason(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Plik jest zablokowany przez inny program.";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return FileErrorReason(ENOENT);
    default:
        return "Błąd systemu Windows nr " + std::to_string(error) + ".";
    }
}

std::string OpenProblem(const fs::path& path, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Missing(path);
    return Unreadable(path, WindowsReason(error));
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. High 1
    // and low 5 give 0x100000005.
    identity.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

#else

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "to potok";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "to urządzenie";
    if (S_ISDIR(mode))
        return "to katalog";
    if (S_ISSOCK(mode))
        return "to gniazdo";
    return nullptr;
}

std::string OpenProblem(const fs::path& path, int error) {
    if (error == ENOENT)
        return Missing(path);
    return Unreadable(path, FileErrorReason(error));
}

FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

#endif

} // namespace

InputFile::~InputFile() {
    Close();
}

InputFile::InputFile(InputFile&& other) noexcept {
    *this = std::move(other);
}

// The held handle is closed before the other's is taken, and the exchange leaves `other` closed,
// so one handle is never closed twice. `other` keeps its size and identity.
InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test a self-move would close the file it is meant to keep.
    if (this != &other) {
        Close();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
        size_ = other.size_;
        identity_ = other.identity_;
        path_ = std::move(other.path_);
        problem_ = std::move(other.problem_);
    }
    return *this;
}

bool InputFile::IsOpen() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

// Resetting the handle makes a second call harmless. Size, identity and path stay readable
// afterwards.
void InputFile::Close() {
#ifdef _WIN32
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
#endif
}

// Loops because one system call may give fewer bytes than asked, so a short count tells the caller
// the end was reached. A `size` of 0 also returns 0, even before the end.
std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size) {
    problem_.clear();
    if (!IsOpen()) {
        problem_ = ReadFailed(path_, "Plik nie jest otwarty.");
        return -1;
    }
    // The count is returned as a signed value, so a larger request is cut to what that can hold.
    size = std::min<std::size_t>(size, PTRDIFF_MAX);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t ask = std::min(size - got, kMostAtOnce);
#ifdef _WIN32
        DWORD count = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer + got, static_cast<DWORD>(ask), &count,
                      nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            problem_ = ReadFailed(path_, WindowsReason(error));
            return -1;
        }
#else
        const ssize_t count = read(fd_, buffer + got, ask);
        if (count < 0) {
            // A signal interrupted the call before any data arrived; `got` is unchanged, so the
            // same bytes are asked for again.
            if (errno == EINTR)
                continue;
            problem_ = ReadFailed(path_, FileErrorReason(errno));
            return -1;
        }
#endif
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool OpenInputFile(const fs::path& path, InputFile& file, std::string& problemPolish) {
    file.Close();
    file.size_ = 0;
    file.identity_ = FileIdentity();
    file.path_ = path;
    file.problem_.clear();
    problemPolish.clear();
#ifdef _WIN32
    // A directory opens only with backup semantics: said as what it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        problemPolish = OpenProblem(path, GetLastError());
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        problemPolish = NotRegular(path, "to katalog");
        return false;
    }
    // Others may go on writing, renaming or deleting it: a recording is read
    // while it grows.
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Failure is INVALID_HANDLE_VALUE, not null, while IsOpen tests for null: this value must
    // never reach handle_.
    if (handle == INVALID_HANDLE_VALUE) {
        problemPolish = OpenProblem(path, GetLastError());
        return false;
    }
    const char* kind = nullptr;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE)
        kind = "to potok";
    else if (type == FILE_TYPE_CHAR)
        kind = "to urządzenie";
    BY_HANDLE_FILE_INFORMATION info;
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        // Saved before CloseHandle, which may replace the thread's last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        problemPolish = type != FILE_TYPE_DISK ? NotRegular(path, kind) : OpenProblem(path, error);
        return false;
    }
    file.handle_ = handle;
    file.size_ = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.identity_ = IdentityOf(info);
#else
    // Asked before opening: opening a device may already act on it (a serial
    // port raises its lines).
    struct stat status;
    // stat follows symbolic links, so a link is judged by its target.
    if (stat(path.c_str(), &status) != 0) {
        problemPolish = OpenProblem(path, errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problemPolish = NotRegular(path, KindOf(status.st_mode));
        return false;
    }
    // Something else may be put under the name meanwhile: a pipe must not
    // block the opening, a terminal must not become the program's.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problemPolish = OpenProblem(path, errno);
        return false;
    }
    // The open descriptor is examined again because the name may have been given to something else
    // since stat; size and identity now describe the file that will really be read.
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        problemPolish = OpenProblem(path, error);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        problemPolish = NotRegular(path, KindOf(status.st_mode));
        return false;
    }
    // Reads wait again as usual (a file under a mandatory lock would fail).
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    // Only a hint for read-ahead: length 0 means up to the end of the file, and a refusal is
    // ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    file.fd_ = fd;
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    file.identity_ = IdentityOf(status);
#endif
    return true;
}

// Needs no regular file, unlike OpenInputFile; on failure `identity` is left as it was.
bool FileIdentityOf(const fs::path& path, FileIdentity& identity) {
#ifdef _WIN32
    // No access asked: only the file's information; backup semantics let a
    // directory open too.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (known)
        identity = IdentityOf(info);
    return known;
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    identity = IdentityOf(status);
    return true;
#endif
}

// Both lookups must succeed before the comparison: two default identities are equal, so without
// that two missing files would count as the same.
bool SameFile(const fs::path& a, const fs::path& b) {
    FileIdentity first, second;
    return FileIdentityOf(a, first) && FileIdentityOf(b, second) && first == second;
}

} // namespace dazod8o
