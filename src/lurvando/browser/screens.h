#pragma once
// The project browser's screens. Each builds itself from the stored files every time it is
// called, removes its groups when it leaves and calls the next screen's constructor; none
// returns anything. They need the engine made current (Engine::current()).

#include <string>

namespace lurvando {

// The project list, the first screen of the editor.
void scene_projects();
// The scenes of one project ("project_<n>", display name); sets IDPROJECT and NMPROJECT.
void scene_scenes(const std::string& projectFolder, const std::string& projectName);
// The objects of one scene: objectsListPath is IDPROJECT + "/scene_<id>/objects"; the caller
// sets IDPROJECT and NMPROJECT first. Sets IDSCENE.
void scene_objects(const std::string& objectsListPath, const std::string& projectName, const std::string& sceneName,
                   int sceneId);
// The options of one project.
void scene_options(const std::string& projectFolder, const std::string& projectName);

}  // namespace lurvando
