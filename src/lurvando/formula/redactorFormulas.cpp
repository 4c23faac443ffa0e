/*
 * Runs the formula editor screen: key touches change a formula that stays in the caller's script
 * list, so there is no copy to merge back on leaving. A touch goes through the key handler to one
 * dispatcher, which edits the tokens itself or opens a pad, the colour chooser, a text input or
 * the value display. Edits made here end in one refresh, which redraws the text from tokens and
 * cursor. A single shared slot owns the open editor, while listeners and timers hold weak pointers
 * and check that it is still open. Leaving runs in a fixed order: check, write, then close.
 */
#include "lurvando/formula/redactorFormulas.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Log.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/formula/arrayFormulas.h"
#include "lurvando/formula/checkFormula.h"
#include "lurvando/formula/colorChooser.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

using namespace engine;

// The digit and operator rows are 0.05 of full scale lighter in each component.
const Color kTypeKey{0.05f, 71 / 255.f + 0.05f, 93 / 255.f + 0.05f, 1};

enum class Action { Type, Backspace, Left, Right, Text, Value, Pad, Colour };

// Built by brace lists in type(), act() and pad(), so the order of the fields matters. Touch
// listeners and repeat timers keep copies, because the rows from keypad() are gone once the keys
// are drawn.
struct Key {
    std::string label;
    Action action = Action::Type;
    std::string symbol;  // what a typing key types; a pad key's pad kind
    bool repeats = false;
    int padTitle = 0;  // a pad key's title, a words index
};

Key type(const std::string& s) { return {s, Action::Type, s, false}; }
Key act(const std::string& label, Action a, bool repeats = false) { return {label, a, "", repeats}; }
Key pad(int label, const std::string& kind, int title) { return {words(label), Action::Pad, kind, false, title}; }

// The keypad, top row first. The properties key opens its pad under a longer title than it shows.
std::vector<std::vector<Key>> keypad() {
    // buildKeypad() divides the height by six and colours the first two rows differently, so a row
    // added or removed here needs both numbers changed there. Keys in a row share the width
    // equally.
    return {
        {pad(273, "functions", 273), pad(274, "properties", 291)},
        {pad(275, "device", 275), pad(276, "logics", 276), pad(277, "data", 277)},
        {type("("), type("7"), type("8"), type("9"), type(")"), act("⌫", Action::Backspace, true)},
        {act(words(278), Action::Text), type("4"), type("5"), type("6"), type("÷"), type("×")},
        {act("color", Action::Colour), type("1"), type("2"), type("3"), type("-"), type("+")},
        {act("<-", Action::Left, true), act("->", Action::Right, true), type("0"), type("."), type("="),
         act(words(279), Action::Value)},
    };
}

class Editor;
// The owning reference to the open editor. Resetting it lets the editor be destroyed as soon as no
// call still holds a locked pointer.
std::shared_ptr<Editor>& openEditor() {
    static std::shared_ptr<Editor> open;
    return open;
}

// Must be owned by a shared_ptr before open() runs, since open() and the key handlers call
// shared_from_this(), which throws otherwise.
class Editor : public FormulaEditor, public std::enable_shared_from_this<Editor> {
public:
    Editor(Engine& e, FormulaEditorArgs args) : e_(e), args_(std::move(args)) {}

    // Looked up by position on each call, so the block and parameter must keep their places in the
    // list while the editor is open. std::get throws if the parameter holds something other than a
    // formula; openFormulaEditor() tests that beforehand.
    Formula& formula() override { return std::get<Formula>((*args_.script)[args_.blockIndex].params[args_.paramIndex]); }
    std::size_t cursor() const override { return cursor_; }
    const std::string& mode() const override { return mode_; }
    void setMode(const std::string& mode) override { mode_ = mode; }

    void refreshFormula(std::optional<std::size_t> c) override {
        // With three tokens, a cursor of 9 becomes 4 and 0 becomes 1. Without an argument the
        // cursor is not clamped, so code that removes tokens has to move it first.
        if (c) cursor_ = std::clamp<std::size_t>(*c, 1, formula().size() + 1);
        text_.setText(args_.formulaText(formula(), cursor_));
        if (view_) view_->setContentHeight(text_.height());
    }

