/*
 * Carries a picked media file into an object in two steps that share nothing but the transfer file
 * in the documents folder. pickFile copies the user's choice over that file when the dialog
 * answers, and addImageToObject or addSoundToObject later copies it to its name inside the object.
 * An add therefore has to follow a pick that reported ok, and come before another pick of the same
 * kind replaces the bytes. The overloads that take a path first turn it into an object and an id.
 */
#include "lurvando/frame/storage/mediaImport.h"

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

constexpr std::size_t kMaxPickedBytes = std::size_t(1) << 30;

const fs::path& docs() { return engine::Paths::documentsDir(); }

// The object and id a destination path names, when it is a media file of the given prefix.
std::optional<std::pair<ObjectRef, Id>> parseMediaPath(std::string_view path, std::string_view prefix,
                                                       std::string_view ext) {
    auto tree = parseFilePath(path);
    if (!tree || tree->level != Level::Object) return std::nullopt;
    std::string_view leaf = tree->leaf;
    // The leaf must be longer than prefix and extension together. This refuses a name without an
    // id ("image_.png" has 10 bytes, exactly 6 + 4) and keeps the subtraction below from wrapping.
    if (leaf.size() <= prefix.size() + ext.size() || leaf.substr(0, prefix.size()) != prefix ||
        leaf.substr(leaf.size() - ext.size()) != ext)
        return std::nullopt;
    // For "image_5.png", 11 - 6 - 4 leaves one byte, "5".
    auto id = Id::parse(leaf.substr(prefix.size(), leaf.size() - prefix.size() - ext.size()));
    if (!id) return std::nullopt;
    return std::make_pair(ObjectRef{*tree->project, *tree->scene, *tree->object}, *id);
}

// The whole file passes through memory, hence the cap of 2^30 bytes. A read error goes back
// unchanged, so callers can still tell a missing transfer file from other failures.
Result<void> copyTransfer(TransferFile file, const std::string& target) {
    auto bytes = readWholeFile(docs() / transferFileName(file), docs(), kMaxPickedBytes);
    if (!bytes) return bytes.error();
    return writeFileAtomically(docs() / target, *bytes, docs());
}

}  // namespace

const char* transferFileName(TransferFile file) {
    switch (file) {
        case TransferFile::Image: return "importfile.png";
        case TransferFile::Sound: return "fileimport.mp3";
        case TransferFile::Archive: return "importfile.zip";
    }
    return "";
}

// The comparison is exact: "image/png" matches nothing here and gets no filter.
std::vector<std::string> filtersForType(std::string_view type) {
    if (type == "image/*") return {"*.png", "*.jpg", "*.jpeg", "*.gif"};
    if (type == "audio/*") return {"*.wav", "*.mp3", "*.ogg"};
    if (type == "zdeck/*") return {"*.zdeck", "*.zip"};
    if (type == "text/x-lua") return {"*.lua", "*.txt"};
    if (type == "video/*") return {"*.mov", "*.mp4", "*.m4v", "*.3gp"};
    return {};
}

void dialogFailed(const engine::services::DialogResult& answer) {
    engine::log::warning("file dialog failed: " + answer.message);
    funsL::notify(words(479));
}

void pickFile(engine::services::FileDialogs& dialogs, std::string_view typePattern, TransferFile destination,
              PickCallback callback) {
    // The answer arrives after pickFile has returned, so the lambda owns the callback and a copy
    // of destination instead of referring to the parameters.
    dialogs.openFile("", filtersForType(typePattern),
                     [destination, callback = std::move(callback)](const engine::services::DialogResult& answer) {
                         // Starts as an error without a path, which is what a cancel reports.
                         PickedFile picked;
                         if (answer.status == engine::services::DialogStatus::Error) dialogFailed(answer);
                         if (answer.status == engine::services::DialogStatus::Ok && !answer.path.empty()) {
                             // Set before the copy, so that a failed copy still tells which file
                             // was chosen; notifyIfNotCopied depends on it.
                             picked.origFileName = answer.path;
                             // The picked file may lie anywhere; only the transfer file is written.
                             picked.ok = copyFileAtomically(answer.path, docs() / transferFileName(destination),
                                                            docs())
                                             .ok();
                         }
                         if (callback) callback(picked);
                     });
}

void notifyIfNotCopied(const PickedFile& picked) {
    if (!picked.ok && picked.origFileName) funsL::notifyNotStored(ioError("picked file not copied: " + *picked.origFileName));
}

// For "/a/b.png/" the trailing separator is skipped (end = 8), the last one before it is at 2, and
// the five bytes from 3 give "b.png".
std::string fileNamePart(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) return std::string(path);
    std::size_t start = path.find_last_of("/\\", end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    return std::string(path.substr(start, end - start));
}

// A dot in a folder name counts too when a whole path is passed: "a.b/c" gives "a". ".png" gives
// an empty name.
std::string defaultDisplayName(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

namespace funsL {

void importImage(engine::services::FileDialogs& dialogs, PickCallback callback) {
    pickFile(dialogs, "image/*", TransferFile::Image, std::move(callback));
}

void importSound(engine::services::FileDialogs& dialogs, const Deferrer& defer, PickCallback callback) {
    engine::services::FileDialogs* d = &dialogs;
    // The dialogs service is held by pointer and must outlive the delay. The lambda is mutable so
    // that it can move the callback on, which makes it good for one run.
    defer(20, [d, callback = std::move(callback)]() mutable {
        pickFile(*d, "audio/*", TransferFile::Sound, std::move(callback));
    });
}

Result<void> addImageToObject(const ObjectRef& object, Id image) {
    // The transfer file goes only after the copy succeeded, so a failed add can be repeated with
    // the same pick.
    if (auto r = copyTransfer(TransferFile::Image, imageFile(object, image)); !r) return r;
    ::unlink((docs() / transferFileName(TransferFile::Image)).c_str());
    return {};
}

Result<void> addSoundToObject(const ObjectRef& object, Id sound) {
    return copyTransfer(TransferFile::Sound, soundFile(object, sound));
}

Result<void> addImageToObject(std::string_view path) {
    auto target = parseMediaPath(path, "image_", ".png");
    if (!target) return refusedError("not an image file of an object: " + std::string(path));
    return addImageToObject(target->first, target->second);
}

Result<void> addSoundToObject(std::string_view path) {
    auto target = parseMediaPath(path, "sound_", ".mp3");
    if (!target) return refusedError("not a sound file of an object: " + std::string(path));
    return addSoundToObject(target->first, target->second);
}

}  // namespace funsL
}  // namespace lurvando
