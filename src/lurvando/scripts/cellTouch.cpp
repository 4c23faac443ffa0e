#include "lurvando/scripts/cellTouch.h"

#include <cmath>

#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts {
namespace {

using namespace engine;

void openFormulaCell(Editor& ed, std::size_t blockIndex, std::size_t paramIndex, Display cellText) {
    formula::FormulaEditorArgs a;
    a.script = &ed.scriptList;
    a.blockIndex = blockIndex;
    a.paramIndex = paramIndex;
    Engine* ep = &ed.e;
    std::vector<BlockRecord>* list = &ed.scriptList;
    a.preview = [ep, list, blockIndex] {
        BlockView v = createBlock(*ep, (*list)[blockIndex], readOpenDrawLists());
        return formula::BlockPreview{v.group, v.height};
    };
    // The names a formula shows are read anew for every redraw, as the block drawing reads them.
    a.formulaText = [](const Formula& f, std::optional<std::size_t> cursor) {
        return loadFormula(f, cursor, readOpenDrawLists());
    };
    a.onClose = [cellText](const std::string& text) mutable { cellText.setText(text); };
    formula::openFormulaEditor(ed.e, std::move(a));
}

std::optional<std::size_t> placeOf(const Editor& ed, Handle group) {
    for (std::size_t i = 0; i < ed.blockViews.size(); ++i)
        if (ed.blockViews[i].group.handle() == group) return i;
    return std::nullopt;
}

}  // namespace

void attachCellTouch(Editor& ed, BlockView& view) {
    Engine* ep = &ed.e;
    const Handle group = view.group.handle();
    for (const ParamCell& cell : view.cells) {
        if (cell.tag != "cell" || cell.idParameter < 1) continue;
        const std::size_t paramIndex = std::size_t(cell.idParameter - 1);
        Display hit = cell.hit, underline = cell.second, text = cell.third;
        hit.addTouchListener([ep, group, hit, underline, text, paramIndex](const TouchEvent& ev) mutable {
            Editor* edp = currentEditor();
            if (!edp || edp->isDragging) return false;
            if (ev.phase == TouchPhase::Began) {
                underline.setYScale(2);
                ep->input().setFocus(hit.handle(), ev.id);
                return true;
            }
            if (ev.phase == TouchPhase::Moved) {
                if (std::abs(ev.y - ev.yStart) > 20) {
                    underline.setYScale(1);
                    if (edp->scroll) edp->scroll->takeFocus(ev);
                }
                return true;
            }
            underline.setYScale(1);
            ep->input().setFocus({}, ev.id);
            if (auto blockIndex = placeOf(*edp, group)) openFormulaCell(*edp, *blockIndex, paramIndex, text);
            return true;
        });
    }
}

}  // namespace lurvando::scripts