    void insertToken(const std::string& symbol) override {
        FormulaToken t;
        // "7" becomes a number token holding the integer 7, "." a number token holding text, and
        // "×" a token whose kind and value are both "×".
        if (symbol.size() == 1 && symbol[0] >= '0' && symbol[0] <= '9') t = {"number", std::int32_t(symbol[0] - '0')};
        else if (symbol == ".") t = {"number", std::string(".")};
        else t = {symbol, symbol};
        Formula& f = formula();
        // The cursor counts from 1 and stands before its token: cursor 2 inserts at index 1,
        // between the first and second tokens, and then becomes 3. With cursor at size + 1 this
        // appends.
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(cursor_ - 1), t);
        ++cursor_;
        refreshFormula(std::nullopt);
    }

    void back() override {
        // The back key closes the value display, as a touch on it does.
        if (closeValue_) return closeValueDisplay();
        // Tested after the value display, because that display also sets "block" and would
        // otherwise never be closed by Back. The closed_ test keeps a late back event from writing
        // and closing a second time.
        if (closed_ || mode_ == "block") return;
        if (!checkFormula(formula())) {
            funsL::notify(words(386));
            return;
        }
        // A formula that was not stored stays open on the keypad, not shown in the cell as if it were.
        if (!writeScripts()) return;
        close();
    }

    void open() {
        Stage& st = e_.stage();
        // The overlay and the title bar receive this cell while it is still empty; its slot is
        // filled at the end of open(), when everything back() uses exists.
        backCell_ = std::make_shared<CallbackCell>();
        overlay_.open("formula_editor", backCell_);
        group_ = st.newGroup();
        group_.setTag("screen.formula_editor");
        overlay_.add(group_);
        mode_ = "back";

        TopBar bar = topBar(e_, group_.handle(), Title{272}, nullptr, nullptr, backCell_);
        bar.menu.setAlpha(0);

        // Starts behind the last token, which is 1 for an empty formula. It has to be set before
        // the first refresh, which passes no cursor.
        cursor_ = formula().size() + 1;
        const double W = g.W, H = e_.contentHeight();
        const double top = g.CENTER_Y - H / 2, barBottom = top + W / 6.5;
        const double left = g.CENTER_X - W / 2;

        // The block as it is now; it is not redrawn while the formula changes.
        double boxHeight = 0;
        BlockPreview preview = args_.preview ? args_.preview() : BlockPreview{};
        if (preview.group) {
            // A block taller than a sixth of the screen is aligned by its top: with height 300 and
            // a box of 200, the group sits at -100 + 150 = 50, so its top is at -100, the box's
            // upper edge.
            boxHeight = std::min(preview.height, H / 6);
            Display box = st.newContainer(group_.handle(), W, boxHeight);
            box.setAnchor(0.5, 0.5).setPosition(g.CENTER_X, barBottom + boxHeight / 2);
            box.setTag("formula.preview");
            box.insert(preview.group);
            // The container's children are placed from its position, here its centre: the block's
            // top meets the box's top.
            preview.group.setPosition(0, -boxHeight / 2 + preview.height / 2);
        }

        widgets::ScrollViewOptions so;
        so.parent = group_.handle();
        so.left = left;
        so.top = barBottom + boxHeight;
        so.width = W;
        // The preview takes its height from this view, not from the keypad. With 1000 below the
        // bar and a box of 150, the view gets 350 and the keys still start 500 below the bar.
        so.height = std::max(0.0, (H - W / 6.5) / 2 - boxHeight);
        view_ = widgets::ScrollView::create(e_, so);
        view_->view().setTag("formula.view");
        TextOptions to;
        to.width = W;
        to.fontSize = g.fontSize0;
        to.align = TextAlign::Left;
        text_ = st.newText(view_->content().handle(), to);
        text_.setAnchor(0, 0).setPosition(0, 0);
        text_.setFillColor({1, 1, 1, 1});
        text_.setTag("formula.text");
        refreshFormula(std::nullopt);

        buildKeypad(so.top + so.height, top + H - 50, left);

        // The cell is a member of the editor, so a strong pointer in its slot would form a cycle
        // and keep the editor alive after closing.
        std::weak_ptr<Editor> weak = shared_from_this();
        backCell_->slot = [weak](std::optional<std::string>) {
            if (auto ed = weak.lock()) ed->back();
        };
    }

