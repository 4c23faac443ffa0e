/*
 * Packs files into zip archives through libzip and unpacks archives into a folder, reporting
 * refusals as result values. Packing checks every name and file first, then hands the files to
 * libzip, which reads and writes them on zip_close; a folder is packed by listing its regular
 * files and passing them to the same routine. Unpacking works in a scratch folder beside the
 * target: one pass checks names, types and declared sizes, a second writes the files while
 * counting the real bytes, and a rename puts the finished folder in place. Both directions share
 * the name rules of checkEntryName.
 */
#include "engine/services/archive/ZipArchiver.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::services {

namespace fs = std::filesystem;

namespace {

ArchiveResult failure(ArchiveError error, std::string message, std::string entry = {}) {
    return {error, std::move(message), std::move(entry)};
}

// The text belongs to the zip_error_t, so it is copied into a string before zip_error_fini
// releases it.
std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// The archive's own failures (ZIP_ER_*) sorted into ours.
ArchiveError openErrorKind(int code) {
    switch (code) {
    case ZIP_ER_NOENT: return ArchiveError::NotFound;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY: return ArchiveError::ReadFailed;
    // Whatever is not a missing file or an input failure counts as damage, for example
    // ZIP_ER_NOZIP (not a zip at all) and ZIP_ER_INCONS (headers that disagree).
    default: return ArchiveError::Damaged;
    }
}

// Lets go of an archive on every early return. zip_discard drops pending changes without writing
// them, so a half-built archive never reaches the disk. After a successful zip_close the handle is
// already freed, and za must be set to null.
struct ZipCloser {
    zip_t* za = nullptr;
    ~ZipCloser() {
        if (za) zip_discard(za);
    }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An archive with no entries: the end-of-central-directory record alone. libzip deletes an archive
// that would have no entries instead of writing one, so this is written by hand, through a
// temporary file beside the target like libzip's own.
ArchiveResult writeEmptyArchive(const fs::path& archive) {
    // Only four bytes are listed; the language sets the other 18 to zero.
    static const char record[22] = {'P', 'K', 5, 6};
    fs::path temp = archive;
    temp += ".partial";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(record, sizeof record);
        // Closing flushes the stream, so the test below covers a failed open, write and flush
        // together. Testing before the close could miss bytes that were still buffered.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return failure(ArchiveError::WriteFailed, "cannot write the archive " + archive.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, archive, ec);
    if (ec) {
        // This call overwrites ec, which is harmless because the failure has already been
        // established and the message does not use it.
        fs::remove(temp, ec);
        return failure(ArchiveError::WriteFailed, "cannot write the archive " + archive.string());
    }
    return {};
}

// The Unix file type an entry claims in its external attributes, or 0 when it claims none.
unsigned entryFileType(zip_t* za, zip_uint64_t index, bool* folder) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return 0;
    // Unix writers keep the file mode in the upper 16 bits: 0x81A40000 shifted down is 0x81A4,
    // octal 100644, and the mask leaves S_IFREG.
    if (opsys == ZIP_OPSYS_UNIX) return (attributes >> 16) & S_IFMT;
    // MS-DOS attributes, which every other system writes: 0x10 marks a folder.
    if (attributes & 0x10) *folder = true;
    return 0;
}

// write() may take only part of the data, so the loop moves on by what was taken: of 65536 bytes
// with 40000 accepted, the next call offers the remaining 25536. A call interrupted by a signal is
// repeated.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes every folder of relative (all parts already checked) inside root. Only real folders are
// accepted on the way: nothing in the scratch folder was made by anyone else, and a file standing
// where a folder should be means two entries disagree.
bool makeFolders(const fs::path& root, const fs::path& relative) {
    // For "a/b" this makes root/a and then root/a/b. An empty relative path, the parent of a
    // top-level entry, makes nothing and succeeds.
    fs::path at = root;
    for (const auto& part : relative) {
        at /= part;
        if (::mkdir(at.c_str(), 0755) == 0) continue;
        struct stat st;
        // An existing folder is normal, since entries share parents. lstat does not follow links,
        // so a link to a folder is refused like a plain file.
        if (errno != EEXIST || ::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

// True when p, taken apart lexically, lies strictly inside root (both absolute and normal).
bool staysInside(const fs::path& root, const fs::path& p) {
    // The comparison goes part by part, not by characters: /t/abc is not inside /t/ab, because
    // "abc" differs from "ab". A path equal to root uses up all its parts and gives false.
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return q != p.end();
}

// Handles one archive in two steps: check() fills entries_, then extract() writes them in that
// order. It borrows the zip handle, which must stay open throughout, and leaves removal of the
// scratch folder after a failure to its caller.
class Unpacker {
public:
    Unpacker(zip_t* za, const fs::path& scratch, const UnpackLimits& limits)
        : za_(za), scratch_(scratch), limits_(limits) {}

    // Looks at every entry before a byte is unpacked, so a bad name in the last entry is refused
    // before the first is written. count must not be negative, because the cast would turn it into
    // a huge number.
    ArchiveResult check(zip_int64_t count) {
        if (static_cast<std::uint64_t>(count) > limits_.maxEntries)
            return failure(ArchiveError::TooManyEntries,
                           "the archive holds " + std::to_string(count) + " entries, more than " +
                               std::to_string(limits_.maxEntries));
        std::uint64_t declared = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            auto index = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(za_, index, 0);
            if (!raw) return failure(ArchiveError::Damaged, std::string("unreadable entry name: ") + zip_strerror(za_));
            std::string name = raw;
            bool folder = false;
            if (std::string why = checkEntryName(name, &folder); !why.empty())
                return failure(ArchiveError::UnsafeName, why, name);
            unsigned type = entryFileType(za_, index, &folder);
            if (type == S_IFDIR) folder = true;
            // Links, devices, pipes and sockets are refused. Type 0 means that the entry makes no
            // Unix claim, and it is then treated as a file or folder by its name and MS-DOS flag.
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return failure(ArchiveError::NotRegularFile,
                               type == S_IFLNK ? "the entry is a symbolic link" : "the entry is not a regular file", name);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za_, index, 0, &st) != 0)
                return failure(ArchiveError::Damaged, std::string("unreadable entry: ") + zip_strerror(za_), name);
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return failure(ArchiveError::Damaged, "the entry is encrypted", name);
            // Stays empty when the headers give no size; extraction then has only the two byte
            // limits to go by. Folders are never read, so their size is not counted.
            std::optional<std::uint64_t> stated;
            if (!folder && (st.valid & ZIP_STAT_SIZE)) {
                stated = st.size;
                // Only an early refusal: the caps are enforced again on the bytes read.
                if (st.size > limits_.maxEntryBytes)
                    return failure(ArchiveError::EntryTooLarge, "the entry is larger than the limit", name);
                declared += st.size;
                if (declared > limits_.maxTotalBytes)
                    return failure(ArchiveError::TotalTooLarge, "the archive is larger than the limit", name);
            }
            entries_.push_back({index, name, folder, stated});
        }
        return {};
    }

    // Stops at the first failure and leaves what was already written in the scratch folder.
    ArchiveResult extract() {
        for (const auto& e : entries_)
            if (ArchiveResult r = extractOne(e); !r.ok()) return r;
        return {};
    }

private:
    struct Entry {
        zip_uint64_t index;
        std::string name;
        bool folder;
        std::optional<std::uint64_t> stated;  // the uncompressed size the headers declare
    };

    ArchiveResult extractOne(const Entry& e) {
        fs::path relative = fs::path(e.name).lexically_normal();
        if (!relative.empty() && !relative.has_filename()) relative = relative.parent_path();  // "a/b/" -> "a/b"
        // The path is tested again after joining and normalising, independently of the name check,
        // so this step does not rely on check() alone to stay inside the scratch folder.
        fs::path full = (scratch_ / relative).lexically_normal();
        if (relative.empty() || !staysInside(scratch_, full))
            return failure(ArchiveError::UnsafeName, "the entry would leave the target folder", e.name);
        if (e.folder) {
            if (!makeFolders(scratch_, relative))
                return failure(ArchiveError::Damaged, "the folder clashes with a file of the archive", e.name);
            return {};
        }
        if (!makeFolders(scratch_, relative.parent_path()))
            return failure(ArchiveError::Damaged, "the entry's folder clashes with a file of the archive", e.name);
        // The lexical check above suffices while nothing in the scratch folder is a link; this
        // resolves the folder on disk as well, so a link that got there anyway is caught.
        std::error_code ec;
        // The scratch path may itself run through links higher up, so the resolved folder has to
        // be compared with a resolved root. The root is worked out once and kept for later
        // entries.
        if (canonicalScratch_.empty()) canonicalScratch_ = fs::canonical(scratch_, ec);
        fs::path realFolder = fs::canonical(full.parent_path(), ec);
        // Equality is allowed separately because staysInside needs a path strictly below the root,
        // while a top-level entry has the root itself as its folder.
        if (ec || !(realFolder == canonicalScratch_ || staysInside(canonicalScratch_, realFolder)))
            return failure(ArchiveError::UnsafeName, "the entry would leave the target folder", e.name);

        Fd out;
        // O_EXCL makes the second of two entries with the same path fail instead of overwriting
        // the first, and O_NOFOLLOW refuses a link as the last part. The mode is fixed, so
        // permissions stored in the archive are not applied.
        out.fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out.fd < 0) {
            if (errno == EEXIST) return failure(ArchiveError::Damaged, "the entry is given twice", e.name);
            return failure(ArchiveError::WriteFailed, std::string("cannot write: ") + std::strerror(errno), e.name);
        }
        zip_file_t* zf = zip_fopen_index(za_, e.index, 0);
        if (!zf) return failure(ArchiveError::Damaged, std::string("cannot read the entry: ") + zip_strerror(za_), e.name);

        ArchiveResult result;
        std::uint64_t size = 0;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            // Never read more than one byte past the declared size: an entry that inflates past it
            // is refused there, not after it has written all it holds.
            std::size_t want = buffer.size();
            if (e.stated) {
                // With 10 bytes declared and none read, left is 10 and want 11, so an eleventh
                // byte shows up at once. With all 10 read, want is 1 and the read should find the
                // end. Comparing with want - 1 avoids adding one to a left that may be the largest
                // 64-bit value.
                std::uint64_t left = *e.stated - std::min(size, *e.stated);
                if (left < want - 1) want = static_cast<std::size_t>(left) + 1;
            }
            zip_int64_t n = zip_fread(zf, buffer.data(), want);
            if (n < 0) {
                result = failure(ArchiveError::Damaged, std::string("cannot read the entry: ") + zip_file_strerror(zf), e.name);
                break;
            }
            if (n == 0) break;
            // Both counters grow, and all three checks run, before the block is written, so a
            // block that crosses a limit never reaches the disk. total_ carries over from entry to
            // entry.
            size += static_cast<std::uint64_t>(n);
            total_ += static_cast<std::uint64_t>(n);
            if (e.stated && size > *e.stated) {
                result = failure(ArchiveError::Damaged, "the entry unpacks to more than its declared size", e.name);
                break;
            }
            if (size > limits_.maxEntryBytes) {
                result = failure(ArchiveError::EntryTooLarge, "the entry unpacks to more than the limit", e.name);
                break;
            }
            if (total_ > limits_.maxTotalBytes) {
                result = failure(ArchiveError::TotalTooLarge, "the archive unpacks to more than the limit", e.name);
                break;
            }
            if (!writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n))) {
                result = failure(ArchiveError::WriteFailed, std::string("cannot write: ") + std::strerror(errno), e.name);
                break;
            }
        }
        // Closing reports a checksum that does not match what was read.
        int closed = zip_fclose(zf);
        // An earlier failure is kept, since it names the first cause; a bad checksum counts only
        // when reading and writing went well.
        if (result.ok() && closed != 0)
            result = failure(ArchiveError::Damaged, "the entry is damaged: " + zipErrorText(closed), e.name);
        if (result.ok() && ::close(out.fd) != 0)
            result = failure(ArchiveError::WriteFailed, std::string("cannot write: ") + std::strerror(errno), e.name);
        out.fd = -1;
        return result;
    }

    zip_t* za_;
    fs::path scratch_;
    UnpackLimits limits_;
    fs::path canonicalScratch_;
    std::vector<Entry> entries_;
    std::uint64_t total_ = 0;
};

}  // namespace

