#pragma once
// The structure of an object's flat list of block records: scripts (an event head and the records
// after it up to the next head) and bodies (an opener and the records after it up to its matching
// closer), as the catalogue's kinds and nesting flags define them; and the id rule for new
// variables, lists and functions.
//
// Every helper takes any list, balanced or not: a record the catalogue does not know counts as a
// plain block, an opener without its closer has a body up to the end of its script, and a stray
// closer leaves the count alone once it would fall below zero.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::scripts {

// A half-open run of positions [begin, end) of the list.
struct Range {
    std::size_t begin = 0, end = 0;
    std::size_t size() const { return end - begin; }
    bool operator==(const Range&) const = default;
};

bool isEventRecord(const BlockRecord& record);
Nesting nestingOf(const BlockRecord& record);

// The script that holds position i: from the nearest head at or before i (the list's start when
// there is none) up to the next head or the end.
Range scriptRange(const std::vector<BlockRecord>& list, std::size_t i);

// The matching closer of the opener at i, found by counting openers and closers after it; nothing
// when i is no opener or its closer is missing within its script.
std::optional<std::size_t> matchingCloser(const std::vector<BlockRecord>& list, std::size_t i);

// The body of the record at i: an opener with everything up to and including its matching closer
// (up to the end of its script when the closer is missing); any other record alone.
Range bodyRange(const std::vector<BlockRecord>& list, std::size_t i);

// The run a block drags, switches and deletes with it: a head's whole script, an opener's body,
// anything else alone.
Range blockRun(const std::vector<BlockRecord>& list, std::size_t i);

// The id for a new variable, list or function: one more than the highest id held by its list and
// named by any block of the given script lists under one of the kinds (tokens of a data kind, or
// choices of that kind), 1 when there is none. So an id that blocks still name is never handed
// to a new entry, even after its entry was deleted. Nothing when the ids are used up (2^31-1).
std::optional<Id> nextFreeId(const std::vector<Id>& listIds,
                             const std::vector<const std::vector<BlockRecord>*>& scriptLists,
                             const std::vector<std::string_view>& kinds);

// The same over the stored project: for a project variable or list every object's scripts of
// every scene, for an object's own the object's scripts, for a function the scene's scripts.
enum class NewEntry { GlobalVariable, LocalVariable, GlobalArray, LocalArray, Function };
std::optional<Id> nextFreeIdInProject(const ObjectRef& object, NewEntry entry);

// The recount of a scene function: how many function choices naming it the stored scripts of
// every object of the scene hold. A stored use count may lag behind (copies and deletions do not
// always move it), so an entry is only dropped once this finds no block still naming it.
std::size_t functionUsesInScene(const SceneRef& scene, Id function);

}  // namespace lurvando::scripts
