/*
 * Works out the three base folders, each on first use, and keeps each in a static slot that the
 * setters overwrite. The documents and temporary folders are also created on the way out.
 * resolve() checks a relative name by its text alone, while isInside() consults the file system
 * and follows links.
 */
#include "engine/core/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {
namespace {

fs::path& resourceSlot() {
    static fs::path p = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            fs::path beside = exe.parent_path() / "resources";
            // The fonts subfolder is the sign of a real resource folder; without it the path fixed
            // at build time is used.
            if (fs::is_directory(beside / "fonts", ec)) return beside;
        }
        return fs::path(LURVANDO_RESOURCE_DIR);
    }();
    return p;
}

fs::path& documentsSlot() {
    static fs::path p = [] {
        // A variable that is set but empty counts as unset, here and for the others below.
        if (const char* d = std::getenv("LURVANDO_DOCUMENTS"); d && *d) return fs::path(d);
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "lurvando";
        const char* home = std::getenv("HOME");
        return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "lurvando";
    }();
    return p;
}

fs::path& temporarySlot() {
    static fs::path p = [] {
        const char* t = std::getenv("TMPDIR");
        return fs::path(t && *t ? t : "/tmp") / ("lurvando-" + std::to_string(getuid()));
    }();
    return p;
}

const fs::path& ensured(fs::path& p) {
    std::error_code ec;
    // Runs on every call, so a folder deleted meanwhile comes back. A failure is swallowed and the
    // path is returned anyway.
    fs::create_directories(p, ec);
    return p;
}

}  // namespace

const fs::path& Paths::resourceDir() { return resourceSlot(); }
const fs::path& Paths::documentsDir() { return ensured(documentsSlot()); }
const fs::path& Paths::temporaryDir() { return ensured(temporarySlot()); }

const fs::path& Paths::dir(BaseDir base) {
    switch (base) {
        case BaseDir::Resource: return resourceDir();
        case BaseDir::Documents: return documentsDir();
        case BaseDir::Temporary: return temporaryDir();
    }
    return resourceDir();
}

fs::path Paths::resolve(const std::string& relative, BaseDir base) {
    if (relative.empty()) return {};
    fs::path rel(relative);
    if (rel.is_absolute()) return {};
    // Whole components are compared: "a..b" passes, while "a/../b" is refused although it would
    // stay inside.
    for (const auto& part : rel)
        if (part == "..") return {};
    return dir(base) / rel;
}

bool Paths::isInside(const fs::path& p, const fs::path& root) {
    std::error_code ec;
    fs::path cp = fs::weakly_canonical(p, ec);
    if (ec) return false;
    fs::path cr = fs::weakly_canonical(root, ec);
    if (ec) return false;
    // Compares component by component, not by characters: /data/app2/x is not inside /data/app,
    // because "app2" differs from "app".
    auto [rootEnd, pIt] = std::mismatch(cr.begin(), cr.end(), cp.begin(), cp.end());
    (void)pIt;
    return rootEnd == cr.end() || (std::next(rootEnd) == cr.end() && rootEnd->empty());
}

void Paths::setResourceDir(fs::path p) { resourceSlot() = std::move(p); }
void Paths::setDocumentsDir(fs::path p) { documentsSlot() = std::move(p); }
void Paths::setTemporaryDir(fs::path p) { temporarySlot() = std::move(p); }

}  // namespace engine
