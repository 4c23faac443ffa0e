#pragma once
// The three folders the engine reads and writes: resources (read-only, shipped with the app),
// documents (the user's data) and temporary (downloads and scratch files).
//
// documents: $LURVANDO_DOCUMENTS when set, else $XDG_DATA_HOME/lurvando, else ~/.local/share/lurvando.
// temporary: a per-user folder under $TMPDIR (or /tmp).
// Folders are created on first use. Values can be replaced (tests point them at scratch folders).

#include <filesystem>
#include <string>

namespace engine {

enum class BaseDir { Resource, Documents, Temporary };

class Paths {
public:
    static const std::filesystem::path& resourceDir();
    static const std::filesystem::path& documentsDir();
    static const std::filesystem::path& temporaryDir();
    static const std::filesystem::path& dir(BaseDir base);

    // base / relative. Refuses (returns empty) a relative path that is absolute or climbs out with
    // "..", so a stored name can never address a file outside its base folder.
    static std::filesystem::path resolve(const std::string& relative, BaseDir base);

    // True when p, once made canonical (as far as it exists), lies inside root (or is root).
    static bool isInside(const std::filesystem::path& p, const std::filesystem::path& root);

    static void setResourceDir(std::filesystem::path p);
    static void setDocumentsDir(std::filesystem::path p);
    static void setTemporaryDir(std::filesystem::path p);
};

}  // namespace engine
