/*
 * Checks the SHA-256 hasher against known digests, then the file reader against the hasher.
 * Messages are hashed in one call and in pieces through one reused object, which must give the
 * same digest each time. Files are written to the temporary folder, hashed from disk and compared
 * with the digest of the same bytes in memory and, outside Windows, with the sha256sum command,
 * which must be installed there.
 */
#include "base/InputFile.h"
#include "base/Sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// FIPS 180-2's examples.
struct Vector {
    std::string message;
    const char* digest;
};
// The lengths matter for the padding. The 56-byte message has no room left for the marker and the
// 8-byte length (56 + 1 + 8 = 65), so a second block is needed; a million bytes fill exactly 15625
// blocks.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

fs::path TempFile(const char* name) {
    return fs::temp_directory_path() /
           (std::string("dazod8o-sha256-") + name + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // can be hashed at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

// Whole, in pieces that straddle the 64-byte blocks, and again after a
// Finish: the hasher starts anew each time.
TEST(Sha256, KnownVectorsWholeInPiecesAndAgain) {
    Sha256 hash;
    for (const Vector& vector : kVectors) {
        SCOPED_TRACE(vector.message.substr(0, 20) + " (" + std::to_string(vector.message.size()) +
                     " bytes)");
        EXPECT_EQ(Sha256Hex(vector.message), vector.digest);
        for (const std::size_t piece : {1, 3, 63, 64, 65, 4096}) {
            const std::string_view message(vector.message);
            for (std::size_t at = 0; at < message.size(); at += piece)
                hash.Update(message.substr(at, piece));
            EXPECT_EQ(DigestHex(hash.Finish()), vector.digest) << "pieces of " << piece;
        }
    }
}

// A file read in blocks: across the reader's block size, and as sha256sum
// says where it is at hand.
TEST(Sha256, FileAsItsBytes) {
    std::mt19937 random(8);
    // The fixed seed gives the same bytes in every run, and the odd 4097 bytes leave a partial
    // block at the end.
    std::string varied(2 * 1024 * 1024 + 4097, '\0');
    for (char& c : varied)
        c = static_cast<char>(random());
    const fs::path a = TempFile("a"), b = TempFile("b");
    WriteFile(a, kVectors[3].message);
    WriteFile(b, varied);

    Sha256Digest digest{};
    std::string problem;
    ASSERT_TRUE(Sha256OfFile(a, digest, problem)) << problem;
    EXPECT_EQ(DigestHex(digest), kVectors[3].digest);
    ASSERT_TRUE(Sha256OfFile(b, digest, problem)) << problem;
    EXPECT_EQ(DigestHex(digest), Sha256Hex(varied));
#ifndef _WIN32
    std::FILE* pipe = popen(("sha256sum '" + b.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Room for 64 hex digits and a closing zero, so the result compares as a string.
    char said[65] = {};
    ASSERT_EQ(std::fread(said, 1, 64, pipe), 64u);
    pclose(pipe);
    EXPECT_EQ(DigestHex(digest), said);
#endif

    // What cannot be opened is said, with no digest.
    const fs::path folder = fs::temp_directory_path();
    EXPECT_FALSE(Sha256OfFile(folder, digest, problem));
    EXPECT_EQ(problem, "Plik " + folder.u8string() + " nie jest zwykłym plikiem (to katalog).");
    fs::remove(a);
    fs::remove(b);
}
