#pragma once
// The block palettes: for each of the ten categories the ready-made records it offers, with the
// default choices taken from the open project when the palette is built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::scripts {

// One category row: its key, its title (a words index) and the colour word of its band picture.
struct Category {
    std::string_view key;
    int title = 0;
    std::string_view colour;
};
// The ten categories in order: used, event, control, physic, sounds, images, particles, pen,
// data, device.
const std::vector<Category>& categories();

// The defaults a palette is built with (see paletteDefaults).
struct PaletteDefaults {
    std::optional<Id> function;    // F: the scene's oldest function
    std::optional<Id> background;  // B: the background object's first image
    ChoiceParam variable{"globalVariable", std::nullopt};  // V
    ChoiceParam array{"globalArray", std::nullopt};        // A
    std::optional<Id> scene;       // S: another scene of the project to go to
    std::optional<Id> sound, image;  // the open object's first sound and image
};

// Reads the defaults from the open project (g.IDPROJECT, g.IDSCENE, g.IDOBJECT). Seeds an empty
// functions.txt of the scene with [[1, words[79], 0]] first, whichever category is opened.
PaletteDefaults paletteDefaults();

// The records of a category, in palette order (every record "on"); an unknown key gives none.
// The category `used` offers, in order of first use, one record of each kind of block the
// object's scripts already hold (`if` as the palette's "if (2)", closers and `else` left out),
// as the other palettes give them.
std::vector<BlockRecord> paletteRecords(std::string_view key, const PaletteDefaults& d,
                                        const std::vector<BlockRecord>& objectScripts = {});

// The records an added palette block becomes: an opener followed by its closer, "ifElse (2)" as
// `if`, `else` and `endIf`, "if (2)" as `if` and `endIf`; any other record alone.
std::vector<BlockRecord> expandPaletteRecord(const BlockRecord& picked);

}  // namespace lurvando::scripts
