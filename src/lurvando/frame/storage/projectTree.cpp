/*
 * Creates, copies and deletes the folders of projects, scenes and objects together with their
 * records. Each create or copy function refuses an existing target and then builds inside
 * orRemove, which deletes the new folder if a step fails. Copying runs from the top down: a
 * project copies its scenes through copyScene, a scene its objects through copyObject, and an
 * object its records and media. Ids for copied objects and media come from the destination
 * project's counter.txt, so that record has to be in place before the first scene is copied.
 */
#include "lurvando/frame/storage/projectTree.h"

#include <random>
#include <sys/stat.h>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando::funsL {
namespace {

// Media files may be far larger than record texts.
constexpr std::size_t kMaxMediaBytes = std::size_t(1) << 30;

const fs::path& docs() { return engine::Paths::documentsDir(); }

bool entryExists(const std::string& relative) {
    struct stat st {};
    // lstat also finds a dangling link, so such a name counts as taken.
    return ::lstat((docs() / relative).c_str(), &st) == 0;
}

Result<void> firstError(std::initializer_list<Result<void>> results) {
    // The braced list is evaluated in full, left to right, before this loop starts. All the writes
    // in it are therefore attempted even after one fails, and just the first error is returned; a
    // step that must not follow a failure needs its own check.
    for (const auto& r : results)
        if (!r) return r;
    return {};
}

// Copies one stored file inside the documents folder byte for byte. The source is read through
// readWholeFile, so a symbolic link or a file outside the documents folder is never copied in.
Result<void> copyStoredFile(const std::string& source, const std::string& target) {
    // The whole file is held in memory while it is copied, up to kMaxMediaBytes.
    auto bytes = readWholeFile(docs() / source, docs(), kMaxMediaBytes);
    if (!bytes) return bytes.error();
    return writeFileAtomically(docs() / target, *bytes, docs());
}

// Copies a record text unchanged; a record missing in the source becomes "[]" in the copy, so
// every reader of the copy finds each file it expects.
Result<void> copyRecordText(const std::string& source, const std::string& target) {
    auto text = getSave(source);
    if (!text) {
        // Only a missing record may turn into "[]"; any other read error stops the copy, or
        // existing data would silently become an empty record.
        if (!text.missing()) return text.error();
        return writeSave(target, "[]");
    }
    return writeSave(target, *text);
}

// Makes a new folder, refusing one that is there already, so an operation never writes into (and
// on failure never removes) a folder it did not make.
Result<void> makeNewFolder(const std::string& folder) {
    if (entryExists(folder)) return refusedError("the folder exists already: " + folder);
    return makeFolder(folder);
}

// Runs make; when it fails, removes the folder it was making. Callers check first that the folder
// does not exist, so only a folder this operation made is ever removed.
template <class Make>
Result<void> orRemove(const std::string& folder, Make make) {
    Result<void> r = make();
    // The folder may not exist yet if make failed early. The result of the removal is dropped so
    // that the caller sees the original error. In nested copies the scene folder is removed first,
    // then the project folder around it.
    if (!r && entryExists(folder)) (void)removeFolder(docs() / folder, docs());
    return r;
}

Result<void> writeEmptyObjectLists(const ObjectRef& o) {
    // The image list is not among these, because the callers write it themselves: createScene an
    // empty one, createObject one with the picked image.
    const std::vector<VariableEntry> none;
    return firstError({
        writeVariables(o, DataFile::Arrays, none),
        writeVariables(o, DataFile::Variables, none),
        writeSounds(o, {}),
        writeScripts(o, {}),
    });
}

Result<void> copyProjectInto(Id source, Id destination) {
    const std::string from = projectFolder(source), to = projectFolder(destination);
    if (auto r = makeNewFolder(to); !r) return r;
    // An icon is optional, so a source without one still copies.
    if (fileExists(from + "/icon.png"))
        if (auto r = copyStoredFile(from + "/icon.png", to + "/icon.png"); !r) return r;
    auto counters = readCounters(source);
    if (!counters) return counters.error();
    auto scenes = readScenes(source);
    if (!scenes) return scenes.error();
    const std::vector<VariableEntry> none;
    // Scenes keep their ids, so lastScene is carried over; objects, images and sounds are numbered
    // afresh, so their counters start at 0. This must be written before the loop below, where each
    // object copied takes its id from these counters.
    if (auto r = firstError({
            writeCounters(destination, ProjectCounters{counters->lastScene, 0, 0, 0}),
            writeVariables(destination, DataFile::Variables, none),
            writeVariables(destination, DataFile::Arrays, none),
            copyRecordText(recordPath(source, Record::Scenes), recordPath(destination, Record::Scenes)),
            copyRecordText(recordPath(source, Record::Options), recordPath(destination, Record::Options)),
        });
        !r)
        return r;
    for (const auto& scene : *scenes)
        if (auto r = copyScene({source, scene.id}, {destination, scene.id}); !r) return r;
    return {};
}

Result<void> copySceneInto(const SceneRef& source, const SceneRef& destination) {
    const std::string from = sceneFolder(source), to = sceneFolder(destination);
    if (auto r = makeNewFolder(to); !r) return r;
    if (auto r = copyRecordText(recordPath(source, Record::Functions), recordPath(destination, Record::Functions)); !r)
        return r;
    if (fileExists(from + "/icon.png"))
        if (auto r = copyStoredFile(from + "/icon.png", to + "/icon.png"); !r) return r;
    auto objects = readObjects(source);
    if (!objects) return objects.error();
    // Changing the ids in a copy of the list keeps names, order and group headers as they were.
    std::vector<ObjectsEntry> copied = *objects;
    for (auto& entry : copied) {
        auto* object = std::get_if<NamedId>(&entry);
        if (!object) continue;  // a group header stays as it is, in its place
        // The id is taken from the destination's counter before copyObject runs, because
        // copyObjectInto reads that counter record and writes it back with its media ids.
        auto id = takeId(destination.project, Counter::Object);
        if (!id) return id.error();
        ObjectRef src{source.project, source.scene, object->id};
        ObjectRef dst{destination.project, destination.scene, *id};
        if (auto r = copyObject(src, dst); !r) return r;
        object->id = *id;
    }
    // The list is written last, when each object it names has its folder complete.
    return writeObjects(destination, copied);
}

// Copies each listed media file under a new id taken from counters; gives the changed list.
Result<std::vector<NamedId>> copyMedia(const ObjectRef& source, const ObjectRef& destination,
                                       const std::vector<NamedId>& list, ProjectCounters& counters, Counter which) {
    std::vector<NamedId> out = list;
    for (auto& entry : out) {
        // This advances the counters in memory only; the caller passes the same record for images
        // and sounds and saves it once.
        auto id = takeNextId(counters, which);
        if (!id) return refusedError("no id left in " + projectFolder(destination.project) + "/counter.txt");
        bool image = which == Counter::Image;
        std::string from = image ? imageFile(source, entry.id) : soundFile(source, entry.id);
        std::string to = image ? imageFile(destination, *id) : soundFile(destination, *id);
        auto r = copyStoredFile(from, to);
        // A listed file that is missing in the source does not stop the copy; its entry still gets
        // a new id. Other read or write errors do stop it.
        if (!r && !r.missing()) return r.error();
        entry.id = *id;
    }
    return out;
}

Result<void> copyObjectInto(const ObjectRef& source, const ObjectRef& destination) {
    if (auto r = makeNewFolder(objectFolder(destination)); !r) return r;
    for (Record rec : {Record::Variables, Record::Arrays, Record::Scripts})
        if (auto r = copyRecordText(recordPath(source, rec), recordPath(destination, rec)); !r) return r;
    // These counters are read once, advanced by both copyMedia calls and written back at the end.
    // Nothing in between may take an id from the same project through counter.txt, or the final
    // write would undo it.
    auto counters = readCounters(destination.project);
    if (!counters) return counters.error();
    auto images = readImages(source);
    if (!images) return images.error();
    auto sounds = readSounds(source);
    if (!sounds) return sounds.error();
    auto newImages = copyMedia(source, destination, *images, *counters, Counter::Image);
    if (!newImages) return newImages.error();
    auto newSounds = copyMedia(source, destination, *sounds, *counters, Counter::Sound);
    if (!newSounds) return newSounds.error();
    // Until this point the new media ids exist only in memory and in the new folder, so an earlier
    // failure leaves counter.txt as it was.
    return firstError({
        writeImages(destination, *newImages),
        writeSounds(destination, *newSounds),
        writeCounters(destination.project, *counters),
    });
}

}  // namespace

