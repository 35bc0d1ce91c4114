/*
 * Appends to files, forces them to the disk and holds lock files, with a Win32 and a POSIX body
 * for each operation. OpenAppendFile hands the open handle to an object that owns it and closes it
 * when destroyed; closing does not sync, so Sync has to be called after Append. A FileLock is tied
 * to an open handle: both ways of taking one fail at once instead of waiting, and the lock ends
 * when that handle is closed.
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
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

#ifdef _WIN32
// The byte locked lies far beyond the text, which stays readable to others.
bool LockFar(HANDLE handle) {
    OVERLAPPED at{};
    // This is the high half of the offset, so the byte locked is the one at 4 GiB.
    at.OffsetHigh = 1;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}
#endif

#ifdef _WIN32
class Win32AppendFile : public AppendFile {
public:
    explicit Win32AppendFile(HANDLE handle) : handle_(handle) {}
    ~Win32AppendFile() override { CloseHandle(handle_); }

    bool Append(std::string_view bytes, std::size_t& written, int& error) override {
        written = 0;
        while (written < bytes.size()) {
            // WriteFile takes a 32-bit count, so large texts go out in pieces of at most 1 GiB.
            const DWORD chunk = static_cast<DWORD>(
                std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30));
            DWORD done = 0;
            // A write that takes nothing counts as failed, or the loop might not end. The caller
            // still learns from written what went out before.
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

private:
    HANDLE handle_;
};
#else
class PosixAppendFile : public AppendFile {
public:
    explicit PosixAppendFile(int fd) : fd_(fd) {}
    ~PosixAppendFile() override { close(fd_); }

    bool Append(std::string_view bytes, std::size_t& written, int& error) override {
        written = 0;
        while (written < bytes.size()) {
            const ssize_t done = write(fd_, bytes.data() + written, bytes.size() - written);
            // A signal broke in before anything was written: try again.
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                // A write of 0 bytes sets no errno; reporting ENOSPC makes IsDiskFullError answer
                // true for it.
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

private:
    int fd_;
};
#endif

} // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const fs::path& path, int& error) {
#ifdef _WIN32
    // Append access alone puts each write at the end of the file. Others may read or delete it
    // meanwhile, but not open it for writing.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32AppendFile>(handle);
#else
    // O_APPEND puts each write at the end; O_CLOEXEC keeps the descriptor out of programs this
    // process starts.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<PosixAppendFile>(fd);
#endif
}

bool IsDiskFullError(int error) {
#ifdef _WIN32
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
#else
    return error == ENOSPC || error == EDQUOT;
#endif
}

std::unique_ptr<FileLock> FileLock::TakeExisting(const fs::path& path) {
    // It has no handle yet, so the early returns below destroy it without closing anything.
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
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // flock belongs to this opening of the file, so even another FileLock in the same process is
    // refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    lock->fd_ = fd;
#endif
    return lock;
}

std::unique_ptr<FileLock> FileLock::Create(const fs::path& path, std::string_view text) {
    std::unique_ptr<FileLock> lock(new FileLock(path));
#ifdef _WIN32
    // CREATE_NEW lets only one caller make the file. It exists for a moment before it is locked,
    // so LockFar can still fail.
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

// Releases the lock but leaves the file; after RemoveAndRelease there is nothing left to close.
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
    // A failed removal is not reported: the file then stays behind, unlocked.
    fs::remove(path_, error);
#ifdef _WIN32
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0)
        close(fd_);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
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
