#pragma once
// Zip archives: packing a folder, or a list of files under a base folder, into one archive with
// the files at the archive's root (no enclosing folder), and unpacking an archive from outside
// into a new folder without letting it write anywhere else.
//
// ZipArchiver (ZipArchiver.h) is the real form over libzip; FakeArchiver (FakeArchiver.h) records
// the calls and can be told to fail, for tests of what the callers do then. Every call runs to the
// end before it returns (cost: the bytes read and written) and reports through ArchiveResult;
// nothing is thrown across this interface.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine::services {

enum class ArchiveError {
    None,
    NotFound,        // the folder, a listed file, the archive or the target's parent is missing
    UnsafeName,      // a name is empty, absolute, holds "\" or a control character, starts with a
                     // drive letter ("C:"), has an empty, "." or ".." part, or leaves the target
    NotRegularFile,  // an entry or a listed file is a symbolic link, device or other special file
    TooManyEntries,  // more entries than UnpackLimits::maxEntries
    EntryTooLarge,   // one entry unpacks to more than UnpackLimits::maxEntryBytes
    TotalTooLarge,   // all entries together unpack to more than UnpackLimits::maxTotalBytes
    Damaged,         // not a zip archive, or damaged: bad headers, bad checksum, cut short,
                     // encrypted, an unknown compression method or an entry given twice
    TargetExists,    // the unpack target exists and is not an empty folder
    ReadFailed,      // an input could not be read (permissions, I/O)
    WriteFailed,     // the archive or an unpacked file could not be written
};

struct ArchiveResult {
    ArchiveError error = ArchiveError::None;
    std::string message;  // one line saying what went wrong, for the log
    std::string entry;    // the entry or file it concerns, when one does
    bool ok() const { return error == ArchiveError::None; }
};

enum class Compression { Store, Deflate };

// Caps on what an unpack may write. Sizes are counted on the bytes actually unpacked, not taken
// from the archive's headers (which an archive can state falsely); besides, an entry is read
// only up to the size its headers declare, and one that unpacks past it is refused as Damaged.
struct UnpackLimits {
    std::uint64_t maxEntries = 20000;                   // files and folders together
    std::uint64_t maxEntryBytes = 256ull << 20;         // 256 MiB for one file
    std::uint64_t maxTotalBytes = 1ull << 30;           // 1 GiB for all files
};

class Archiver {
public:
    virtual ~Archiver() = default;

    // Packs base/name for every name, each under its name with "/" between folders. Names follow
    // the unpack rules (so every archive made here unpacks again); each file must be a regular
    // file (a symbolic link is refused, not followed). The archive is replaced as a whole: libzip
    // writes a temporary file beside it and renames it into place, so a failure leaves the old
    // archive, or none. An empty list gives a valid archive with no entries.
    virtual ArchiveResult zipFiles(const std::filesystem::path& base, const std::vector<std::string>& names,
                                   const std::filesystem::path& archive, Compression compression) = 0;

    // Packs every regular file under folder, at any depth, under its path relative to folder
    // (sorted by name, so the same tree gives the same entry order). Symbolic links and special
    // files are left out and never followed; folders get no entries of their own.
    virtual ArchiveResult zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                                    Compression compression) = 0;

    // Unpacks the archive into target, which must not exist or be an empty folder; its parent must
    // exist. Only regular files and folders are written, under names that pass the rules of
    // ArchiveError::UnsafeName, within the limits. Everything is written into a fresh scratch folder
    // beside the target, which is renamed to the target only once every entry is in place; on any
    // refusal or failure the scratch folder is removed and the target is left as it was.
    virtual ArchiveResult unpack(const std::filesystem::path& archive, const std::filesystem::path& target,
                                 const UnpackLimits& limits = {}) = 0;
};

// Empty when name may be an entry name, else why not. *isFolder tells whether it names a folder
// (a trailing "/").
std::string checkEntryName(const std::string& name, bool* isFolder);

}  // namespace engine::services