Result<void> createProject(Id project) {
    const std::string folder = projectFolder(project);
    // This check has to stay outside orRemove: inside, the refusal from makeNewFolder would count
    // as a failed build and the existing project would be removed.
    if (entryExists(folder)) return refusedError("the folder exists already: " + folder);
    return orRemove(folder, [&]() -> Result<void> {
        Id one = *Id::make(1);
        SceneRef scene{project, one};
        ObjectRef background{project, one, one};
        // Parents come before children, as the list is evaluated in order.
        if (auto r = firstError({makeNewFolder(folder), makeFolder(sceneFolder(scene)),
                                 makeFolder(objectFolder(background))});
            !r)
            return r;
        const std::vector<VariableEntry> none;
        // Scene 1 and object 1 are assigned directly and not through takeId, so the counters are
        // written to match: last scene 1, last object 1, no image or sound yet.
        if (auto r = firstError({
                writeCounters(project, ProjectCounters{1, 1, 0, 0}),
                writeScenes(project, {NamedId{words(28), one}}),
                writeObjects(scene, {NamedId{words(30), one}}),
                writeScripts(background, {}),
                writeSounds(background, {}),
                writeImages(background, {}),
                writeSave(recordPath(project, Record::Options), "[]"),
            });
            !r)
            return r;
        std::random_device seed;
        // Both bounds are included, so the icon is one of icon_1 to icon_6; if that file is
        // absent, sprite_1.png takes its place.
        int r = std::uniform_int_distribution<int>(1, 6)(seed);
        const fs::path sprites = engine::Paths::resourceDir() / "sprites";
        fs::path icon = sprites / ("icon_" + std::to_string(r) + ".png");
        std::error_code ec;
        if (!fs::is_regular_file(icon, ec)) icon = sprites / "sprite_1.png";
        // The icon comes from the resource folder, which copyStoredFile cannot read from, since it
        // accepts sources in the documents folder only. A failed copy fails the whole creation.
        if (auto c = copyFileAtomically(icon, docs() / (folder + "/icon.png"), docs()); !c) return c;
        return firstError({
            writeFunctions(scene, {}),
            writeVariables(background, DataFile::Variables, none),
            writeVariables(background, DataFile::Arrays, none),
            writeVariables(project, DataFile::Variables, none),
            writeVariables(project, DataFile::Arrays, none),
        });
    });
}

