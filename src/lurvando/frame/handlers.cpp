/*
 * Keeps one replaceable function per screen change and forwards calls to it. Each lives in a
 * function-local static, built on first use, so setting one does not depend on the initialisation
 * order of source files.
 */
#include "lurvando/frame/handlers.h"

#include "lurvando/frame/storage/funsL.h"

namespace lurvando {
namespace {
PlayHandler& playHandler() {
    static PlayHandler h;
    return h;
}
ScriptsHandler& scriptsHandler() {
    static ScriptsHandler h;
    return h;
}
ObjectsHandler& objectsHandler() {
    static ObjectsHandler h;
    return h;
}
}  // namespace

void setPlayHandler(PlayHandler handler) { playHandler() = std::move(handler); }

void runGame(RestoreCallback restore) {
    // The handler is called through a copy, so it may set another handler while it runs without
    // destroying the function being executed. The other open functions do the same.
    if (auto h = playHandler()) {
        h(std::move(restore));
        return;
    }
    funsL::notify("Запуск игр пока недоступен");
    if (restore) restore();
}

void setScriptsHandler(ScriptsHandler handler) { scriptsHandler() = std::move(handler); }
bool hasScriptsHandler() { return bool(scriptsHandler()); }

void openScripts(const std::string& objectName, const std::string& objectFolder, const ObjectsArgs& back) {
    if (auto h = scriptsHandler()) h(objectName, objectFolder, back);
}

void setObjectsHandler(ObjectsHandler handler) { objectsHandler() = std::move(handler); }
bool hasObjectsHandler() { return bool(objectsHandler()); }

void openObjects(const ObjectsArgs& back) {
    if (auto h = objectsHandler()) h(back);
}

}  // namespace lurvando
