/*
 * Reads, writes and deletes files below a root folder. The public calls that take a root for their
 * target resolve the parent folder to its canonical path, test that against the root, and only
 * then append the last name, so links in the parent path cannot lead outside. Copies and osWrite
 * end in writeFileAtomically, and osRead ends in readWholeFile. Deleting works on open folder
 * descriptors, with removeTreeAt and removeEntriesOf calling each other down the tree. Three
 * process-wide variables, set through the testing functions, can make writes fail.
 */
#include "lurvando/frame/storage/fileOps.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace lurvando {
namespace {

// These are shared by the whole process and have no lock, so set them while no other thread
// writes. The byte limit counts afresh for each writeAll call.
std::optional<std::size_t> gWriteFault;
bool gWriteCrash = false;
std::optional<std::string> gWriteFaultName;

// Reads errno, so call it straight after the failing call, before a close or unlink can overwrite
// the value.
std::string errnoText(const char* what, const fs::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it on every return path. Copying is forbidden because two owners
// would close the same number twice, and by then it may belong to another file. After release()
// the destructor does nothing.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// A path ending in a slash has an empty filename, and ".." would step out of the folder after that
// folder was checked.
bool plainName(const fs::path& name) {
    return !name.empty() && name != "." && name != "..";
}

// The canonical form of an existing folder, or nothing.
std::optional<fs::path> canonicalFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which here means the current folder. canonical()
    // also fails for a folder that does not exist.
    std::error_code ec;
    fs::path c = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec || !fs::is_directory(c, ec)) return std::nullopt;
    return c;
}

// Leaves fd open for the caller to close. The checks use fstat on the descriptor, so they concern
// the file actually being read even if its name is replaced meanwhile.
Result<std::string> readAllFrom(int fd, const fs::path& file, std::size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ioError(errnoText("cannot stat", file));
    if (!S_ISREG(st.st_mode)) return refusedError("not a regular file: " + file.string());
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return damagedError("file too large: " + file.string());
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioError(errnoText("cannot read", file));
        }
        if (n == 0) break;
        // The file may have grown since fstat, so the limit is tested again before each append. A
        // file of exactly maxBytes passes.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) return damagedError("file too large: " + file.string());
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Returns false with errno set, which the caller turns into its message. A fault limit of 10 stops
// a 25-byte write after 10 bytes, while a 10-byte write still succeeds because the limit must be
// smaller than the size.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t limit = bytes.size();
    bool fault = false;
    if (gWriteFault && *gWriteFault < limit) {
        limit = *gWriteFault;
        fault = true;
    }
    std::size_t done = 0;
    while (done < limit) {
        ssize_t n = ::write(fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take fewer bytes than asked, so the next round continues from where this one
        // stopped.
        done += static_cast<std::size_t>(n);
    }
    if (fault) {
        if (gWriteCrash) std::_Exit(9);  // as a kill in the middle of the write
        errno = ENOSPC;
        return false;
    }
    return true;
}

