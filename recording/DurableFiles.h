// Files a recording is kept in: appended to and synced to the disk, and a
// lock that the system itself releases when its process ends, however it
// ends. POSIX calls here, Win32 calls in the Windows build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace dazod8o {

// A file open for appending. Each call reports the system's error code
// (errno, or GetLastError on Windows) through `error` when it fails.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // Writes as much of `bytes` as the disk takes; `written` says how much.
    // False when not all of it was written.
    virtual bool Append(std::string_view bytes, std::size_t& written, int& error) = 0;
    // Everything appended is on the disk when this returns true.
    virtual bool Sync(int& error) = 0;
    // True while `path` still names this very file: not deleted, moved away
    // or replaced by another file since it was opened.
    virtual bool IsAt(const std::filesystem::path& path) const {
        (void)path;
        return true;
    }
    // Reads back up to `size` bytes from `offset` (`got` 0 at the end), so
    // that a file gone from its name can still be copied. False when it
    // cannot be read.
    virtual bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got,
                        int& error) {
        (void)offset, (void)buffer, (void)size, (void)error;
        got = 0;
        return false;
    }
};

enum class FileOpening {
    Existing, // appended to, made when missing (a file of the user's)
    New,      // made here: a name already there, a link included, is refused
};

// Opens a file for appending; null and `error` when it cannot. A file that
// is not a plain file (a pipe, a device) is refused.
std::unique_ptr<AppendFile> OpenAppendFile(const std::filesystem::path& path, FileOpening how,
                                           int& error);

// The system's code for "the name is taken" and for "not a plain file".
int NameTakenError();
int NotAPlainFileError();

// Why a file could not be opened or written, in Polish, from the system's
// code.
std::string FileErrorText(int error);

// True when `error` means the disk (or the user's quota) is full.
bool IsDiskFullError(int error);

// An exclusive lock on a file, held while this object lives. No other
// process (and no other FileLock here) can take it meanwhile; the system
// drops it when the process dies.
class FileLock {
public:
    // Takes the lock of an existing file; null when it is held elsewhere or
    // the file cannot be opened.
    static std::unique_ptr<FileLock> TakeExisting(const std::filesystem::path& path);
    // Makes `path` a new lock file holding `text`, already locked when it
    // appears under its name; null when it exists or cannot be made.
    static std::unique_ptr<FileLock> Create(const std::filesystem::path& path,
                                            std::string_view text);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Removes the file, then lets go of the lock.
    void RemoveAndRelease();
    const std::filesystem::path& Path() const { return path_; }

private:
    explicit FileLock(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// This process's id, as the system shows it.
unsigned long CurrentProcessId();

} // namespace dazod8o