private:
    void buildKeypad(double rowsTop, double rowsBottom, double left) {
        Stage& st = e_.stage();
        const double W = g.W, rowH = std::max(0.0, rowsBottom - rowsTop) / 6;
        auto rows = keypad();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const double keyW = W / double(rows[r].size());
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                const Key& key = rows[r][k];
                // Rectangles are placed by their centres, hence the half steps: two keys in a row
                // sit at a quarter and three quarters of the width.
                double cx = left + keyW * (double(k) + 0.5), cy = rowsTop + rowH * (double(r) + 0.5);
                Display rect = st.newRect(group_.handle(), cx, cy, keyW, rowH);
                rect.setFillColor(r < 2 ? colors::kRow : kTypeKey);
                rect.setStrokeColor(colors::kBackground).setStrokeWidth(W / 200);
                rect.setTag("formula.key." + key.label);
                TextOptions lo;
                lo.text = key.label;
                lo.fontSize = g.fontSize1;
                lo.x = cx;
                lo.y = cy;
                Display label = st.newText(group_.handle(), lo);
                label.setFillColor({1, 1, 1, 1});
                // A long caption is made smaller so that it stays inside its key.
                if (label.width() > keyW * 0.92) label.setScale(keyW * 0.92 / label.width(), keyW * 0.92 / label.width());
                std::weak_ptr<Editor> weak = shared_from_this();
                rect.addTouchListener([weak, key, rect](const TouchEvent& ev) {
                    auto ed = weak.lock();
                    if (!ed || ed->closed_) return true;
                    ed->onKeyTouch(key, rect, ev);
                    return true;
                });
            }
        }
    }

    // Ended and Cancelled share the release path at the bottom, so an interrupted touch also stops
    // the repeat and restores the key's look.
    void onKeyTouch(const Key& key, Display rect, const TouchEvent& ev) {
        if (ev.phase == TouchPhase::Moved) return;
        if (ev.phase == TouchPhase::Began) {
            rect.setAlpha(0.75);
            e_.input().setFocus(rect.handle(), ev.id);
            // Needed before a new repeat can start: when a second finger presses a key,
            // overwriting repeat_ would leave the first key's timer running with nothing left to
            // cancel it.
            stopRepeat();
            run(key);
            if (key.repeats && !closed_) startRepeat(key);
            return;
        }
        stopRepeat();
        rect.setAlpha(1);
        e_.input().setFocus({}, ev.id);
    }

    // One handle holds the pending delayed call and, once it has fired, the repeating call.
    void startRepeat(const Key& key) {
        // A key held for one second acts at once, pauses, and then acts from about 500 ms on,
        // since the repeating timer waits its own 50 ms after the first 450.
        std::weak_ptr<Editor> weak = shared_from_this();
        repeat_ = e_.timers().add(450, [weak, key](const TimerEvent&) {
            auto ed = weak.lock();
            if (!ed || ed->closed_) return;
            ed->repeat_ = ed->e_.timers().add(
                50,
                [weak, key](const TimerEvent&) {
                    if (auto again = weak.lock(); again && !again->closed_ && again->group_.alive()) again->run(key);
                },
                0);
        });
    }
    void stopRepeat() {
        if (repeat_) e_.timers().cancel(repeat_);
        // Zero means that no timer is pending, which makes repeated calls harmless.
        repeat_ = 0;
    }

    void run(const Key& key) {
        switch (key.action) {
            case Action::Type: insertToken(key.symbol); break;
            case Action::Backspace:
                // At cursor 1 nothing stands before the cursor. At cursor 4 the cursor becomes 3
                // and index 2, the third token, is erased.
                if (cursor_ > 1) {
                    --cursor_;
                    formula().erase(formula().begin() + static_cast<std::ptrdiff_t>(cursor_ - 1));
                    refreshFormula(std::nullopt);
                }
                break;
            case Action::Left:
                if (cursor_ > 1) refreshFormula(cursor_ - 1);
                break;
            case Action::Right:
                // The last position is one past the tokens: with two tokens the cursor stops at 3.
                if (cursor_ <= formula().size()) refreshFormula(cursor_ + 1);
                break;
            case Action::Text: textKey(); break;
            case Action::Value: showFormulaValue(); break;
            case Action::Colour: openColorChooser(e_, *this); break;
            case Action::Pad: openPad(key); break;
        }
    }

    // A pad over this screen; it inserts into the formula itself and hands the new cursor back.
    void openPad(const Key& key) {
        std::weak_ptr<Editor> weak = shared_from_this();
        scene_arrayFormulas(
            e_, Title{key.padTitle}, key.symbol,
            [weak](std::optional<std::size_t> c) {
                // An empty result leaves the cursor where it was and only redraws the text.
                if (auto ed = weak.lock(); ed && !ed->closed_) ed->refreshFormula(c);
            },
            formula(), cursor_);
    }

    // The text key: edits the text token just before the cursor, else inserts a new one. The text
    // is kept exactly as typed; the mode stays "back" meanwhile.
    void textKey() {
        // Cursor 3 looks at index 1, the second token. The cursor_ > 1 test must come first, as
        // the unsigned subtraction would wrap at cursor 1.
        const bool editing = cursor_ > 1 && formula()[cursor_ - 2].kind == "text";
        std::string initial;
        if (editing)
            if (auto s = std::get_if<std::string>(&formula()[cursor_ - 2].value)) initial = *s;
        std::weak_ptr<Editor> weak = shared_from_this();
        newInputLineUntrimmed(e_, words(editing ? 281 : 280), words(282), nullptr, initial,
                              [weak, editing](InputResult r) {
                                  auto ed = weak.lock();
                                  if (!ed || ed->closed_ || !r.isOk) return;
                                  Formula& f = ed->formula();
                                  std::size_t c = ed->cursor_;
                                  // Tested again because the formula can change while the input
                                  // line is open. If the token before the cursor is no longer a
                                  // text, the answer is inserted as a new token instead of
                                  // overwriting another kind.
                                  if (editing && c > 1 && c - 2 < f.size() && f[c - 2].kind == "text") {
                                      f[c - 2].value = r.value;
                                  } else {
                                      f.insert(f.begin() + static_cast<std::ptrdiff_t>(c - 1), FormulaToken{"text", r.value});
                                      ++ed->cursor_;
                                  }
                                  ed->refreshFormula(std::nullopt);
                              });
    }

    // The value display: a panel with the check's value over a layer that takes every touch; a
    // touch that ends on it closes the display.
    void showFormulaValue() {
        Stage& st = e_.stage();
        mode_ = "block";
        const double W = g.W, H = e_.contentHeight();
        Display layer = st.newRect(group_.handle(), g.CENTER_X, g.CENTER_Y, W, H);
        layer.setFillColor({0, 0, 0, 0.5f});
        layer.setTag("formula.valueLayer");
        Display panelGroup = st.newGroup(group_.handle());
        TextOptions to;
        // The check's result is passed on untested, so this key also opens the display for a
        // formula without a value, which back() refuses.
        to.text = formulaValueText(checkFormula(formula()));
        to.width = W / 1.6;
        to.fontSize = g.fontSize1 * 1.5;
        to.align = TextAlign::Center;
        to.x = g.CENTER_X;
        to.y = g.CENTER_Y;
        double textH = 0;
        {
            // The panel needs the wrapped text's height but must be drawn before the text to lie
            // beneath it. A throwaway text is measured first and the visible one is created last.
            Display probe = st.newText(panelGroup.handle(), to);
            textH = probe.height();
            probe.remove();
        }
        Display panel = st.newRoundedRect(panelGroup.handle(), g.CENTER_X, g.CENTER_Y, W / 1.2, textH + W / 20, g.roundedRect);
        panel.setFillColor(colors::kPanel);
        Display white = st.newRect(panelGroup.handle(), g.CENTER_X, g.CENTER_Y, W / 1.6, textH + W / 20);
        white.setFillColor({1, 1, 1, 1});
        Display value = st.newText(panelGroup.handle(), to);
        value.setFillColor({0, 0, 0, 1});
        value.setTag("formula.value");
        for (Display d : {layer, panelGroup}) fadeIn(e_, d, 150);
        std::weak_ptr<Editor> weak = shared_from_this();
        // Capturing this directly is enough, because the function is stored in the editor itself.
        // The mode returns to "back" at once, while the layer and the panel are still fading out.
        closeValue_ = [this, layer, panelGroup] {
            fadeOutAndRemove(e_, layer, 150);
            fadeOutAndRemove(e_, panelGroup, 150);
            mode_ = "back";
        };
        layer.addTouchListener([weak](const TouchEvent& ev) {
            auto ed = weak.lock();
            if (ed && (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled)) ed->closeValueDisplay();
            return true;
        });
    }

    // Closes the value display once, whichever of its touch and the back key comes first.
    void closeValueDisplay() {
        if (!closeValue_) return;
        // Emptied before the call, so touches that reach the fading layer find nothing to close;
        // the local copy keeps the captured displays until the function returns.
        auto close = std::exchange(closeValue_, nullptr);
        close();
    }

    void close() {
        // Set first, so that pending listeners, timers and input callbacks do nothing from here
        // on.
        closed_ = true;
        stopRepeat();
        std::string cellText = args_.formulaText(formula(), std::nullopt);
        overlay_.close();
        auto hold = openEditor();  // this editor lives until the end of this call
        // Compared first, so that an editor which has since taken the slot is not dropped. The
        // slot is cleared before onClose runs, so that callback may open another editor.
        if (openEditor().get() == this) openEditor().reset();
        if (args_.onClose) args_.onClose(cellText);
    }

    // The whole list, written atomically, also when nothing changed; a failed write is shown in a
    // notice. Without an open object there is nothing to write to and the editor may close.
    bool writeScripts() {
        auto object = openObject();
        if (!object) {
            log::error("formula editor: no open object to write the scripts of");
            return true;
        }
        // The formula was edited inside this list, so writing the list stores the change. A false
        // result makes back() leave the editor open.
        return funsL::landed(funsL::writeScripts(*object, *args_.script));
    }

    Engine& e_;
    // Built from e_, which therefore has to stay declared before it.
    ScreenShell::Overlay overlay_{e_};
    // The script pointer inside is not owned; the list must outlive the editor.
    FormulaEditorArgs args_;
    // Ranges from 1 to the token count plus 1.
    std::size_t cursor_ = 1;
    std::string mode_ = "back";
    bool closed_ = false;
    std::function<void()> closeValue_;  // set while the value display is shown
    CallbackCellPtr backCell_;
    Display group_, text_;
    std::shared_ptr<widgets::ScrollView> view_;
    Timers::Id repeat_ = 0;
};

}  // namespace

bool openFormulaEditor(Engine& e, FormulaEditorArgs args) {
    // Refusals come before the slot is touched, so a refused call leaves an editor that is already
    // open as it was.
    if (!args.script || !args.formulaText || args.blockIndex >= args.script->size()) return false;
    auto& params = (*args.script)[args.blockIndex].params;
    if (args.paramIndex >= params.size() || !std::holds_alternative<Formula>(params[args.paramIndex])) return false;
    auto ed = std::make_shared<Editor>(e, std::move(args));
    // Stored before open() so that the editor has its lasting owner when callbacks are set up; an
    // editor held here before loses this reference.
    openEditor() = ed;
    ed->open();
    return true;
}

// The pointer is borrowed and becomes invalid once the editor closes, so fetch it anew instead of
// keeping it.
FormulaEditor* currentFormulaEditor() {
    auto& ed = openEditor();
    return ed ? ed.get() : nullptr;
}

}  // namespace lurvando::formula
