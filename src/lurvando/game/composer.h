#pragma once
// The composer of a game's program text: reads the project's files in the fixed order and writes
// the sections of the program one after the other, from the landscape lock to the key listener.
//
// Safety of the text. Stored texts reach it only through luaString, ids only as formatted
// integers, numbers only when finite, choices only through closed tables, formulas only through
// translateFormula, blocks only through the translation table (blocks.h). The structure of the
// program (handlers, protected units, bodies) is the composer's own: it keeps a stack of open
// bodies, skips a stray closer or `else`, closes bodies left open at the end of their handler, and
// leaves out records that stand before a script's first head, so no order of stored records can
// change where one handler ends and the next begins. A `function` head naming a function that its
// scene's functions.txt lacks is left out with its script (one warning); the rest of the object is
// set up.
//
// Sharing. An object's section (its set-up and its scripts) is one function of the scene, defined
// once for every object whose section text is the same (copies of an object, the same scripts on
// several objects) and called once per object with that object's id, key, folder and media lists;
// the text names those only through the function's parameters, so the scripts are compiled once
// however many objects run them.
//
// Failures: a file that is missing or damaged, an empty scenes list, an unknown block or token, a
// missing formula or a missing required choice throw BuildError naming the place. `lua` then
// holds the text composed so far.

#include <functional>
#include <string>

#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/game/formula.h"

namespace lurvando::game {

struct BuildEnv {
    double contentWidth = 720;   // the app's content size now (the editor is in portrait)
    double contentHeight = 1280;
    // Called right after options.txt has been read (the runner turns the background white there).
    std::function<void()> afterOptions;
};

struct BuildFacts {
    // A switched-on `touchBack` head exists somewhere in the project; Back then runs the touchBack
    // scripts in a scene that has such a head and leaves the game in one that has none.
    bool backKeyFlag = false;
    bool horizontal = false;    // the project's orientation is not "vertical"
};

// Composes the whole program of `project` into `lua` (cleared first). Cost: one read of every
// record file of the project and text proportional to its scripts.
BuildFacts composeProgram(Id project, const BuildEnv& env, std::string& lua);

}  // namespace lurvando::game
