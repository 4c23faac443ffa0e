#pragma once
// The formula editor opened on its own over a stand-in script editor (a screen group and a back
// cell), on a script list the test holds, with a plain display text instead of the block drawing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/createTopBar.h"

namespace lurvando::formula {

// A plain display text for the editor: ids and digits as numbers, texts in single quotes,
// everything else by its value, and "│" before the cursor's token.
inline std::string plainText(const Formula& f, std::optional<std::size_t> cursor) {
    std::string out;
    for (std::size_t i = 0; i <= f.size(); ++i) {
        if (cursor && *cursor == i + 1) out += "│";
        if (i == f.size()) break;
        const auto& t = f[i];
        if (const auto* n = std::get_if<std::int32_t>(&t.value)) out += std::to_string(*n);
        else if (t.kind == "text") out += "'" + std::get<std::string>(t.value) + "'";
        else out += std::get<std::string>(t.value);
    }
    return out;
}

class FormulaEditorAlone : public lurvando::testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        ASSERT_TRUE(h.ready());
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
        lurvando::testing::writeFile(docs / "project_1/scene_1/object_2/images.txt", "[]");
        lurvando::testing::writeFile(docs / "project_1/scene_1/object_2/scripts.txt", "[]");
        g.IDPROJECT = "project_1";
        g.IDSCENE = "project_1/scene_1";
        g.IDOBJECT = "project_1/scene_1/object_2";
        // The hidden script editor: its screen group and its back cell.
        scriptsGroup = h.stage().newGroup();
        g.SCENE = "scripts";
        g.SCENES["scripts"] = {scriptsGroup.handle().key()};
        scriptsBack = std::make_shared<CallbackCell>();
        g.funBack = scriptsBack;
        installBackKeyListener(h.engine().input());
    }

    // The arguments for block `block`'s formula `param` of the held script.
    FormulaEditorArgs argsFor(std::size_t block, std::size_t param) {
        FormulaEditorArgs a;
        a.script = &script;
        a.blockIndex = block;
        a.paramIndex = param;
        a.formulaText = plainText;
        return a;
    }
    std::string shown() { return h.stage().last(h.findByTag("formula.text"))->text; }

    engine::testing::Harness h;
    engine::Display scriptsGroup;
    CallbackCellPtr scriptsBack;
    std::vector<BlockRecord> script;
};

}  // namespace lurvando::formula
