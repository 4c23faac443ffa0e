#pragma once
// The ways from one screen into another that lives elsewhere: Play into the game runner, an
// object row into the script editor, the editor's Back into the objects list. Each is a handler
// set once (by main, or by a test), so no screen depends on another being built.

#include <functional>
#include <string>

namespace lurvando {

// The game runner's entry: runs the open project and calls restore once the game has ended.
using RestoreCallback = std::function<void()>;
using PlayHandler = std::function<void(RestoreCallback restore)>;

// Sets the runner (null puts back the default: a notice that games cannot run yet, then restore
// at once, so the screen comes back).
void setPlayHandler(PlayHandler handler);
void runGame(RestoreCallback restore);

// What scene_objects needs to be built again: the script editor gets it on opening and hands it
// back on leaving.
struct ObjectsArgs {
    std::string objectsListPath;  // "project_1/scene_2/objects"
    std::string projectName;
    std::string sceneName;
    int sceneId = 0;
};

// The script editor's entry: scene_scripts(objectName, objectFolder, back arguments).
using ScriptsHandler = std::function<void(const std::string& objectName, const std::string& objectFolder,
                                          const ObjectsArgs& back)>;
// Null (the default) means there is no script editor: a tap on an object row opens nothing and
// shows a notice.
void setScriptsHandler(ScriptsHandler handler);
bool hasScriptsHandler();
void openScripts(const std::string& objectName, const std::string& objectFolder, const ObjectsArgs& back);

// Back to the objects list: scene_objects with the arguments the editor was opened with.
using ObjectsHandler = std::function<void(const ObjectsArgs& back)>;
// Null (the default) means there is no list to go back to: the script editor's Back stays put.
void setObjectsHandler(ObjectsHandler handler);
bool hasObjectsHandler();
void openObjects(const ObjectsArgs& back);

}  // namespace lurvando
