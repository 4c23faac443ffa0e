/*
 * Packs a project folder into an archive the user saves, and turns a picked archive into a new
 * project folder. Export stores the display name, packs the project's files into a temporary
 * archive and copies that to the chosen place once the save dialog answers. Import unpacks into a
 * scratch folder inside the documents folder, checks the whole tree there, takes a project number
 * and only then renames the folder to its final name. That order keeps an unchecked tree from ever
 * standing under a project name, and a failure on the way removes the scratch folder.
 */
#include "lurvando/frame/storage/projectTransfer.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "lurvando/frame/storage/blockNames.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

const fs::path& docs() { return engine::Paths::documentsDir(); }

// Any project number serves to parse relative names against the tree's rules.
const std::string kProbe = "project_1/";

// Two 32-bit values as eight hex digits each make 16 characters; the 17th byte of the buffer is
// the terminator.
std::string randomTag() {
    std::random_device seed;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", seed(), seed());
    return buf;
}

enum class EntryType { File, Folder, Other };

struct Entry {
    std::string relative;  // "/" between steps
    EntryType type;
};

// Every entry under folder, without following links, parents before children.
Result<std::vector<Entry>> listTree(const fs::path& folder) {
    std::vector<Entry> out;
    // The empty string stands for the folder itself. Folders still to be read wait here, so the
    // depth of the tree costs no recursion.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string rel = pending.back();
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(rel.empty() ? folder : folder / rel, ec), end;
        if (ec) return damagedError("cannot list " + (rel.empty() ? std::string(".") : rel));
        for (; it != end; it.increment(ec)) {
            if (ec) return damagedError("cannot list " + rel);
            std::string name = it->path().filename().string();
            std::string child = rel.empty() ? name : rel + "/" + name;
            struct stat st {};
            // lstat describes a link itself, not its target. A link thus becomes Other, which
            // checkTree refuses, and a linked folder is never entered.
            if (::lstat(it->path().c_str(), &st) != 0) return damagedError("cannot read " + child);
            EntryType t = S_ISREG(st.st_mode) ? EntryType::File : S_ISDIR(st.st_mode) ? EntryType::Folder : EntryType::Other;
            out.push_back({child, t});
            if (t == EntryType::Folder) pending.push_back(child);
        }
    }
    return out;
}

// Reads one record file and turns either failure into a damaged error that names the file. The
// user's reason differs: words 487 when the file is missing, 480 when it cannot be read or its
// parser refuses it.
template <class T, class Parse>
Result<T> readRecordIn(const fs::path& root, const std::string& rel, Parse parse) {
    auto text = readWholeFile(root / rel, root);
    if (!text)
        return withReason(damagedError(rel + ": " + (text.missing() ? std::string("missing") : text.error().message)),
                          wordsWith(text.missing() ? 487 : 480, {{"<file>", rel}}));
    auto r = parse(*text);
    if (!r) return withReason(damagedError(rel + ": " + r.error().message), wordsWith(480, {{"<file>", rel}}));
    return std::move(r).value();
}

// Checks that listed ids are unique and that they are exactly the ids of the folders on disk.
Result<void> sameIds(const std::vector<Id>& listed, const std::set<Id>& folders, const std::string& what) {
    // The set alone would hide a repeated id, so repeats are refused while it is filled. The
    // comparison then works both ways: with folders 1 and 2, a list of 1 fails, and so does a list
    // of 1, 2, 3.
    std::set<Id> seen;
    for (Id id : listed)
        if (!seen.insert(id).second) return damagedError(what + " lists id " + id.text() + " twice");
    if (seen != folders) return damagedError(what + " does not list exactly the folders present");
    return {};
}

