#pragma once
// The fixed Lua texts of a game program and of the game's host. None of them holds stored data;
// the composer places them between the sections it writes from the project's files.

#include <string_view>

namespace lurvando::game::prelude {

// Section 3: getImageProperties(path, folder).
std::string_view imageProperties();
// Section 4: the touch state table globalConstants.
std::string_view touchState();
// Section 5 and 6: the local table lurvandoFuns with its formula functions; getTouchXId and
// getTouchYId of globalConstants; getIsTouchId and getCountTouch.
std::string_view formulaFunctions();
// Section 8: the run-wide tables, the slot mainGroup, playSounds and playingSounds, and the
// dispatch helpers every scene uses (screen dispatch over objects and clones, touch bookkeeping,
// the object touch listener).
std::string_view runTables();
// Section 11: touchScreenGame and its registration.
std::string_view screenTouch();

// Run by the host before the program: timer.new, timer.GameNew and encodeList.
std::string_view hostFunctions();

}  // namespace lurvando::game::prelude
