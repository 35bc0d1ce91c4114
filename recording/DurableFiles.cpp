/*
 * Opens files that only grow at their end, and takes lock files that show whether their owner is
 * still running. Each job has a Windows and a POSIX version with the same results: failures come
 * back as the system's error number, which FileErrorText turns into a Polish phrase. An append
 * file is written, synced, read back by position and asked whether it still is the file at its
 * path. A lock lives as long as its open handle, so the system frees it even when the process
 * dies.
 */
#include "recording/DurableFiles.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

#ifdef _WIN32
// The byte locked lies far beyond the text, which stays readable to others.
bool LockFar(HANDLE handle) {
    OVERLAPPED at{};
    // The high half of the offset set to 1 means byte 4294967296 (4 GiB). Windows allows locking
    // past the end of a file, and a locked range blocks reading there by others.
    at.OffsetHigh = 1;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}
#endif

#ifdef _WIN32
// Owns the handle it is given and closes it when destroyed. The handle must be open for appending;
// ReadAt also needs read access.
class Win32AppendFile : public AppendFile {
public:
    explicit Win32AppendFile(HANDLE handle) : handle_(handle) {}
    ~Win32AppendFile() override { CloseHandle(handle_); }

    bool Append(std::string_view bytes, std::size_t& written, int& error) override {
        written = 0;
        while (written < bytes.size()) {
            // WriteFile takes a 32-bit length, so longer input goes out in pieces of at most 1
            // GiB.
            const DWORD chunk = static_cast<DWORD>(
                std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30));
            DWORD done = 0;
            // Zero bytes written counts as failure, or the loop would never end. `written` then
            // still tells how much of the text is already in the file.
            if (!WriteFile(handle_, bytes.data() + written, chunk, &done, nullptr) || done == 0) {
                error = static_cast<int>(GetLastError());
                return false;
            }
            written += done;
        }
        return true;
    }
    bool Sync(int& error) override {
        if (FlushFileBuffers(handle_))
            return true;
        error = static_cast<int>(GetLastError());
        return false;
    }
    bool IsAt(const fs::path& path) const override {
        // A file being deleted can keep its name until its last handle closes, so this flag is
        // asked before the name is looked up.
        FILE_STANDARD_INFO standard{};
        if (GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) &&
            standard.DeletePending)
            return false;
        BY_HANDLE_FILE_INFORMATION mine{}, named{};
        if (!GetFileInformationByHandle(handle_, &mine))
            return true; // cannot tell: taken as there
        // Asks for attributes only. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well,
        // so one that took over the name is recognised as something else.
        HANDLE other = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (other == INVALID_HANDLE_VALUE) {
            // Only a missing file or path means gone. Another error, such as denied access, proves
            // nothing, and the file is taken as still there.
            const DWORD error = GetLastError();
            return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        }
        const bool read = GetFileInformationByHandle(other, &named);
        CloseHandle(other);
        // Volume and file index identify the file itself, so a new file under the old name does
        // not match.
        return !read || (mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                         mine.nFileIndexHigh == named.nFileIndexHigh &&
                         mine.nFileIndexLow == named.nFileIndexLow);
    }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got,
                int& error) override {
        OVERLAPPED at{};
        // The 64-bit position is split in two: 5 GiB becomes OffsetHigh 1 and Offset 0x40000000.
        // Reading here does not disturb Append, as a handle with append access writes at the end
        // of the file.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        got = 0;
        if (!ReadFile(handle_, buffer, chunk, &done, &at)) {
            const DWORD failure = GetLastError();
            // Reading at or past the end is success with `got` 0, the same answer pread gives on
            // the other platform.
            if (failure == ERROR_HANDLE_EOF)
                return true;
            error = static_cast<int>(failure);
            return false;
        }
        got = done;
        return true;
    }

private:
    HANDLE handle_;
};
#else
// Owns the descriptor and closes it when destroyed. O_APPEND, set when it was opened, sends each
// write to the current end of the file.
class PosixAppendFile : public AppendFile {
public:
    explicit PosixAppendFile(int fd) : fd_(fd) {}
    ~PosixAppendFile() override { close(fd_); }

    bool Append(std::string_view bytes, std::size_t& written, int& error) override {
        written = 0;
        while (written < bytes.size()) {
            const ssize_t done = write(fd_, bytes.data() + written, bytes.size() - written);
            // A signal arrived before anything was written; the same bytes are tried again.
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                // A write that returns 0 sets no errno, so a full disk is reported instead of a
                // stale number.
                error = done < 0 ? errno : ENOSPC;
                return false;
            }
            written += static_cast<std::size_t>(done);
        }
        return true;
    }
    bool Sync(int& error) override {
        // The data reach the disk; metadata beyond the size need not.
        if (fdatasync(fd_) == 0)
            return true;
        error = errno;
        return false;
    }
    bool IsAt(const fs::path& path) const override {
        struct stat mine {};
        struct stat named {};
        // An open file whose last name was removed lives on with a link count of 0, and writing to
        // it would still succeed unseen.
        if (fstat(fd_, &mine) == 0 && mine.st_nlink == 0)
            return false; // deleted
        if (stat(path.c_str(), &named) != 0)
            return errno != ENOENT && errno != ENOTDIR;
        // Device and inode together identify a file. After a rename and a new file under the old
        // name they differ, and the answer is false.
        return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got,
                int& error) override {
        // pread takes its own position and leaves the descriptor's alone. It may return fewer
        // bytes than asked; 0 bytes means the end and is no error.
        for (;;) {
            const ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            got = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (n >= 0)
                return true;
            error = errno;
            return false;
        }
    }

