#pragma once
// Creating, copying and deleting projects, scenes and objects: the folder operations of the
// stored tree and the first records they write.
//
// Every operation takes validated ids (never a path text), so it can only reach folders of the
// tree inside the documents folder. The caller picks the new project, scene or object id and
// enters it in its own list file; the operations take every id below that level from the
// project's counter.txt, so ids stay unique within a project. A destination that already exists
// is refused before anything is written, and a creation or copy that fails part way removes the
// folder it made, so no half-made folder is left behind (counters raised on the way stay raised).
// Ids inside copied scripts are never changed; copied objects, images and sounds get new ids.

#include <string>
#include <string_view>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/storePaths.h"

namespace lurvando::funsL {

// "создать проект": project_<n> with scene 1 ("Сцена") and its background object 1 ("Фон")
// without an image; counter.txt [1,1,0,0]; options.txt "[]" until the caller writes the real
// options; empty variables, arrays, functions, scripts, images and sounds; icon.png copied from
// the resource sprites/icon_<r>.png with r from 1 to 6 at random (sprites/sprite_1.png when that
// picture is missing). Refused when the project folder exists. Cost: three folders, about twelve
// small atomic writes and one file copy.
Result<void> createProject(Id project);

// "копировать проект": a copy of the whole project in destination. The icon, scenes.txt and
// options.txt are copied as they are; counter.txt becomes [source's last scene id, 0, 0, 0];
// variables and arrays start empty; then every scene of the source's scenes.txt is copied in
// list order under its own id (copyScene), so objects, images and sounds are numbered from 1.
// Refused when the destination exists; a failure removes the destination folder.
Result<void> copyProject(Id source, Id destination);

// "создать сцену": the scene folder with a background object "Фон" whose id is taken from
// element 2 of the project's counters (counter.txt is written before any other file), an empty
// functions list and the object's empty lists. The caller takes the scene id.
Result<void> createScene(const SceneRef& scene);

// "копировать сцену": copies source into destination (destination.project's counters give the
// ids; the source may lie in another project, as copyProject uses it). functions.txt as text, the
// icon when there is one; for every object of objects.txt in order one object id is taken and the
// object copied (copyObject); group headers stay in place and make no folder. objects.txt is
// written last with the same names and order and the new ids.
Result<void> copyScene(const SceneRef& source, const SceneRef& destination);

// "создать объект": a new object whose single image is the transfer file importfile.png (copied;
// the transfer file stays), entered in images.txt under imageName with an id from element 3 of
// the counters (written first). On the desktop (g.isWin or g.isSim) imageName is cut to its last
// piece at "/" and "\" (fileNamePart). Io when importfile.png cannot be read.
Result<void> createObject(const ObjectRef& object, std::string_view imageName);

// "копировать объект": copies source into destination; variables, arrays and scripts as text;
// each image and sound gets the next id of destination.project's counters (elements 3 and 4, in
// list order) and its file copied byte for byte; counter.txt is written once, at the end. A listed
// media file that does not exist is passed over (its entry is kept). Names stay as they were.
Result<void> copyObject(const ObjectRef& source, const ObjectRef& destination);

// "удалить объект": removes the project, scene or object folder with everything in it, never
// following a symbolic link (removeFolder). Entries and files that cannot be removed are passed
// over. The caller updates its list file.
Result<void> deleteFolder(Id project);
Result<void> deleteFolder(const SceneRef& scene);
Result<void> deleteFolder(const ObjectRef& object);

}  // namespace lurvando::funsL