// Works from cheap to costly: the project's own records must be present, every name must belong to
// the tree, every record must parse, and last the ids must agree with the folders, the media files
// and the counters. The first failure ends the check and is the one reported.
Result<void> checkTree(const fs::path& root) {
    auto entries = listTree(root);
    if (!entries) return entries.error();

    // A tree without the project's own records is no project, whatever else it holds: that is
    // the reason given, before any name that does not belong.
    for (const char* own : {"counter.txt", "scenes.txt", "options.txt", "variables.txt", "arrays.txt"}) {
        // Compares the whole relative path, so a "variables.txt" inside an object does not stand
        // in for the project's own.
        auto at = std::find_if(entries->begin(), entries->end(), [own](const auto& e) { return e.relative == own; });
        if (at == entries->end())
            return withReason(damagedError(std::string(own) + ": missing"), wordsWith(487, {{"<file>", own}}));
    }

    // Names first: nothing enters that is no part of the tree.
    std::set<Id> sceneFolders;
    std::map<Id, std::set<Id>> objectFolders;  // scene -> objects
    std::set<std::string> files;
    // Media ids are also collected from the files on disk, so a file that no list mentions still
    // counts in the comparison with the counters at the end.
    std::int64_t maxImageFile = 0, maxSoundFile = 0;
    for (const auto& e : *entries) {
        // The path parsers expect a project in front: "scene_1/objects.txt" is tested as
        // "project_1/scene_1/objects.txt".
        std::string probe = kProbe + e.relative;
        if (e.type == EntryType::Other) return withReason(damagedError(e.relative + ": neither a file nor a folder"), wordsWith(483, {{"<file>", e.relative}}));
        if (e.type == EntryType::Folder) {
            auto tree = parseFolderPath(probe);
            if (!tree || tree->level == Level::Project) return withReason(damagedError(e.relative + ": not a folder of a project"), wordsWith(483, {{"<file>", e.relative}}));
            if (tree->level == Level::Scene) sceneFolders.insert(*tree->scene);
            if (tree->level == Level::Object) objectFolders[*tree->scene].insert(*tree->object);
            continue;
        }
        auto tree = parseFilePath(probe);
        if (!tree || tree->level == Level::Root) return withReason(damagedError(e.relative + ": not a file of a project"), wordsWith(483, {{"<file>", e.relative}}));
        files.insert(e.relative);
        if (tree->level == Level::Object) {
            const std::string& leaf = tree->leaf;
            // Cuts the prefix and the four bytes of ".png" or ".mp3": "image_12.png" with prefix 6
            // leaves 12 - 6 - 4 = 2 bytes, "12". The result is dereferenced unchecked by the
            // callers below, so it needs a name that parseFilePath has already accepted.
            auto mediaId = [&](std::size_t prefix) { return Id::parse(leaf.substr(prefix, leaf.size() - prefix - 4)); };
            if (leaf.rfind("image_", 0) == 0) maxImageFile = std::max<std::int64_t>(maxImageFile, mediaId(6)->value());
            if (leaf.rfind("sound_", 0) == 0) maxSoundFile = std::max<std::int64_t>(maxSoundFile, mediaId(6)->value());
        }
    }

    // Then every record file of every level through its reader.
    auto counters = readRecordIn<ProjectCounters>(root, "counter.txt", parseCounters);
    if (!counters) return counters.error();
    auto scenes = readRecordIn<std::vector<NamedId>>(root, "scenes.txt", parseNamedIdList);
    if (!scenes) return scenes.error();
    if (auto o = readRecordIn<ProjectOptions>(root, "options.txt", parseOptions); !o) return o.error();
    for (DataFile f : {DataFile::Variables, DataFile::Arrays}) {
        auto v = readRecordIn<std::vector<VariableEntry>>(root, f == DataFile::Variables ? "variables.txt" : "arrays.txt",
                                                          [f](std::string_view t) { return parseVariables(t, f); });
        if (!v) return v.error();
    }
    std::vector<Id> sceneIds;
    for (const auto& s : *scenes) sceneIds.push_back(s.id);
    // From here on each listed scene has a folder and each scene folder is listed, so walking the
    // list covers all scenes.
    if (auto r = sameIds(sceneIds, sceneFolders, "scenes.txt"); !r) return r;

    // Block names outside the catalogue are accepted (a newer version's blocks: the builder gives
    // them no code); tokens are not, since they become code.
    const ScriptNames names{{}, isFormulaTokenName};
    std::int64_t maxScene = 0, maxObject = 0, maxImage = maxImageFile, maxSound = maxSoundFile;
    // Object ids must be unique in the whole project, not just within their scene; sameIds sees
    // one scene at a time and cannot notice a clash between two.
    std::set<Id> allObjects;
    for (Id scene : sceneIds) {
        maxScene = std::max<std::int64_t>(maxScene, scene.value());
        const std::string sf = "scene_" + scene.text();
        auto objects = readRecordIn<std::vector<ObjectsEntry>>(root, sf + "/objects.txt", parseObjectsList);
        if (!objects) return objects.error();
        auto functions = readRecordIn<std::vector<FunctionEntry>>(root, sf + "/functions.txt", parseFunctions);
        if (!functions) return functions.error();
        std::vector<Id> objectIds;
        for (const auto& o : objectsOnly(*objects)) objectIds.push_back(o.id);
        // For a scene without object folders the lookup creates an empty set, so an empty object
        // list passes.
        if (auto r = sameIds(objectIds, objectFolders[scene], sf + "/objects.txt"); !r) return r;
        for (Id object : objectIds) {
            if (!allObjects.insert(object).second)
                return damagedError("object id " + object.text() + " is used in two scenes");
            maxObject = std::max<std::int64_t>(maxObject, object.value());
            const std::string of = sf + "/object_" + object.text();
            for (const char* list : {"images", "sounds"}) {
                // The first letter tells "images" from "sounds" and selects the file prefix, the
                // extension and the running maximum below.
                bool image = list[0] == 'i';
                auto media = readRecordIn<std::vector<NamedId>>(root, of + "/" + list + ".txt", parseNamedIdList);
                if (!media) return media.error();
                for (const auto& m : *media) {
                    std::string file = of + (image ? "/image_" : "/sound_") + m.id.text() + (image ? ".png" : ".mp3");
                    // Media is checked in one direction only: a listed item needs its file, while
                    // a file that is not listed does not fail the import.
                    if (!files.count(file))
                        return withReason(damagedError(file + ": listed but missing"), wordsWith(487, {{"<file>", file}}));
                    (image ? maxImage : maxSound) = std::max<std::int64_t>(image ? maxImage : maxSound, m.id.value());
                }
            }
            // names is captured by reference, which is enough because the parser runs before
            // readRecordIn returns.
            auto scripts = readRecordIn<std::vector<BlockRecord>>(
                root, of + "/scripts.txt", [&names](std::string_view t) { return parseScripts(t, names); });
            if (!scripts) return scripts.error();
            for (DataFile f : {DataFile::Variables, DataFile::Arrays}) {
                auto v = readRecordIn<std::vector<VariableEntry>>(
                    root, of + (f == DataFile::Variables ? "/variables.txt" : "/arrays.txt"),
                    [f](std::string_view t) { return parseVariables(t, f); });
                if (!v) return v.error();
            }
        }
    }
    // A counter may equal the highest id in use but not lie below it: with object_5 present, a
    // last object of 5 passes and 4 is refused.
    if (maxScene > counters->lastScene || maxObject > counters->lastObject || maxImage > counters->lastImage ||
        maxSound > counters->lastSound)
        return damagedError("counter.txt is below an id the project uses");
    return {};
}