private:
    int fd_;
};
#endif

} // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const fs::path& path, FileOpening how, int& error) {
#ifdef _WIN32
    // New insists on creating the file and fails when the name is taken. Existing opens what is
    // there but creates the file if it is missing. Others may read, rename or delete the file
    // while it is open, but not open it for writing.
    const DWORD disposition = how == FileOpening::New ? CREATE_NEW : OPEN_ALWAYS;
    // A name already there is never followed: CREATE_NEW fails on it.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (how == FileOpening::New ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Readable too, so that it can be copied once it is gone from its name.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition, flags, nullptr);
    // The file may allow appending but not reading. Then it is opened for appending alone, and
    // ReadAt will fail on it.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
        how == FileOpening::Existing)
        handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    // A path can also name a console or a pipe, which cannot be read back by position.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = NotAPlainFileError();
        return nullptr;
    }
    return std::make_unique<Win32AppendFile>(handle);
#else
    // Not blocking: a pipe without a reader must not hold the open up.
    int flags = O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    // With O_CREAT, O_EXCL makes the check for a taken name and the creation one step, so two
    // processes cannot both create the file.
    if (how == FileOpening::New)
        flags |= O_EXCL | O_NOFOLLOW;
    // Readable too, so that it can be copied once it is gone from its name.
    int fd = open(path.c_str(), flags | O_RDWR, 0644);
    if (fd < 0 && errno == EACCES && how == FileOpening::Existing)
        fd = open(path.c_str(), flags | O_WRONLY, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Asked of the open descriptor rather than the path, so the answer is about the very file that
    // will be written.
    struct stat kind {};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        close(fd);
        error = NotAPlainFileError();
        return nullptr;
    }
    // Non-blocking mode was needed for the open alone and is switched off for the writes that
    // follow.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixAppendFile>(fd);
#endif
}

// The code OpenAppendFile gives for New when the name exists, so callers can tell that case from
// other failures on either platform.
int NameTakenError() {
#ifdef _WIN32
    return ERROR_FILE_EXISTS;
#else
    return EEXIST;
#endif
}

int NotAPlainFileError() {
#ifdef _WIN32
    return ERROR_BAD_FILE_TYPE;
#else
    return EINVAL;
#endif
}

// The two tests before the switch hold on both platforms; the codes inside it belong to one each.
// An unlisted code is shown as its number.
std::string FileErrorText(int error) {
    if (error == NotAPlainFileError())
        return "to nie jest zwykły plik (lecz np. potok lub urządzenie)";
    if (IsDiskFullError(error))
        return "brak miejsca na dysku";
#ifdef _WIN32
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "brak uprawnień do zapisu albo plik jest używany";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "nie ma takiego katalogu";
    case ERROR_WRITE_PROTECT:
        return "nośnik jest zabezpieczony przed zapisem";
    default:
        break;
    }
#else
    switch (error) {
    case EACCES:
    case EPERM:
        return "brak uprawnień do zapisu";
    case ENOENT:
    case ENOTDIR:
        return "nie ma takiego katalogu";
    case EROFS:
        return "system plików jest tylko do odczytu";
    case EISDIR:
        return "to jest katalog";
    default:
        break;
    }
#endif
    return "błąd systemu, kod " + std::to_string(error);
}

bool IsDiskFullError(int error) {
#ifdef _WIN32
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
#else
    // A used-up quota counts as a full disk, since to the writer both mean no more room.
    return error == ENOSPC || error == EDQUOT;
#endif
}

// Never waits and never creates: null means the file is missing, cannot be opened or is locked by
// another holder. Success on a file left behind shows that its owner no longer holds it.
std::unique_ptr<FileLock> FileLock::TakeExisting(const fs::path& path) {
    std::unique_ptr<FileLock> lock(new FileLock(path));
#ifdef _WIN32
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!LockFar(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    lock->handle_ = handle;
#else
    // O_CLOEXEC matters here: a program started from this process would otherwise inherit the
    // descriptor and keep the lock alive after its owner is gone.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    lock->fd_ = fd;
#endif
    return lock;
}

// Creating and locking are two steps, and TakeExisting elsewhere may get the lock in between. Then
// this returns null and leaves the file to that holder.
std::unique_ptr<FileLock> FileLock::Create(const fs::path& path, std::string_view text) {
    std::unique_ptr<FileLock> lock(new FileLock(path));
#ifdef _WIN32
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!LockFar(handle)) {
        CloseHandle(handle); // taken by someone looking for abandoned ones
        return nullptr;
    }
    lock->handle_ = handle;
    DWORD done = 0; // the text is for people; the lock is what counts
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
#else
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd); // taken by someone looking for abandoned ones
        return nullptr;
    }
    lock->fd_ = fd;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break; // the text is for people; the lock is what counts
        done += static_cast<std::size_t>(n);
    }
#endif
    return lock;
}

// Closing frees the lock but leaves the file on disk, where TakeExisting can pick it up.
// RemoveAndRelease is the way to leave nothing behind.
FileLock::~FileLock() {
#ifdef _WIN32
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
#else
    if (fd_ >= 0)
        close(fd_);
#endif
}

void FileLock::RemoveAndRelease() {
    // Removed while still held, so nobody can take it in between.
    std::error_code error;
    // The overload with an error code does not throw; if removal fails, the lock is released all
    // the same.
    fs::remove(path_, error);
#ifdef _WIN32
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0)
        close(fd_);
    // Marks the descriptor as closed. The destructor would otherwise close the same number again,
    // which may by then belong to another file.
    fd_ = -1;
#endif
}

unsigned long CurrentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

} // namespace dazod8o
