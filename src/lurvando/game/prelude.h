#pragma once
// The fixed Lua texts of a game program and of the game's host. None of them holds stored data;
// the composer places them between the sections it writes from the project's files.

#include <string>
#include <string_view>

namespace lurvando::game::prelude {

// getImageProperties(path, folder): the own size of an image file, measured by loading it unseen.
std::string_view imageProperties();
// The touch state table globalConstants.
std::string_view touchState();
// The cached locals of the math functions and of the display methods the blocks call
// (objectTranslate, objectRotate), so a pass looks up no global and a game's own code cannot change
// them; the local table lurvandoFuns with the formula functions of the token table
// (formulaFunctionsText, the text the formula check runs too) and those that read the running
// game: getLinearVelocity, getAngularVelocity, getIsTouchId, getCountTouch, and getTouchXId and
// getTouchYId of globalConstants (displayPositionColor comes with the run tables, beside
// mainGroup). Built once.
const std::string& formulaFunctions();
// The run-wide tables, the slot mainGroup, playSounds and playingSounds, and the
// dispatch helpers every scene uses (screen dispatch over objects and clones, touch bookkeeping,
// the object touch listener), the making and deleting of clones, and displayPositionColor.
//
// displayPositionColor(x, y) samples the screen under the game point (x, y) of the root group
// (where it shows in either orientation and at any scale) and answers the last sample that
// arrived for that same point, or nil before the first; a few thousand points are remembered.
//
// dispatchHandlers(events, name, onlyKey, toObjects, toClones, ...) runs the handlers of
// events[key] (or events[key][name]) of every object (or of objects[onlyKey] alone) with the
// object and then with each of its clones, over a copy of the object table and of each clones
// list taken when it starts: a clone made by a handler gets nothing of this dispatch, a clone
// deleted by one is skipped, nobody is skipped for it, and a scene change (a new mainGroup) ends
// the dispatch. makeClone(source, world, withImage, touchListener, startHandlers) and
// deleteClone(clone) are the clone blocks' work; a body is rebuilt by calling the object's
// physicsReload with the object itself.
std::string_view runTables();
// physicsRebuild(object), the rebuild action stored as an object's physicsReload, and
// physicsListen(object, onBegan, onEnded), which feeds the collision heads (see blocks_physics.cpp).
std::string_view physicsFunctions();
// The functions of the object that blocks call (setSize, editAlpha, glide, ...; see callBlock)
// and shownText, the display rule of a shown variable.
std::string_view blockFunctions();
// touchScreenGame, the screen touch listener, and its registration.
std::string_view screenTouch();

// Run by the host before the program: timer.new, timer.GameNew and encodeList.
std::string_view hostFunctions();

}  // namespace lurvando::game::prelude