// The names of scratch files and folders that the writers, the import and the unpacking make
// and remove again when they finish: ".<name>.tmp-XXXXXX", ".import-<tag>", ".<name>.unpack-XXXXXX".
bool endsWithTag(const std::string& name, const char* marker) {
    std::size_t m = std::strlen(marker);
    // The length test comes first because the unsigned subtraction below would wrap on a short
    // name. For ".a.tmp-Ab12Cd", 13 characters with a 5-character marker, the marker is looked for
    // at 13 - 6 - 5 = 2.
    if (name.size() < 1 + m + 6 || name[0] != '.') return false;
    std::size_t at = name.size() - 6 - m;
    if (name.compare(at, m, marker) != 0) return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool isScratchName(const std::string& name, bool atRoot) {
    if (endsWithTag(name, ".tmp-")) return true;
    if (!atRoot) return false;
    // ".import-" is 8 characters long, so at least one tag character must follow. Below the root
    // such a name is not scratch and is kept.
    if (name.rfind(".import-", 0) == 0 && name.size() > 8) return true;
    return endsWithTag(name, ".unpack-");
}

// Checks that file's folder exists and lies inside root; gives the canonical target path.
Result<fs::path> checkedTarget(const fs::path& file, const fs::path& root) {
    fs::path name = file.filename();
    if (!plainName(name)) return refusedError("not a file path: " + file.string());
    auto folder = canonicalFolder(file.parent_path());
    if (!folder) return ioError("folder does not exist: " + file.parent_path().string());
    if (!engine::Paths::isInside(*folder, root)) return refusedError("outside the documents folder: " + file.string());
    // The last name stays unresolved: if it is a link, the later rename replaces the link and not
    // the file it points to.
    return *folder / name;
}

void removeTreeAt(int dirFd, const char* name);

void removeEntriesOf(int fd) {
    // closedir closes the descriptor given to fdopendir, so the stream gets a duplicate and fd
    // stays usable for the deletes below.
    int listFd = ::dup(fd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // Collect first: deleting while reading a directory stream may skip entries.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const auto& n : names) {
        struct stat st {};
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // unreadable: pass over
        if (S_ISDIR(st.st_mode))
            removeTreeAt(fd, n.c_str());
        else
            ::unlinkat(fd, n.c_str(), 0);
    }
}

void removeTreeAt(int dirFd, const char* name) {
    // O_NOFOLLOW: a link swapped in for a folder is unlinked below, never entered.
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link opened with these flags gives ENOTDIR or ELOOP depending on the system, and a
        // plain file gives ENOTDIR. After any other error, such as a missing permission, the entry
        // stays.
        if (errno == ENOTDIR || errno == ELOOP) ::unlinkat(dirFd, name, 0);
        return;
    }
    Fd guard(fd);
    // The folder must be emptied first, since AT_REMOVEDIR fails on one that still has entries.
    // Each level of nesting keeps a descriptor open until its subtree is done.
    removeEntriesOf(fd);
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

}  // namespace

Result<std::string> readWholeFile(const fs::path& file, const fs::path& root, std::size_t maxBytes) {
    fs::path name = file.filename();
    if (!plainName(name)) return refusedError("not a file path: " + file.string());
    auto folder = canonicalFolder(file.parent_path());
    if (!folder) return missingError("no such file: " + file.string());
    if (!engine::Paths::isInside(*folder, root)) return refusedError("outside the documents folder: " + file.string());
    fs::path target = *folder / name;
    int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return missingError("no such file: " + file.string());
        if (errno == ELOOP) return refusedError("symbolic link: " + file.string());
        return ioError(errnoText("cannot open", file));
    }
    Fd guard(fd);
    return readAllFrom(fd, file, maxBytes);
}

Result<void> writeFileAtomically(const fs::path& file, std::string_view bytes, const fs::path& root) {
    auto target = checkedTarget(file, root);
    if (!target) return target.error();
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(*target, ec))) return refusedError("target is a folder: " + file.string());

    fs::path folder = target->parent_path();
    // The temporary file must lie in the target's own folder, because rename cannot cross file
    // systems. Its name has the form isScratchName recognises, so removeScratchFiles can clear it
    // after a crash.
    std::string tmpl = (folder / ("." + target->filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) return ioError(errnoText("cannot create a temporary file in", folder));
    fs::path tmp(tmpName.data());
    Fd guard(fd);

    // The error is built before close and unlink, which may change errno. release() keeps the
    // guard from closing the descriptor a second time.
    auto fail = [&](const char* what) -> Result<void> {
        Error e = ioError(errnoText(what, file));
        ::close(guard.release());
        ::unlink(tmp.c_str());
        return e;
    };
    if (!writeAll(fd, bytes)) return fail("cannot write");
    if (gWriteFaultName && target->filename() == *gWriteFaultName) {
        if (gWriteCrash) std::_Exit(9);  // as a kill before the rename
        errno = ENOSPC;
        return fail("cannot write");
    }
    // mkostemp creates the file readable by its owner alone; fchmod sets the final mode regardless
    // of the umask.
    if (::fchmod(fd, 0644) != 0) return fail("cannot set the mode of");
    // Without this flush before the rename, a power loss could leave the new name pointing at
    // incomplete content.
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(guard.release()) != 0) {
        Error e = ioError(errnoText("cannot close", file));
        ::unlink(tmp.c_str());
        return e;
    }
    if (::rename(tmp.c_str(), target->c_str()) != 0) {
        Error e = ioError(errnoText("cannot replace", file));
        ::unlink(tmp.c_str());
        return e;
    }
    // Make the rename itself durable.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new content is in place under its name, so a failure to open or flush the folder
    // is not reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Result<void> copyFileAtomically(const fs::path& source, const fs::path& target, const fs::path& root) {
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return missingError("no such file: " + source.string());
        return ioError(errnoText("cannot open", source));
    }
    Fd guard(fd);
    // Holds the whole source in memory, at most 1 GiB (1 << 30 bytes). A link given as the source
    // is followed, unlike in readWholeFile.
    auto bytes = readAllFrom(fd, source, std::size_t(1) << 30);
    if (!bytes) return bytes.error();
    return writeFileAtomically(target, *bytes, root);
}