// What a refused unpack tells the user.
std::string unpackReason(const engine::services::ArchiveResult& r) {
    using engine::services::ArchiveError;
    // Only the first two reasons name the entry. The three limits share one text, as do the two
    // failures of the target folder; anything else gets words 482.
    switch (r.error) {
        case ArchiveError::UnsafeName: return wordsWith(483, {{"<file>", r.entry}});
        case ArchiveError::NotRegularFile: return wordsWith(512, {{"<file>", r.entry}});
        case ArchiveError::TooManyEntries:
        case ArchiveError::EntryTooLarge:
        case ArchiveError::TotalTooLarge: return words(484);
        case ArchiveError::WriteFailed:
        case ArchiveError::TargetExists: return words(485);
        default: return words(482);
    }
}

// The first project_<n> above "counter_projects" whose folder does not exist.
Result<Id> freeProjectNumber() {
    auto settings = funsL::readSettings();
    if (!settings) return settings.error();
    // With the counter at 7 and project_8 already on disk, the answer is 9. The number is not
    // reserved here; importArchive stores it. The 64-bit loop variable lets n pass Id::kMax
    // without overflowing.
    for (std::int64_t n = std::int64_t(settings->counterProjects) + 1; n <= Id::kMax; ++n) {
        Id id = *Id::make(n);
        struct stat st {};
        // lstat also finds a link whose target is gone, so such a name counts as taken.
        if (::lstat((docs() / projectFolder(id)).c_str(), &st) != 0) return id;
    }
    return refusedError("no project number left");
}

