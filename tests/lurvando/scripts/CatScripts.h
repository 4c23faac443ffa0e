#pragma once
// The script editor opened as the objects list opens it, on the cat (object 2) of scene 1 of the
// test projects' game "Игра".

#include <filesystem>
#include <string>

#include "engine/testing/Harness.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/settings.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::testing {

// The game's files: one scene of the background (object 1) and the cat (object 2), every object
// file empty but those given.
struct CatProject {
    std::string scripts = "[]";
    std::string projectVariables = "[]", projectArrays = "[]";
    std::string objectVariables = "[]", objectArrays = "[]";
    std::string counter = "[1,2,0,0]";
};

inline void writeCatProject(const std::filesystem::path& docs, const CatProject& p) {
    auto w = [&](const std::string& rel, const std::string& text) { writeFile(docs / rel, text); };
    w("project_1/scenes.txt", R"([["Сцена",1]])");
    w("project_1/counter.txt", p.counter);
    w("project_1/options.txt", "[]");
    w("project_1/variables.txt", p.projectVariables);
    w("project_1/arrays.txt", p.projectArrays);
    w("project_1/scene_1/objects.txt", R"([["Фон",1],["Кот",2]])");
    w("project_1/scene_1/functions.txt", "[]");
    for (const char* o : {"object_1", "object_2"})
        for (const char* f : {"images", "sounds", "variables", "arrays", "scripts"})
            w(std::string("project_1/scene_1/") + o + "/" + f + ".txt", "[]");
    w("project_1/scene_1/object_2/scripts.txt", p.scripts);
    w("project_1/scene_1/object_2/variables.txt", p.objectVariables);
    w("project_1/scene_1/object_2/arrays.txt", p.objectArrays);
}

// The script editor's way in from an object row and its Back to the objects list, wired as main
// wires them.
inline void wireScriptsEditor() {
    setScriptsHandler(scene_scripts);
    setObjectsHandler([](const ObjectsArgs& back) {
        scene_objects(back.objectsListPath, back.projectName, back.sceneName, back.sceneId);
    });
}

inline void openCatScripts(engine::testing::Harness& h) {
    g.IDPROJECT = "project_1";
    g.NMPROJECT = "Игра";
    g.IDSCENE = "project_1/scene_1";
    scene_scripts("Кот", "project_1/scene_1/object_2", {"project_1/scene_1/objects", "Игра", "Сцена", 1});
    h.step(2);
}

}  // namespace lurvando::testing
