// Replacing a file's content without ever leaving a half-written file, and
// without changing what the file is: its permissions stay, a symbolic link
// stays a link (unless the caller asks for it to be replaced), and a
// read-only file is left alone.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace dazod8o {

// The file that writing `path` changes: `path` itself, or what a symbolic
// link at `path` points to (through further links).
std::filesystem::path WriteTargetOf(const std::filesystem::path& path);

// An existing file the user may not write: no write permission bit at all,
// or none for this user.
bool IsReadOnlyFile(const std::filesystem::path& path);

// What replacing does with a symbolic link at the path.
enum class LinkHandling {
    WriteThrough, // the file the link points to gets the content; the link stays
    ReplaceLink,  // the path itself becomes a new regular file; the target is left alone
};

// Writes `content` beside the file and renames it over the file once every
// byte is on disk, keeping the permissions of a file that was there. False,
// with the file untouched, when the file is read-only or anything fails.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content,
                        LinkHandling links = LinkHandling::WriteThrough);
// The same with the content in pieces: `next` gives one after another and an
// empty one at the end.
bool ReplaceFileContent(const std::filesystem::path& path,
                        const std::function<std::string_view()>& next,
                        LinkHandling links = LinkHandling::WriteThrough);
// The same for a writer that makes the file itself: `write` creates the file
// at the path it is given and says whether it succeeded.
bool ReplaceFileBy(const std::filesystem::path& path,
                   const std::function<bool(const std::filesystem::path&)>& write,
                   LinkHandling links = LinkHandling::WriteThrough);
// Why the last replacing on this thread failed: an errno value (EACCES for a
// read-only file), 0 when it did not fail or the system gave no reason.
int LastReplaceError();

// Removes from `folder` the copies a save that never finished left beside
// its file ("name.txt.part", ".csv.part", ".xlsx.part") once they are older
// than `age`: one being written now is younger. Returns how many.
int RemoveStaleParts(const std::filesystem::path& folder,
                     std::chrono::minutes age = std::chrono::minutes(10));

// An errno value said in Polish (UTF-8) for a file error box; empty for 0.
std::string FileErrorReason(int error);

} // namespace dazod8o
