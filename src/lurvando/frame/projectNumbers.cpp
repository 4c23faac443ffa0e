#include "lurvando/frame/projectNumbers.h"

#include <filesystem>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/funsL.h"

namespace lurvando {

namespace {
bool folderExists(const std::string& relative) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(engine::Paths::documentsDir() / relative, ec));
}
}  // namespace

std::optional<Id> nextFreeProjectNumber(int from) {
    for (std::int64_t n = std::int64_t(from) + 1; n <= Id::kMax; ++n) {
        auto id = Id::make(n);
        if (id && !folderExists(projectFolder(*id))) return id;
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
        if (!folderExists(sceneFolder({project, *id}))) return *id;
    }
    return refusedError("no free scene id");
}

Result<Id> takeObjectId(const SceneRef& scene) {
    for (int tries = 0; tries < 1000; ++tries) {
        auto id = funsL::takeId(scene.project, Counter::Object);
        if (!id) return id.error();
        if (!folderExists(objectFolder({scene.project, scene.scene, *id}))) return *id;
    }
    return refusedError("no free object id");
}

}  // namespace lurvando