Result<void> copyProject(Id source, Id destination) {
    if (source == destination) return refusedError("a project cannot be copied onto itself");
    if (entryExists(projectFolder(destination)))
        return refusedError("the folder exists already: " + projectFolder(destination));
    // The new project's number is chosen by the caller; the project index is not updated here.
    return orRemove(projectFolder(destination), [&] { return copyProjectInto(source, destination); });
}

Result<void> createScene(const SceneRef& scene) {
    const std::string folder = sceneFolder(scene);
    if (entryExists(folder)) return refusedError("the folder exists already: " + folder);
    // Taken after the folder check, so a refused call uses no id. If building fails later, the id
    // stays used and leaves a gap in the numbering.
    auto id = takeId(scene.project, Counter::Object);
    if (!id) return id.error();
    return orRemove(folder, [&]() -> Result<void> {
        ObjectRef background{scene.project, scene.scene, *id};
        if (auto r = firstError({makeNewFolder(folder), makeFolder(objectFolder(background))}); !r) return r;
        // The scene's own records are completed here, but scenes.txt is not changed, so listing
        // the scene is left to the caller.
        return firstError({
            writeObjects(scene, {NamedId{words(30), *id}}),
            writeFunctions(scene, {}),
            writeEmptyObjectLists(background),
            writeImages(background, {}),
        });
    });
}

Result<void> copyScene(const SceneRef& source, const SceneRef& destination) {
    if (source == destination) return refusedError("a scene cannot be copied onto itself");
    if (entryExists(sceneFolder(destination)))
        return refusedError("the folder exists already: " + sceneFolder(destination));
    return orRemove(sceneFolder(destination), [&] { return copySceneInto(source, destination); });
}

Result<void> createObject(const ObjectRef& object, std::string_view imageName) {
    const std::string folder = objectFolder(object);
    if (entryExists(folder)) return refusedError("the folder exists already: " + folder);
    // The picked image is read before an id is taken or a folder made, so an unreadable pick
    // changes nothing.
    auto transfer = readWholeFile(docs() / transferFileName(TransferFile::Image), docs(), kMaxMediaBytes);
    if (!transfer) return ioError("cannot read the picked image: " + transfer.error().message);
    auto id = takeId(object.project, Counter::Image);
    if (!id) return id.error();
    std::string name = (g.isWin || g.isSim) ? fileNamePart(imageName) : std::string(imageName);
    return orRemove(folder, [&]() -> Result<void> {
        if (auto r = makeNewFolder(folder); !r) return r;
        // The image is stored before the list that names it, and a failure here returns before
        // that list is written.
        if (auto r = writeFileAtomically(docs() / imageFile(object, *id), *transfer, docs()); !r) return r;
        return firstError({writeImages(object, {NamedId{name, *id}}), writeEmptyObjectLists(object)});
    });
}

Result<void> copyObject(const ObjectRef& source, const ObjectRef& destination) {
    if (source == destination) return refusedError("an object cannot be copied onto itself");
    if (entryExists(objectFolder(destination)))
        return refusedError("the folder exists already: " + objectFolder(destination));
    // The destination id must already have been taken by the caller, who also lists the new
    // object, as copySceneInto does.
    return orRemove(objectFolder(destination), [&] { return copyObjectInto(source, destination); });
}

// These overloads remove just the folder. The lists that name the item are left to the caller, and
// the counters are not lowered.
Result<void> deleteFolder(Id project) { return removeFolder(docs() / projectFolder(project), docs()); }
Result<void> deleteFolder(const SceneRef& scene) { return removeFolder(docs() / sceneFolder(scene), docs()); }
Result<void> deleteFolder(const ObjectRef& object) { return removeFolder(docs() / objectFolder(object), docs()); }

}  // namespace lurvando::funsL
