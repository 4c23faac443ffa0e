#pragma once
// The block catalogue: every stored block name with its family, the event heads first. The
// project import checks scripts against it, so a record name from outside that no builder part
// knows never enters a project; the game builder's translation table and its closers are tested to
// agree with it family by family. The rows are those of the one block table (blockCatalogue.h),
// which holds the editor's columns of each block beside its name and family.

#include <string_view>
#include <vector>

namespace lurvando {

// The block families, as the builder groups its translations (one file per family) and the
// editor its categories. `events` holds the heads that start a script.
enum class BlockFamily { events, motion, looks, sound, physics, pen, particles, control, clones, data, camera };

struct CatalogueBlock {
    std::string_view name;
    BlockFamily family;
};

// Every row of the catalogue: heads first, then the families in the order above, each family's
// openers, `else` and closers included.
const std::vector<CatalogueBlock>& blockCatalogue();

// True when name is an event head or a block name of the catalogue. Cost: one hash lookup.
bool isBlockName(std::string_view name);

// True for the fourteen event heads that start a script.
bool isEventHeadName(std::string_view name);

}  // namespace lurvando
