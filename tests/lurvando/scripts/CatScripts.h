#pragma once
// The script editor opened as the objects list opens it, on the cat (object 2) of scene 1 of the
// test projects' game "Игра".

#include "engine/testing/Harness.h"
#include "lurvando/frame/settings.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::testing {

inline void openCatScripts(engine::testing::Harness& h) {
    g.IDPROJECT = "project_1";
    g.NMPROJECT = "Игра";
    g.IDSCENE = "project_1/scene_1";
    scene_scripts("Кот", "project_1/scene_1/object_2", {"project_1/scene_1/objects", "Игра", "Сцена", 1});
    h.step(2);
}

}  // namespace lurvando::testing
