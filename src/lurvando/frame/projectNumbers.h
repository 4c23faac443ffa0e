#pragma once
// Numbers for new project folders and ids for new scenes that never land on a folder that
// exists: a counter that was reset, or an import that was refused after it raised the counter,
// must not make a new project or scene write into someone else's folder.

#include <optional>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/storePaths.h"

namespace lurvando {

// "counter_projects" + 1, passing over numbers whose project_<n> folder exists; the number is
// stored as "counter_projects" at once. The settings' read or write error, or Refused when the
// numbers run out. Cost: one settings read and write, one stat per number tried.
Result<Id> takeProjectNumber();

// The counter after `from`, with the same rule, without storing it (the copy selection stores the
// last number once).
std::optional<Id> nextFreeProjectNumber(int from);

// The next scene id of the project from counter.txt (written), passing over existing folders.
// The counter's read or write error when it fails; Refused when no free id was found.
Result<Id> takeSceneId(Id project);

// The next object id of the project from counter.txt (written), passing over existing folders
// of the scene; errors as takeSceneId.
Result<Id> takeObjectId(const SceneRef& scene);

// The id of an image (which == Counter::Image) or a sound (Counter::Sound) about to be copied
// into the object: past the counter, past every id of `listed` (the object's list, which may
// hold ids a lagging counter.txt never gave) and past every id whose media file already lies in
// the object's folder, so an import never writes over a picture or sound. counter.txt is written
// once with the new id. Refused when no id is left; the counter's read or write error otherwise.
// Cost: one read and one write of counter.txt, one stat per id tried.
Result<Id> takeMediaId(const ObjectRef& object, Counter which, const std::vector<NamedId>& listed);

}  // namespace lurvando
