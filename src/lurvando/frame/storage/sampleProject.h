#pragma once
// The sample project: a one-scene game with a background, two drifting clouds and a flapping
// animal, written whenever the project list is found empty (and on the first listing after the
// settings file was created), so that the user never sees an empty list.

#include <string>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando {

struct SampleProject {
    Id project;                  // the folder number taken: 1 unless project_1 holds something
    bool picturesCopied = true;  // false when a resource picture could not be copied
};

// Makes the sample project and enters it in the settings as the only project:
// 1. takes the first project_<n> folder that does not exist yet, so a folder left on disk by
//    another project is never overwritten (n is 1 on a fresh install or after the last project
//    was deleted);
// 2. makes its folders, copies the seven pictures from the resources (sprites/sprite_1..5.png),
//    writes every record file;
// 3. sets the project list to [["Мой проект", "project_<n>"]], both orders to [1], and
//    "counter_projects" to n, or to the highest project_<k> folder number on disk when that is
//    larger, so the next new project cannot land in a leftover folder. The sort switch stays.
// A missing resource picture does not stop it (picturesCopied tells); a record or settings file
// that cannot be written does. Cost: seven file copies, about twenty small atomic writes and one
// listing of the documents folder.
Result<SampleProject> makeSampleProject();

// The sample's scripts, object by object (objects 1 to 4), as records; the background has none.
std::vector<BlockRecord> sampleScripts(int object);

}  // namespace lurvando
