/*
 * Answers which block names count as stored and which of them start a script, with allBlocks() as
 * the single source. The first use filters and sorts the templates into a list, and the first name
 * lookup derives a hash map from that list. Both are function-local statics, so later calls reuse
 * them.
 */
#include "lurvando/frame/storage/blockNames.h"

#include <algorithm>
#include <unordered_map>

#include "lurvando/frame/storage/blockCatalogue.h"

namespace lurvando {
namespace {

// The rows are the stored blocks of the one block table (blockCatalogue.cpp), heads first and
// then family by family.
const std::vector<CatalogueBlock>& rows() {
    static const std::vector<CatalogueBlock> all = [] {
        std::vector<CatalogueBlock> v;
        for (const BlockTemplate& t : allBlocks())
            if (t.stored) v.push_back({t.name, t.family});
        // Families compare by enum value, which puts events first; the stable sort keeps
        // allBlocks() order within a family.
        std::stable_sort(v.begin(), v.end(),
                         [](const CatalogueBlock& a, const CatalogueBlock& b) { return a.family < b.family; });
        return v;
    }();
    return all;
}

const std::unordered_map<std::string_view, BlockFamily>& familyOf() {
    static const std::unordered_map<std::string_view, BlockFamily> map = [] {
        std::unordered_map<std::string_view, BlockFamily> m;
        for (const CatalogueBlock& b : rows()) m.emplace(b.name, b.family);
        return m;
    }();
    return map;
}

}  // namespace

const std::vector<CatalogueBlock>& blockCatalogue() { return rows(); }

bool isBlockName(std::string_view name) { return familyOf().count(name) != 0; }

bool isEventHeadName(std::string_view name) {
    auto it = familyOf().find(name);
    return it != familyOf().end() && it->second == BlockFamily::events;
}

}  // namespace lurvando
