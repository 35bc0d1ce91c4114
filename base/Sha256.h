// SHA-256 of bytes given piece by piece and of files read in large blocks:
// nettle on Linux, the system's CNG (bcrypt) on Windows, so the Windows
// executable links no cryptographic library of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace dazod8o {

class InputFile;

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    // Throws std::runtime_error only when Windows refuses its own hash
    // provider, which a working system never does.
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything given since the start or the last Finish;
    // the hasher then starts anew.
    Sha256Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string DigestHex(const Sha256Digest& digest);
std::string Sha256Hex(std::string_view bytes);

// The digest of the file's bytes from where it is read now to its end. False,
// with the reason in Polish (UTF-8) naming the file, when reading fails.
bool Sha256OfFile(InputFile& file, Sha256Digest& digest, std::string& problemPolish);
// The same for a file opened by its name: only a regular file (OpenInputFile).
bool Sha256OfFile(const std::filesystem::path& path, Sha256Digest& digest,
                  std::string& problemPolish);

} // namespace dazod8o