// Returns the reason for a refusal, or an empty string for an acceptable name. *isFolder means
// something only in the second case: "../" sets it to true and is then refused. isFolder may be
// null.
std::string checkEntryName(const std::string& name, bool* isFolder) {
    if (isFolder) *isFolder = false;
    if (name.empty()) return "empty entry name";
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast lets UTF-8 names through.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return "the entry name holds a control character";
        if (c == '\\') return "the entry name holds a backslash";
    }
    if (name.front() == '/') return "the entry name is absolute";
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') return "the entry name starts with a drive letter";
    std::string_view rest = name;
    // Only one trailing slash is taken off. "a/b/" is a folder with the parts a and b, while "a//"
    // leaves "a/", whose second part is empty and refused. A lone "/" was refused above, so rest
    // still holds a character afterwards.
    if (rest.back() == '/') {
        if (isFolder) *isFolder = true;
        rest.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = rest.find('/', start);
        std::string_view part = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty()) return "the entry name has an empty part";
        if (part == "." || part == "..") return "the entry name has a \".\" or \"..\" part";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

ArchiveResult ZipArchiver::zipFiles(const fs::path& base, const std::vector<std::string>& names, const fs::path& archive,
                                    Compression compression) {
    // Check everything before anything is written, so a refusal leaves the old archive untouched.
    for (const auto& name : names) {
        bool folder = false;
        // The check also guarantees a relative name; base / name would drop base altogether if
        // name were absolute.
        if (std::string why = checkEntryName(name, &folder); !why.empty()) return failure(ArchiveError::UnsafeName, why, name);
        if (folder) return failure(ArchiveError::UnsafeName, "a folder name is not a file", name);
        struct stat st;
        fs::path full = base / name;
        // lstat looks at the link itself, so a symbolic link is refused even when it points to a
        // regular file.
        if (::lstat(full.c_str(), &st) != 0)
            return failure(errno == ENOENT ? ArchiveError::NotFound : ArchiveError::ReadFailed,
                           std::string("cannot read: ") + std::strerror(errno), name);
        if (!S_ISREG(st.st_mode)) return failure(ArchiveError::NotRegularFile, "not a regular file", name);
    }
    if (names.empty()) return writeEmptyArchive(archive);

    int code = 0;
    ZipCloser z;
    // ZIP_TRUNCATE ignores the entries of an existing archive, but the file on disk is not
    // replaced until zip_close succeeds.
    z.za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z.za) return failure(ArchiveError::WriteFailed, "cannot create the archive: " + zipErrorText(code), archive.string());

    for (const auto& name : names) {
        fs::path full = base / name;
        zip_source_t* source = zip_source_file_create(full.c_str(), 0, -1, nullptr);
        if (!source) return failure(ArchiveError::ReadFailed, "cannot read the file", name);
        // On success the archive owns source; on failure it is still ours and must be freed.
        // Without an overwrite flag a repeated name is an error, so a duplicate in names ends here
        // as UnsafeName.
        zip_int64_t index = zip_file_add(z.za, name.c_str(), source, 0);
        if (index < 0) {
            zip_source_free(source);
            return failure(ArchiveError::UnsafeName, std::string("cannot add the file: ") + zip_strerror(z.za), name);
        }
        auto i = static_cast<zip_uint64_t>(index);
        zip_int32_t method = compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        // Every entry is marked as a regular file with mode 0644, whatever permissions the source
        // has; entryFileType reads the type back from the same upper 16 bits.
        if (zip_set_file_compression(z.za, i, method, 0) != 0 ||
            zip_file_set_external_attributes(z.za, i, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFREG | 0644) << 16) != 0)
            return failure(ArchiveError::WriteFailed, std::string("cannot add the file: ") + zip_strerror(z.za), name);
    }
    // The files are read here, and the archive written to a temporary file and renamed.
    if (zip_close(z.za) != 0) {
        // A failed zip_close leaves the handle alive, so its error text can still be read, and
        // ZipCloser then discards it.
        std::string why = zip_strerror(z.za);
        return failure(ArchiveError::WriteFailed, "cannot write the archive: " + why, archive.string());
    }
    z.za = nullptr;
    return {};
}

