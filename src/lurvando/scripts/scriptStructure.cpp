/*
 * Finds where scripts and bodies begin and end in a flat list of block records, and picks ids for
 * new entries. The list stores no structure of its own: each scan looks up a record's template by
 * name and derives the ranges from its event flag and nesting. The results are positions, so they
 * hold only until the list is changed. The id half first gathers lists and scripts from storage,
 * then passes them to a search that touches no storage itself.
 */
#include "lurvando/scripts/scriptStructure.h"

#include <algorithm>

#include "lurvando/frame/storage/funsL.h"

namespace lurvando::scripts {

bool isEventRecord(const BlockRecord& record) {
    const BlockTemplate* t = findTemplate(record.name);
    return t && t->event;
}

Nesting nestingOf(const BlockRecord& record) {
    const BlockTemplate* t = findTemplate(record.name);
    return t ? t->nesting : Nesting::Plain;
}

Range scriptRange(const std::vector<BlockRecord>& list, std::size_t i) {
    // This test must come before the clamp, because size() - 1 wraps around on an empty list. A
    // position past the end then counts as the last record.
    if (list.empty()) return {};
    i = std::min(i, list.size() - 1);
    std::size_t begin = i;
    while (begin > 0 && !isEventRecord(list[begin])) --begin;
    // The scan starts after i so that a head at i does not end its own script. With heads at 0 and
    // 3 in a list of five, i = 1 gives [0, 3) and i = 3 gives [3, 5).
    std::size_t end = i + 1;
    while (end < list.size() && !isEventRecord(list[end])) ++end;
    return {begin, end};
}

std::optional<std::size_t> matchingCloser(const std::vector<BlockRecord>& list, std::size_t i) {
    if (i >= list.size() || nestingOf(list[i]) != Nesting::Opens) return std::nullopt;
    // The opener at i is already counted. With openers at 1 and 2 and closers at 3 and 4, a call
    // for 1 takes depth through 2, 1 and 0 and returns 4. The loop stops at a head, so a closer in
    // the next script is not matched.
    int depth = 1;
    for (std::size_t k = i + 1; k < list.size() && !isEventRecord(list[k]); ++k) {
        Nesting n = nestingOf(list[k]);
        if (n == Nesting::Opens) ++depth;
        else if (n == Nesting::Closes && --depth == 0) return k;
    }
    return std::nullopt;
}

Range bodyRange(const std::vector<BlockRecord>& list, std::size_t i) {
    // Unlike scriptRange, a position past the end gives an empty range here, and blockRun passes
    // that on.
    if (i >= list.size()) return {list.size(), list.size()};
    if (nestingOf(list[i]) != Nesting::Opens) return {i, i + 1};
    if (auto closer = matchingCloser(list, i)) return {i, *closer + 1};
    return {i, scriptRange(list, i).end};
}

Range blockRun(const std::vector<BlockRecord>& list, std::size_t i) {
    if (i < list.size() && isEventRecord(list[i])) return {i, scriptRange(list, i).end};
    return bodyRange(list, i);
}

std::optional<Id> nextFreeId(const std::vector<Id>& listIds,
                             const std::vector<const std::vector<BlockRecord>*>& scriptLists,
                             const std::vector<std::string_view>& kinds) {
    auto wanted = [&](std::string_view kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    // Kept in 64 bits so that adding one to the largest 32-bit id does not overflow before
    // Id::make sees it. Listed ids 1 and 4 with a block naming 6 give 7.
    std::int64_t highest = 0;
    for (Id id : listIds) highest = std::max<std::int64_t>(highest, id.value());
    for (const auto* list : scriptLists) {
        if (!list) continue;
        for (const auto& record : *list)
            for (const auto& param : record.params) {
                if (const auto* formula = std::get_if<Formula>(&param)) {
                    for (const auto& token : *formula)
                        if (wanted(token.kind) && isDataKind(token.kind))
                            if (const auto* n = std::get_if<std::int32_t>(&token.value))
                                highest = std::max<std::int64_t>(highest, *n);
                } else {
                    const auto& choice = std::get<ChoiceParam>(param);
                    // A choice with nothing selected names no entry, so it cannot raise the
                    // highest id.
                    if (!choice.value || !wanted(choice.kind)) continue;
                    if (const auto* id = std::get_if<Id>(&*choice.value))
                        highest = std::max<std::int64_t>(highest, id->value());
                }
            }
    }
    return Id::make(highest + 1);
}

namespace {

std::vector<Id> idsOf(const std::vector<VariableEntry>& list) {
    std::vector<Id> ids;
    for (const auto& e : list) ids.push_back(e.id);
    return ids;
}

// A failed read, such as for an object whose scripts were not yet written, gives an empty list
// instead of an error.
std::vector<BlockRecord> scriptsOr(const ObjectRef& object) {
    auto r = funsL::readScripts(object);
    return r ? std::move(r).value() : std::vector<BlockRecord>{};
}

// Every object's scripts of a scene, or of every scene of the project.
std::vector<std::vector<BlockRecord>> sceneScripts(const SceneRef& scene) {
    std::vector<std::vector<BlockRecord>> out;
    auto objects = funsL::readObjects(scene);
    if (!objects) return out;
    for (const auto& o : objectsOnly(*objects)) out.push_back(scriptsOr({scene.project, scene.scene, o.id}));
    return out;
}

}  // namespace

std::optional<Id> nextFreeIdInProject(const ObjectRef& object, NewEntry entry) {
    std::vector<std::vector<BlockRecord>> lists;
    std::vector<Id> ids;
    std::vector<std::string_view> kinds;
    DataFile file = (entry == NewEntry::GlobalArray || entry == NewEntry::LocalArray) ? DataFile::Arrays
                                                                                       : DataFile::Variables;
    switch (entry) {
        case NewEntry::GlobalVariable:
        case NewEntry::GlobalArray: {
            kinds = {entry == NewEntry::GlobalVariable ? "globalVariable" : "globalArray"};
            if (auto v = funsL::readVariables(object.project, file)) ids = idsOf(*v);
            if (auto scenes = funsL::readScenes(object.project))
                for (const auto& s : *scenes)
                    for (auto& l : sceneScripts({object.project, s.id})) lists.push_back(std::move(l));
            break;
        }
        case NewEntry::LocalVariable:
        case NewEntry::LocalArray: {
            kinds = {entry == NewEntry::LocalVariable ? "localVariable" : "localArray"};
            // Only this object's entries and scripts are read, so two objects can each hold a
            // local entry with id 1.
            if (auto v = funsL::readVariables(object, file)) ids = idsOf(*v);
            lists.push_back(scriptsOr(object));
            break;
        }
        case NewEntry::Function: {
            kinds = {"function"};
            if (auto f = funsL::readFunctions(object.sceneRef()))
                for (const auto& e : *f) ids.push_back(e.id);
            lists = sceneScripts(object.sceneRef());
            break;
        }
    }
    // Pointers are taken only once lists is complete, since a growing vector may move its elements
    // and leave earlier pointers dangling.
    std::vector<const std::vector<BlockRecord>*> pointers;
    for (const auto& l : lists) pointers.push_back(&l);
    return nextFreeId(ids, pointers, kinds);
}

std::size_t functionUsesInScene(const SceneRef& scene, Id function) {
    // Counts parameters, not blocks: one record with two choices of this function adds 2. Edits
    // held only in memory are not counted until they are stored.
    std::size_t uses = 0;
    for (const auto& list : sceneScripts(scene))
        for (const auto& record : list)
            for (const auto& param : record.params)
                if (const auto* c = std::get_if<ChoiceParam>(&param); c && c->kind == "function" && c->value)
                    if (const Id* id = std::get_if<Id>(&*c->value); id && *id == function) ++uses;
    return uses;
}

}  // namespace lurvando::scripts