// The files of a project folder that belong to its tree, sorted, "/" between steps.
Result<std::vector<std::string>> projectFiles(Id project) {
    // Links and files that are no part of the project tree are left out silently, so stray files
    // do not get into an export. Sorting makes the list independent of the order in which the
    // system lists folders.
    auto entries = listTree(docs() / projectFolder(project));
    if (!entries) return ioError(entries.error().message);
    std::vector<std::string> names;
    for (const auto& e : *entries)
        if (e.type == EntryType::File && parseFilePath(projectFolder(project) + "/" + e.relative))
            names.push_back(e.relative);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string safeFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be replaced; the
        // cast keeps UTF-8 text intact. "a/b" becomes "a_b".
        auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) c = '_';
    }
    if (out.empty()) out = "project";
    return out;
}

std::string exportFileName(std::string_view displayName) {
    std::string name = safeFileName(displayName);
    const std::string extension = ".lvd";
    std::size_t keep = name.size();
    if (keep > kMaxFileNameBytes - extension.size()) {
        // The limit counts bytes, extension included. If the cut would fall before the second byte
        // of a two-byte character, keep drops by one and the whole character goes.
        keep = kMaxFileNameBytes - extension.size();
        // Back to the start of a character: never half of a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return name.substr(0, keep) + extension;
}

Result<void> validateProjectTree(const fs::path& folder) { return checkTree(folder); }

namespace funsL {

Result<void> exportProject(Id project, std::string_view displayName, engine::services::Archiver& archiver,
                           engine::services::FileDialogs& dialogs, std::function<void()> listener) {
    auto options = readOptions(project);
    if (!options) return options.error();
    // Stored before the files are packed, so that the archive carries the display name. The
    // project's own options on disk change as well, and stay changed if the user cancels the
    // dialog.
    options->name = std::string(displayName);
    if (auto w = writeOptions(project, *options); !w) return w;

    auto names = projectFiles(project);
    if (!names) return names.error();
    // A name of its own per export, so two exports in flight never share or remove each other's file.
    fs::path archive = engine::Paths::temporaryDir() / ("export-" + randomTag() + ".zip");
    // Packing finishes before the dialog is shown, so a packing error is returned to the caller
    // directly.
    auto packed = archiver.zipFiles(docs() / projectFolder(project), *names, archive,
                                    engine::services::Compression::Deflate);
    if (!packed.ok()) {
        ::unlink(archive.c_str());
        return ioError("cannot pack the project: " + packed.message);
    }
    // The answer may come after this function has returned, so the handler keeps its own copy of
    // the archive path and removes that file whatever the outcome. The ok result below means only
    // that the project was packed and the dialog requested.
    dialogs.saveFile("", exportFileName(displayName),
                     [archive, listener = std::move(listener)](const engine::services::DialogResult& answer) {
                         // Stays false after a cancel, a dialog error or a failed copy; the
                         // listener hears of a successful save only.
                         bool copied = false;
                         if (answer.status == engine::services::DialogStatus::Error) dialogFailed(answer);
                         if (answer.status == engine::services::DialogStatus::Ok && !answer.path.empty()) {
                             fs::path target(answer.path);
                             copied = copyFileAtomically(archive, target, target.parent_path()).ok();
                         }
                         ::unlink(archive.c_str());
                         if (copied && listener) listener();
                     });
    return {};
}

Result<Id> importArchive(const fs::path& archive, engine::services::Archiver& archiver, const ImportOptions& options) {
    // Lies in the documents folder because the final rename works only within one file system.
    fs::path scratch = docs() / (".import-" + randomTag());
    auto unpacked = archiver.unpack(archive, scratch, options.limits);
    // An unpack can fail before it has created the folder, hence the test before the removal. Each
    // error return below must call this first, or the scratch folder stays behind.
    auto discard = [&] {
        struct stat st {};
        if (::lstat(scratch.c_str(), &st) == 0) (void)removeFolder(scratch, docs());
    };
    if (!unpacked.ok()) {
        discard();
        return withReason(damagedError("cannot unpack the archive: " + unpacked.message +
                                       (unpacked.entry.empty() ? "" : " (" + unpacked.entry + ")")),
                          unpackReason(unpacked));
    }
    if (auto valid = validateProjectTree(scratch); !valid) {
        discard();
        return valid.error();
    }
    auto id = freeProjectNumber();
    if (!id) {
        discard();
        return id.error();
    }
    // The number is stored before the folder takes its name, so an imported folder never has a
    // number above the counter. If the rename then fails, the number is merely skipped: after 8
    // was stored, the next search begins at 9.
    if (auto w = writeSetting(kKeyCounterProjects, id->value()); !w) {
        discard();
        return w.error();
    }
    fs::path target = docs() / projectFolder(*id);
    // RENAME_NOREPLACE makes the call fail if the target has appeared since freeProjectNumber
    // looked; a plain rename would replace an empty folder of that name.
    if (::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        discard();
        return ioError("cannot move the imported project into place");
    }
    // The project list is not touched here: the folder and the counter are all that changed.
    return *id;
}

void importProject(engine::services::FileDialogs& dialogs, engine::services::Archiver& archiver,
                   std::function<void(const std::string&)> listener, ImportOptions options) {
    // Held by pointer until the dialog answers, so the archiver must outlive the pick; options is
    // copied into the handler.
    engine::services::Archiver* a = &archiver;
    pickFile(dialogs, "*/*", TransferFile::Archive,
             [a, listener = std::move(listener), options](const PickedFile& picked) {
                 // A cancel ends here without a notice from this handler, and the listener is not
                 // called.
                 if (!picked.ok) {
                     if (picked.origFileName) {  // chosen but not copied
                         engine::log::warning("import refused: the picked file cannot be copied");
                         notify(words(267) + ": " + wordsWith(481, {{"<file>", *picked.origFileName}}));
                     }
                     return;
                 }
                 // Reads the transfer copy, not the file the user picked, so later changes to the
                 // original do not matter.
                 auto id = importArchive(docs() / transferFileName(TransferFile::Archive), *a, options);
                 if (!id) {
                     // The notice says what the user can act on: the first reason found.
                     engine::log::warning("import refused: " + id.error().message);
                     // Some errors carry no reason for the user, such as an object id used in two
                     // scenes; the notice then falls back to words 486, and the log line above has
                     // the detail.
                     notify(words(267) + ": " + (id.error().reason.empty() ? words(486) : id.error().reason));
                     return;
                 }
                 // Gets the folder name, such as "project_8", and only after the folder is in
                 // place.
                 if (listener) listener(projectFolder(*id));
             });
}

}  // namespace funsL
}  // namespace lurvando
