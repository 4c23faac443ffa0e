#pragma once
// Whole-file reads and writes, and the folder delete, confined to a root folder.
//
// Every write is atomic: the bytes go to a temporary file beside the target, are flushed to disk
// (fsync), and the temporary file is renamed over the target, so a crash leaves either the old or
// the new content, never half a file. Every write and delete first checks that the canonical path
// of the target's folder lies inside the given root; deletes never follow symbolic links.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/result.h"

namespace lurvando {

// Files larger than this are refused as damaged by the record readers: the stored texts are small,
// and reading an arbitrary large file whole must not exhaust memory.
inline constexpr std::size_t kMaxRecordBytes = 64u << 20;

// Reads a file whole. Missing when the file does not exist; Refused when its folder lies outside
// root or the final step is a symbolic link; Damaged when it is larger than maxBytes.
// Cost: one open and one read of the file.
Result<std::string> readWholeFile(const std::filesystem::path& file, const std::filesystem::path& root,
                                  std::size_t maxBytes = kMaxRecordBytes);

// Replaces the file's content with bytes, atomically (temporary file beside it, fsync, rename,
// fsync of the folder). The folder must exist (Io otherwise). Refused when the folder lies
// outside root or the target is a folder. On failure the old file, if any, is untouched and no
// temporary file is left behind. Cost: one write of the whole content plus two fsyncs.
Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                 const std::filesystem::path& root);

// Copies a file byte for byte to target, atomically as above. source may lie anywhere
// (resources); target must lie inside root.
Result<void> copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                                const std::filesystem::path& root);

// Deletes a folder with everything in it (os.removeFolder). Each entry that is a folder is removed
// the same way; any other entry, symbolic links included, is unlinked itself and never followed;
// entries that cannot be read or deleted are passed over without a report. Refused when the folder
// is root itself or does not lie inside root; Io when it is not a listable folder. A symbolic link
// given as the folder is unlinked, its target untouched.
// Cost: one directory listing per folder and one unlink per entry.
Result<void> removeFolder(const std::filesystem::path& folder, const std::filesystem::path& root);

// os.write: writes content as the whole new content of base/path. Without content it writes
// nothing and succeeds. The path is relative to the base folder and may not be absolute or climb
// with "..". Atomic as writeFileAtomically.
Result<void> osWrite(std::optional<std::string_view> content, std::string_view path, engine::BaseDir base);

// os.read: the whole content of base/path (the only read format the system uses). The path rules
// are those of osWrite. Missing when the file does not exist.
Result<std::string> osRead(std::string_view path, engine::BaseDir base);

// Removes the scratch files that an interrupted save, import or unpacking left in the documents
// folder (root): ".<name>.tmp-XXXXXX" beside any stored file, and ".import-<tag>" and
// ".<name>.unpack-XXXXXX" in root itself, folders with everything in them. Nothing is followed
// through a symbolic link; a link with such a name is unlinked itself. Run at start-up, before
// anything writes. Returns how many it removed. Cost: one listing of the project tree.
std::size_t removeScratchFiles(const std::filesystem::path& root);

namespace testing {
// With a write fault set (below), the process ends at the fault instead, as if it were killed in
// the middle of the save (for a test's child process). Tests only.
void setWriteCrash(bool crash);
// Makes every following atomic write fail after writing at most `bytes` bytes of its temporary
// file, as a full disk or a crash would; nullopt restores normal writing. Tests only.
void setWriteFaultAfter(std::optional<std::size_t> bytes);
// Makes every following atomic write to a file of that name (in any folder) fail before its
// rename, leaving the old file as it was; nullopt restores normal writing. Tests only.
void setWriteFaultOn(std::optional<std::string> fileName);
}  // namespace testing

}  // namespace lurvando