Result<void> removeFolder(const fs::path& folder, const fs::path& root) {
    // A relative folder is taken from root, not from the current folder. The normalising below is
    // purely textual: "a/b/../c" becomes "a/c" before any link is looked at.
    fs::path abs = folder.is_absolute() ? folder : root / folder;
    abs = abs.lexically_normal();
    if (!abs.has_filename()) abs = abs.parent_path();  // "a/b/" -> "a/b"
    fs::path name = abs.filename();
    if (!plainName(name)) return refusedError("not a folder path: " + folder.string());
    auto parent = canonicalFolder(abs.parent_path());
    if (!parent) return ioError("not a listable folder: " + folder.string());
    if (!engine::Paths::isInside(*parent, root)) return refusedError("outside the documents folder: " + folder.string());
    std::error_code ec;
    fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    if (ec || *parent / name == canonicalRoot) return refusedError("refusing to delete the documents folder itself");

    int parentFd = ::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return ioError(errnoText("cannot open", *parent));
    Fd guard(parentFd);
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ioError("not a listable folder: " + folder.string());
    if (S_ISLNK(st.st_mode)) {
        ::unlinkat(parentFd, name.c_str(), 0);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) return ioError("not a listable folder: " + folder.string());
    removeTreeAt(parentFd, name.c_str());
    return {};
}

Result<void> osWrite(std::optional<std::string_view> content, std::string_view path, engine::BaseDir base) {
    // No content leaves the file alone, but an empty string is content and makes the file empty.
    if (!content) return {};
    fs::path target = engine::Paths::resolve(std::string(path), base);
    if (target.empty()) return refusedError("not a path inside its base folder: " + std::string(path));
    return writeFileAtomically(target, *content, engine::Paths::dir(base));
}

Result<std::string> osRead(std::string_view path, engine::BaseDir base) {
    fs::path target = engine::Paths::resolve(std::string(path), base);
    if (target.empty()) return refusedError("not a path inside its base folder: " + std::string(path));
    return readWholeFile(target, engine::Paths::dir(base), std::size_t(1) << 30);
}

std::size_t removeScratchFiles(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    // Symbolic links to folders are not followed: a link is a name like any other, and one that
    // has a scratch name is unlinked itself.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::string name = e.path().filename().string();
        // Depth 0 means an entry directly in root. A match is not entered, since the whole folder
        // is deleted later, and deleting waits until the walk has ended so that it does not
        // disturb the iterator.
        if (isScratchName(name, it.depth() == 0)) {
            found.push_back(e.path());
            it.disable_recursion_pending();
        }
    }
    std::size_t removed = 0;
    for (const fs::path& p : found) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        bool ok = S_ISDIR(st.st_mode) ? removeFolder(p, root).ok() : ::unlink(p.c_str()) == 0;
        if (ok) ++removed;
    }
    return removed;
}

namespace testing {
void setWriteFaultAfter(std::optional<std::size_t> bytes) { gWriteFault = bytes; }
void setWriteCrash(bool crash) { gWriteCrash = crash; }
void setWriteFaultOn(std::optional<std::string> fileName) { gWriteFaultName = std::move(fileName); }
}  // namespace testing

}  // namespace lurvando
