#pragma once
// Play and the other ways out of the browser into screens that live elsewhere: the game runner
// and the script editor are reached through handlers set once (by main, or by a test), so the
// browser does not depend on them being built.

#include <functional>
#include <string>

namespace lurvando::browser {

// The game runner's entry: runs the open project and calls restore once the game has ended.
using RestoreCallback = std::function<void()>;
using PlayHandler = std::function<void(RestoreCallback restore)>;

// Sets the runner (null puts back the default: a notice that games cannot run yet, then restore
// at once, so the screen comes back).
void setPlayHandler(PlayHandler handler);
void runGame(RestoreCallback restore);

// The script editor's entry: scene_scripts(objectName, objectFolder, back arguments). The back
// arguments are what scene_objects needs to be built again.
struct ObjectsArgs {
    std::string objectsListPath;  // "project_1/scene_2/objects"
    std::string projectName;
    std::string sceneName;
    int sceneId = 0;
};
using ScriptsHandler = std::function<void(const std::string& objectName, const std::string& objectFolder,
                                          const ObjectsArgs& back)>;
// Null (the default) means there is no script editor: a tap on an object row opens nothing and
// shows a notice.
void setScriptsHandler(ScriptsHandler handler);
bool hasScriptsHandler();
void openScripts(const std::string& objectName, const std::string& objectFolder, const ObjectsArgs& back);

}  // namespace lurvando::browser
