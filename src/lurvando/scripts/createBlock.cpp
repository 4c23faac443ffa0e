#include "lurvando/scripts/createBlock.h"

#include <algorithm>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

namespace lurvando::scripts {

using namespace engine;

namespace {

// Returns null when there is no value, when the value is text rather than an id, or when no entry
// matches. The first match wins. The pointer points into the list, so it must not outlive it.
const std::string* nameById(const std::vector<NamedId>& list, const std::optional<std::variant<Id, std::string>>& v) {
    if (!v) return nullptr;
    const Id* id = std::get_if<Id>(&*v);
    if (!id) return nullptr;
    for (const auto& e : list)
        if (e.id == *id) return &e.name;
    return nullptr;
}

// Unlike nameById, the last entry with the id wins. loadFormula resolves duplicates the same way,
// because later entries overwrite earlier ones in its map, so a choice and a formula show the same
// name.
const std::string* lastVariableById(const std::vector<VariableEntry>& list,
                                    const std::optional<std::variant<Id, std::string>>& v) {
    if (!v) return nullptr;
    const Id* id = std::get_if<Id>(&*v);
    if (!id) return nullptr;
    const std::string* found = nullptr;
    for (const auto& e : list)
        if (e.id == *id) found = &e.name;
    return found;
}

// An absent value and an id both give the empty string, which the word tables in choiceLabel then
// treat as no match.
std::string textValue(const ChoiceParam& c) {
    if (!c.value) return {};
    if (const auto* s = std::get_if<std::string>(&*c.value)) return *s;
    return {};
}

// Zero for otherwise means that an unmatched value gives an empty label, so word 0 can't serve as
// a fallback.
std::string pick(const std::string& value, std::initializer_list<std::pair<std::string_view, int>> table,
                 int otherwise = 0) {
    for (const auto& [v, word] : table)
        if (value == v) return words(word);
    return otherwise ? words(otherwise) : std::string();
}

// Does the parameter suit the layout item it belongs to?
bool suits(const LayoutItem& item, const BlockParam& param) {
    return item.type == LayoutType::Cell ? std::holds_alternative<Formula>(param)
                                         : std::holds_alternative<ChoiceParam>(param);
}

// The anchor is the left middle, so x is the left edge of the text and createBlock can advance by
// the width of the result.
Display caption(Engine& e, Handle parent, const std::string& text, double x, double y) {
    TextOptions o;
    o.text = text;
    o.font = "fonts/font_1.ttf";
    o.fontSize = g.fontSize1;
    Display t = e.stage().newText(parent, o);
    t.setAnchor(0, 0.5).setPosition(x, y);
    return t;
}

// Stands in for a record whose template is unknown or whose parameters don't fit it. It shows the
// raw block name and has no cells, so none of its parameters can be touched.
BlockView placeholder(Engine& e, const BlockRecord& record) {
    const double W = g.W;
    BlockView v;
    v.placeholder = true;
    Stage& st = e.stage();
    v.group = st.newGroup();
    v.group.setPosition(g.CENTER_X, g.CENTER_Y);
    v.image1 = st.newRect(v.group.handle(), 0, 0, W, W / 6);
    v.image1.setFillColor(Color::rgb255(110, 110, 110));
    v.image1.setStrokeColor(Color::rgb255(70, 70, 70)).setStrokeWidth(2);
    v.content = st.newGroup(v.group.handle());
    caption(e, v.content.handle(), "? " + record.name, -g.CENTER_X / 1.5, 0);
    v.height = W / 6;
    return v;
}

}  // namespace

std::string choiceLabel(std::string_view kind, const ChoiceParam& c, std::string_view blockName,
                        const DrawLists& lists) {
    auto orWord = [](const std::string* name, int word) { return name ? *name : words(word); };
    if (kind == "function") {
        if (c.value)
            if (const Id* id = std::get_if<Id>(&*c.value))
                for (const auto& f : lists.functions)
                    if (f.id == *id) return f.name;
        return {};
    }
    if (kind == "objects") {
        if (const std::string* n = nameById(lists.objects, c.value)) return *n;
        if (blockName == "collision" || blockName == "endedCollision") return words(85);
        if (blockName == "clone" || blockName.find("broadcastFun>") != std::string_view::npos) return words(90);
        return words(87);
    }
    if (kind == "backgrounds") return orWord(nameById(lists.backgroundImages, c.value), 87);
    // A choice of another kind is one the game never reads (it sets nothing), so it is shown as a
    // removed one, never as the variable or list that happens to have its id.
    if (kind == "variables") {
        if (c.kind == "globalVariable") return orWord(lastVariableById(lists.globalVariables, c.value), 87);
        if (c.kind == "localVariable") return orWord(lastVariableById(lists.localVariables, c.value), 87);
        return words(87);
    }
    if (kind == "arrays") {
        if (c.kind == "globalArray") return orWord(lastVariableById(lists.globalArrays, c.value), 87);
        if (c.kind == "localArray") return orWord(lastVariableById(lists.localArrays, c.value), 87);
        return words(87);
    }
    if (kind == "scenes") return orWord(nameById(lists.scenes, c.value), 87);
    if (kind == "sounds") return orWord(nameById(lists.sounds, c.value), 87);
    if (kind == "images") return orWord(nameById(lists.images, c.value), 87);
    std::string v = textValue(c);
    if (kind == "goTo") {
        if (v == "touch") return words(123);
        if (v == "random") return words(124);
        return orWord(nameById(lists.objects, c.value), 123);
    }
    if (kind == "scripts") return pick(v, {{"thisScript", 114}, {"allScripts", 115}, {"otherScripts", 116}});
    if (kind == "typeRotate") return pick(v, {{"leftToRight", 133}, {"true", 134}, {"false", 135}});
    if (kind == "effectParticle") return pick(v, {{"in", 178}, {"out", 179}});
    if (kind == "onOrOff") return pick(v, {{"on", 183}}, 184);
    if (kind == "alignText") return pick(v, {{"center", 210}, {"left", 211}, {"right", 212}});
    if (kind == "isDeleteFile") return pick(v, {{"save", 222}}, 223);
    if (kind == "typeBody") return pick(v, {{"dynamic", 393}, {"static", 394}, {"noPhysic", 395}});
    if (kind == "GL") return v;
    return {};
}

BlockView createBlock(Engine& e, const BlockRecord& record, const DrawLists& lists) {
    const BlockTemplate* t = findTemplate(record.name);
    if (!t) return placeholder(e, record);
    auto items = t->parameterItems();
    // Too few parameters give the placeholder, while extra ones are accepted and never drawn.
    if (record.params.size() < items.size()) return placeholder(e, record);
    // This check lets the layout loop call std::get on each parameter without a type mismatch. It
    // relies on parameterItems listing the non-text items in the order of the rows.
    for (std::size_t k = 0; k < items.size(); ++k)
        if (!suits(*items[k], record.params[k])) return placeholder(e, record);

    const double W = g.W, cx = g.CENTER_X;
    Stage& st = e.stage();
    BlockView v;
    v.group = st.newGroup();
    v.group.setPosition(cx, g.CENTER_Y);

    // The picture across the left part, 1.4 times taller than its pixel aspect, and its last
    // column stretched on to the right edge.
    const double w = t->pictureWidth, h = t->pictureHeight;
    double s = W / w / 1.75;
    // An event picture is W / 1.75 wide and any other about 3.78 times narrower: with W = 700, 400
    // against roughly 106.
    if (!t->event) s /= 412.0 / 109.0;
    v.image1 = st.newImage(v.group.handle(), t->picture, BaseDir::Resource, w, h);
    v.image1.setAnchor(0, 0.5).setPosition(-cx, 0).setScale(s, 1.4 * s);
    // The strip is one source pixel wide, drawn over the remaining width and starting on the last
    // column of image1, so the two overlap. The max keeps the width from going negative.
    v.image2 = st.newImageFrame(v.group.handle(), t->picture, BaseDir::Resource, Rect{w - 1, 0, 1, h},
                                std::max(0.0, W - w * s), h);
    v.image2.setAnchor(0, 0.5).setPosition(-cx + (w - 1) * s, 0).setYScale(1.4 * s);
    v.height = h * 1.4 * s;

    v.content = st.newGroup(v.group.handle());
    const Handle content = v.content.handle();
    const double left = -cx / 1.5, gap = W / 30;
    const double originX = g.CENTER_X - W / 2;
    double x = left, y = 0;
    // Counts cells across all rows and skips captions. It is raised as the parameter is taken, so
    // params[0] belongs to the cell with idParameter 1.
    std::size_t counter = 0;
    for (const auto& row : t->rows) {
        for (const auto& item : row) {
            if (item.type == LayoutType::Text) {
                Display c = caption(e, content, words(item.word), x, y);
                x += c.width() + gap;
                continue;
            }
            const BlockParam& param = record.params[counter++];
            ParamCell cell;
            cell.idParameter = int(counter);
            if (item.type == LayoutType::Cell) {
                const double bw = W / 10 * item.width, bh = W / 15;
                cell.tag = "cell";
                cell.typeParameter = "cell";
                cell.hit = st.newImage(content, "images/notVisible.png", BaseDir::Resource, bw, bh);
                cell.hit.setAnchor(0, 0.5).setPosition(x, y);
                cell.second = st.newRect(content, 0, 0, bw, W / 300);
                cell.second.setAnchor(0, 0).setPosition(x, y + bh / 2);
                TextOptions o;
                o.text = loadFormula(std::get<Formula>(param), std::nullopt, lists);
                o.width = bw;
                o.height = bh;
                o.fontSize = g.fontSize1;
                o.align = TextAlign::Center;
                cell.third = st.newText(content, o);
                cell.third.setPosition(x + bw / 2, y);
                x += bw + gap;
            } else {
                const double bw = 2 * W / 2.625, bh = W / 15;
                // A choice takes W / 40 off y before and after it is drawn, so its row adds W / 20
                // instead of W / 10. With W = 600 a choice in the first row sits at -15 and the
                // next row at 30.
                y -= W / 40;
                cell.tag = "function";
                cell.typeParameter = std::string(item.choice);
                // Places the box from the column's left edge, independent of x: with W = 525 and
                // CENTER_X = 262.5, it runs from -179 to 221.
                const double boxLeft = W / 25 - originX - bw / 2;
                cell.hit = st.newImage(content, "images/notVisible.png", BaseDir::Resource, bw, bh);
                cell.hit.setAnchor(0, 0.5).setPosition(boxLeft, y);
                TextOptions glyph;
                glyph.text = "◢";
                glyph.fontSize = g.fontSize2;
                cell.third = st.newText(content, glyph);
                cell.third.setPosition(boxLeft + bw, y).setRotation(45);
                TextOptions label;
                label.text = choiceLabel(item.choice, std::get<ChoiceParam>(param), record.name, lists);
                label.fontSize = g.fontSize1;
                cell.second = st.newText(content, label);
                cell.second.setAnchor(0, 0.5).setPosition(boxLeft, y);
                y -= W / 40;
            }
            v.cells.push_back(std::move(cell));
        }
        y += W / 10;
        x = left;
    }
    // Measured after the last row, because the height covers everything in the group. It centres
    // the content and is then copied to each cell, so it can't be set inside the loop.
    const double contentHeight = v.content.height();
    v.content.setY(-contentHeight / 2 + (t->event ? W / 10 : W / 40));
    for (auto& cell : v.cells) cell.heightParameters = contentHeight;
    return v;
}

// Only the block's pictures lose their colour; the captions and cells keep theirs. Passing false
// applies a default filter in place of the earlier one.
void setOff(BlockView& view, bool off) {
    Filter f;
    if (off) f.kind = FilterKind::Desaturate, f.intensity = 1;
    view.image1.setFilter(f);
    view.image2.setFilter(f);
}

}  // namespace lurvando::scripts
