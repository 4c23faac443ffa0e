#pragma once
// The closed list of stored block names: the event heads and every block the game builder
// translates, openers, closers and `else` included. The project import checks scripts against it,
// so a record name from outside that no builder part knows never enters a project.

#include <string_view>
#include <vector>

namespace lurvando {

// True when name is an event head or a block name of the catalogue. Cost: one hash lookup.
bool isBlockName(std::string_view name);

// True for the fourteen event heads that start a script.
bool isEventHeadName(std::string_view name);

// Every name isBlockName accepts, heads first, in no further order.
const std::vector<std::string_view>& blockNames();

}  // namespace lurvando
