// A formula cell opens the formula editor; when it closes, the cells that show what it changed
// are relabelled.

#include <memory>

#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/scripts/cellTarget.h"

namespace lurvando::scripts {

using namespace engine;

namespace cells {
namespace {

bool sameData(const DrawLists& a, const DrawLists& b) {
    return a.globalVariables == b.globalVariables && a.localVariables == b.localVariables &&
           a.globalArrays == b.globalArrays && a.localArrays == b.localArrays;
}

// Every formula cell and every variable or list choice of the column shows what the files now
// name: the data pad of the formula editor renames and deletes variables and lists.
void relabelData(Editor& ed, const DrawLists& lists) {
    for (std::size_t b = 0; b < ed.scriptList.size() && b < ed.blockViews.size(); ++b) {
        const BlockRecord& r = ed.scriptList[b];
        for (ParamCell& c : ed.blockViews[b].cells) {
            if (c.idParameter < 1 || std::size_t(c.idParameter) > r.params.size()) continue;
            const BlockParam& p = r.params[std::size_t(c.idParameter) - 1];
            if (const auto* f = std::get_if<Formula>(&p); f && c.tag == "cell")
                c.third.setText(loadFormula(*f, std::nullopt, lists));
            else if (const auto* choice = std::get_if<ChoiceParam>(&p);
                     choice && c.tag == "function" && (c.typeParameter == "variables" || c.typeParameter == "arrays"))
                c.second.setText(choiceLabel(c.typeParameter, *choice, r.name, lists));
        }
    }
}

}  // namespace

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
    std::weak_ptr<Editor> weak = currentEditorWeak();
    a.onClose = [cellText, weak, before = readOpenDrawLists()](const std::string& text) mutable {
        cellText.setText(text);
        auto ed = weak.lock();
        if (!ed) return;
        DrawLists now = readOpenDrawLists();
        if (!sameData(before, now)) relabelData(*ed, now);
    };
    formula::openFormulaEditor(ed.e, std::move(a));
}

}  // namespace cells

}  // namespace lurvando::scripts
