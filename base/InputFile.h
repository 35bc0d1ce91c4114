// A file opened for reading only when it is a regular file: a named pipe, a
// device, a directory or a socket given as an input is refused at once with
// a reason, instead of blocking the program, reading for ever (/dev/zero) or
// waking a device. Read in large blocks straight from the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dazod8o {

// What makes a file the same file under any name: the device (on Windows the
// volume's serial number) and the file's number on it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.index == b.index;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) {
    return !(a == b);
}

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const;
    void Close();

    // Fills `buffer` with up to `size` bytes, fewer only at the end of the
    // file: the count, 0 at the end, -1 when the system fails (Problem()).
    std::ptrdiff_t Read(char* buffer, std::size_t size);
    // Why the last Read failed, in Polish (UTF-8), naming the file.
    const std::string& Problem() const { return problem_; }

    // As they were when the file was opened.
    std::uint64_t Size() const { return size_; }
    FileIdentity Identity() const { return identity_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    friend bool OpenInputFile(const std::filesystem::path& path, InputFile& file,
                              std::string& problemPolish);

#ifdef _WIN32
    void* handle_ = nullptr; // HANDLE, kept out of this header
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    FileIdentity identity_;
    std::filesystem::path path_;
    std::string problem_;
};

// Opens `path` into `file` (closing what it held) when it names a regular
// file, through symbolic links. False, with `file` closed and the reason in
// Polish (UTF-8) naming the file, for anything else or when it cannot be read.
bool OpenInputFile(const std::filesystem::path& path, InputFile& file, std::string& problemPolish);

// The identity of the existing file `path` names, through symbolic links.
bool FileIdentityOf(const std::filesystem::path& path, FileIdentity& identity);

// Whether `a` and `b` name the same existing file, also through symbolic or
// hard links; false when either is missing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace dazod8o
