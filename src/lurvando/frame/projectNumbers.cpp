/*
 * Turns stored counters into ids by stepping forward until nothing on disk occupies the path an id
 * would use. Project and media ids are searched for in memory and written back once, while scene
 * and object ids come from funsL::takeId, called again for each occupied candidate. No folder or
 * file is created here, so the caller has to make it under the id it gets.
 */
#include "lurvando/frame/projectNumbers.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/funsL.h"

namespace lurvando {

namespace {
// Looks at the entry itself without following links, so a dangling symlink still occupies its
// name.
bool entryExists(const std::string& relative) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(engine::Paths::documentsDir() / relative, ec));
}
}  // namespace

std::optional<Id> nextFreeProjectNumber(int from) {
    // The 64-bit counter keeps from + 1 from overflowing at the largest int. With from = 3 and
    // project_4 on disk the result is 5.
    for (std::int64_t n = std::int64_t(from) + 1; n <= Id::kMax; ++n) {
        auto id = Id::make(n);
        if (id && !entryExists(projectFolder(*id))) return id;
    }
    return std::nullopt;
}

Result<Id> takeProjectNumber() {
    auto s = funsL::readSettings();
    if (!s) return s.error();
    auto id = nextFreeProjectNumber(s->counterProjects);
    if (!id) return refusedError("no free project number");
    if (auto w = funsL::writeSetting(kKeyCounterProjects, Json(id->value())); !w) return w.error();
    return *id;
}

Result<Id> takeSceneId(Id project) {
    for (int tries = 0; tries < 1000; ++tries) {
        auto id = funsL::takeId(project, Counter::Scene);
        if (!id) return id.error();
        if (!entryExists(sceneFolder({project, *id}))) return *id;
    }
    return refusedError("no free scene id");
}

Result<Id> takeObjectId(const SceneRef& scene) {
    for (int tries = 0; tries < 1000; ++tries) {
        auto id = funsL::takeId(scene.project, Counter::Object);
        if (!id) return id.error();
        if (!entryExists(objectFolder({scene.project, scene.scene, *id}))) return *id;
    }
    return refusedError("no free object id");
}

Result<Id> takeMediaId(const ObjectRef& object, Counter which, const std::vector<NamedId>& listed) {
    auto counters = funsL::readCounters(object.project);
    if (!counters) return counters.error();
    const bool image = which == Counter::Image;
    // A reference into counters, so assigning last below changes the record that writeCounters
    // stores.
    std::int32_t& last = image ? counters->lastImage : counters->lastSound;
    std::int64_t from = last;
    for (const auto& n : listed) from = std::max<std::int64_t>(from, n.id.value());
    // With a counter of 4, a highest listed id of 7 and a file for 8 present, 9 is stored and
    // returned.
    for (std::int64_t n = from + 1; n <= Id::kMax; ++n) {
        Id id = *Id::make(n);
        if (entryExists(image ? imageFile(object, id) : soundFile(object, id))) continue;
        last = id.value();
        if (auto w = funsL::writeCounters(object.project, *counters); !w) return w.error();
        return id;
    }
    return refusedError("no " + std::string(image ? "image" : "sound") + " id left in " +
                        projectFolder(object.project) + "/counter.txt");
}

}  // namespace lurvando