ArchiveResult ZipArchiver::zipFolder(const fs::path& folder, const fs::path& archive, Compression compression) {
    std::error_code ec;
    // symlink_status makes a link to a folder fail this test too, so the starting folder is held
    // to the same rule as what lies below it.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return failure(ArchiveError::NotFound, "no such folder", folder.string());
    std::vector<std::string> names;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // symlink_status: a link is seen as a link and left out, never followed.
        if (!fs::is_regular_file(it->symlink_status(ec))) continue;
        // For the folder /d, the file /d/x/y.txt becomes "x/y.txt", with forward slashes as the
        // name check requires. Folders are not listed, so empty ones are left out of the archive.
        names.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (ec) return failure(ArchiveError::ReadFailed, "cannot list the folder: " + ec.message(), folder.string());
    // Directory order is unspecified; sorting gives the same entry order for the same set of
    // files.
    std::sort(names.begin(), names.end());
    return zipFiles(folder, names, archive, compression);
}

ArchiveResult ZipArchiver::unpack(const fs::path& archive, const fs::path& target, const UnpackLimits& limits) {
    std::error_code ec;
    fs::path absTarget = fs::absolute(target, ec).lexically_normal();
    // A path such as "out/" or "/" has no last part after normalising and is refused, because the
    // parent and the scratch name are both derived from that part.
    if (ec || !absTarget.has_filename()) return failure(ArchiveError::NotFound, "bad target folder", target.string());
    fs::path parent = absTarget.parent_path();
    if (!fs::is_directory(parent, ec)) return failure(ArchiveError::NotFound, "the target's parent folder is missing", parent.string());
    // A link at the target is seen as a link, not as the folder behind it, and so is refused as
    // existing.
    auto targetStatus = fs::symlink_status(absTarget, ec);
    if (fs::exists(targetStatus) && (!fs::is_directory(targetStatus) || !fs::is_empty(absTarget, ec)))
        return failure(ArchiveError::TargetExists, "the target exists and is not an empty folder", target.string());

    int code = 0;
    ZipCloser z;
    // Consistency checks on: local and central headers must agree, names must be unique.
    z.za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z.za) return failure(openErrorKind(code), "cannot open the archive: " + zipErrorText(code), archive.string());
    zip_int64_t count = zip_get_num_entries(z.za, 0);
    if (count < 0) return failure(ArchiveError::Damaged, "cannot count the archive's entries", archive.string());

    // The scratch folder: same parent (so the final rename stays on one file system), private
    // (mode 0700 until it is complete) and named so that it cannot clash with a real folder.
    std::string pattern = (parent / ("." + absTarget.filename().string() + ".unpack-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return failure(ArchiveError::WriteFailed, std::string("cannot make a scratch folder: ") + std::strerror(errno), parent.string());
    fs::path scratch = buffer.data();

    // From here on failures are collected in result instead of returned, so that each of them
    // reaches the removal of the scratch folder below.
    Unpacker unpacker(z.za, scratch, limits);
    ArchiveResult result = unpacker.check(count);
    if (result.ok()) result = unpacker.extract();
    if (result.ok() && ::chmod(scratch.c_str(), 0755) != 0)
        result = failure(ArchiveError::WriteFailed, std::string("cannot finish the folder: ") + std::strerror(errno), target.string());
    // rename() also replaces an empty folder at the target in one step.
    if (result.ok() && ::rename(scratch.c_str(), absTarget.c_str()) != 0)
        result = failure(errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR ? ArchiveError::TargetExists
                                                                                 : ArchiveError::WriteFailed,
                         std::string("cannot move the unpacked folder into place: ") + std::strerror(errno), target.string());
    // After a successful rename the scratch path no longer exists and must not be touched. An
    // error while removing goes only to ec, so the caller gets the original failure.
    if (!result.ok()) fs::remove_all(scratch, ec);
    return result;
}

}  // namespace engine::services
