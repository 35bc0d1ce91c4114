/*
 * Computes SHA-256 incrementally behind one small state object, whose contents are chosen per
 * platform at compile time. Bytes pass through Update into that state, and Finish takes the digest
 * out and leaves a fresh state behind, so one hasher can serve several messages in turn. The
 * string and file helpers are loops or single calls over this pair, and the hex form is made only
 * from a finished digest.
 */
#include "base/Sha256.h"

#include "base/InputFile.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <nettle/sha2.h>
#endif

namespace dazod8o {

namespace {

// Large enough that the system's calls and the hash's own cost dominate.
constexpr std::size_t kFileBlock = std::size_t(1) << 20;

#ifdef _WIN32
// Opening the provider is slow, as Microsoft says; one for the process, and
// its handle may be shared by threads.
BCRYPT_ALG_HANDLE Provider() {
    // Initialised once even when threads race here. A failed opening is remembered as null, so
    // each later call throws too instead of trying again.
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            handle = nullptr;
        return handle;
    }();
    if (!provider)
        throw std::runtime_error("SHA-256: Windows has no SHA256 provider");
    return provider;
}

BCRYPT_HASH_HANDLE NewHash() {
    // No buffer of ours: the system keeps the hash object itself.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256: BCryptCreateHash failed");
    return hash;
}
#endif

} // namespace

#ifdef _WIN32
struct Sha256::State {
    // If NewHash throws, the State was never constructed and its destructor does not run, so
    // BCryptDestroyHash only gets a handle that was really created.
    BCRYPT_HASH_HANDLE hash = NewHash();
    ~State() { BCryptDestroyHash(hash); }
};
#else
struct Sha256::State {
    sha256_ctx context;
    State() { sha256_init(&context); }
};
#endif

// The special members are defined here because unique_ptr needs the complete State to delete it,
// and the header only declares it.
Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view bytes) {
    if (!state_)
        state_ = std::make_unique<State>(); // a moved-from hasher starts anew
#ifdef _WIN32
    // BCryptHashData takes a ULONG count.
    while (!bytes.empty()) {
        // Pieces of at most 1 GiB fit the 32-bit count: 2.5 GiB goes in as 1, 1 and 0.5 GiB, with
        // the same digest as one call.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), std::size_t(1) << 30);
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, data, static_cast<ULONG>(piece), 0)))
            throw std::runtime_error("SHA-256: BCryptHashData failed");
        bytes.remove_prefix(piece);
    }
#else
    sha256_update(&state_->context, bytes.size(),
                  reinterpret_cast<const std::uint8_t*>(bytes.data()));
#endif
}

Sha256Digest Sha256::Finish() {
    if (!state_)
        state_ = std::make_unique<State>();
    Sha256Digest digest{};
#ifdef _WIN32
    // The result is kept until the state has been replaced, so the hasher is usable again even
    // after the throw below.
    const bool finished = BCRYPT_SUCCESS(
        BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // A finished hash takes no more data: a new one for what comes next.
    state_ = std::make_unique<State>();
    if (!finished)
        throw std::runtime_error("SHA-256: BCryptFinishHash failed");
#else
    sha256_digest(&state_->context, digest.size(), digest.data()); // and starts anew
#endif
    return digest;
}

std::string DigestHex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first: 0xa7 gives 'a', then '7'.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return DigestHex(hash.Finish());
}

bool Sha256OfFile(InputFile& file, Sha256Digest& digest, std::string& problemPolish) {
    problemPolish.clear();
    const std::unique_ptr<char[]> block(new char[kFileBlock]);
    Sha256 hash;
    for (;;) {
        const std::ptrdiff_t count = file.Read(block.get(), kFileBlock);
        // Negative means failure and zero the end; a short block is hashed at its own length. On
        // failure the caller's digest stays untouched.
        if (count < 0) {
            problemPolish = file.Problem();
            return false;
        }
        if (count == 0)
            break;
        hash.Update(std::string_view(block.get(), static_cast<std::size_t>(count)));
    }
    digest = hash.Finish();
    return true;
}

bool Sha256OfFile(const std::filesystem::path& path, Sha256Digest& digest,
                  std::string& problemPolish) {
    InputFile file;
    // The order matters: the other overload clears problemPolish first, so it must run only once
    // opening has succeeded.
    return OpenInputFile(path, file, problemPolish) && Sha256OfFile(file, digest, problemPolish);
}

} // namespace dazod8o
