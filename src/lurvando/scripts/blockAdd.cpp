// Adding a block picked from a palette to the column.

#include "lurvando/frame/storage/funsL.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;
using namespace column;

void addBlock(Editor& ed, const BlockRecord& picked) {
    // A scripts file that could not be read is never written over.
    if (!ed.scriptsReadable || !ed.object) {
        if (!ed.readOnlyNotice.empty()) funsL::notify(ed.readOnlyNotice);
        return;
    }
    BlockRecord rec = picked;
    rec.on = true;
    if (auto id = functionUse(rec)) changeFunctionUses(ed, {*id}, 1);
    std::vector<BlockRecord> expanded = expandPaletteRecord(rec);
    if (expanded.empty()) return;
    BlockRecord block = expanded.front();
    block.on = true;
    std::vector<BlockRecord> companions(expanded.begin() + 1, expanded.end());
    const bool event = isEventRecord(block);
    DrawLists lists = openLists(ed);

    if (ed.blockViews.empty() && !event) {
        insertAt(ed, 0, BlockRecord{"start", {}, true}, drawView(ed, BlockRecord{"start", {}, true}, lists));
        layoutFrom(ed, 0);
    }
    BlockView view = drawView(ed, block, lists);
    const std::size_t n = ed.blockViews.size();
    if ((n == 1 && !event) || (n == 0 && event)) {
        insertAt(ed, n, block, std::move(view));
        for (auto& c : companions) insertAt(ed, ed.scriptList.size(), c, drawView(ed, c, lists));
        layoutFrom(ed, n);
        setScrollHeight(ed);
        refreshShown(ed);
        writeList(ed);
        return;
    }
    // The placement walk: the first block at depth 0 whose centre is at or below the view's
    // middle, never before the first block, never inside a body.
    const double m = -ed.scroll->scrollY() + ed.scroll->height() / 2;
    std::size_t p = 0;
    int depth = 0;
    while (p < n && (p == 0 || ed.yGoalPos[p] < m || depth != 0)) {
        Nesting f = nestingOf(ed.scriptList[p]);
        if (f == Nesting::Opens) ++depth;
        else if (f == Nesting::Closes && depth > 0) --depth;
        ++p;
    }
    if (event || !companions.empty()) view.carries = true;
    for (auto& c : companions) {
        BlockView cv = drawView(ed, c, lists);
        cv.group.setVisible(false);
        view.investBlocks.push_back({c, std::move(cv)});
    }
    view.isFocus = false;
    insertAt(ed, p, block, std::move(view));
    layoutFrom(ed, p);
    setScrollHeight(ed);
    ed.isBusy = true;
    refreshShown(ed);
    carryFrom(ed, p);
}

}  // namespace lurvando::scripts
