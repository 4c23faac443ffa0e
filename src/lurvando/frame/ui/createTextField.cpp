/*
 * Runs a modal text dialog: open builds the objects, a Dialog shared with their listeners holds
 * the state, and four thin functions at the end choose trimming and the extra part. An edit goes
 * through check, which shows the validator's message and dims or enables OK, then through grow,
 * which fits the box to its lines; both call layout when heights change. close ends the dialog
 * once and hands over the result. The panel's touch listener owns the Dialog, while the other
 * listeners hold weak pointers.
 */
#include "lurvando/frame/ui/createTextField.h"

#include <algorithm>
#include <memory>

#include "engine/widgets/TextEntry.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando {

// Empty or all-blank text returns early, since substr throws on a start of npos. Otherwise b - a +
// 1 counts both end characters: " ab " gives a = 1 and b = 2, so "ab".
std::string trimSpace(const std::string& text) {
    const char* ws = " \t\n\v\f\r";
    auto a = text.find_first_not_of(ws);
    if (a == std::string::npos) return "";
    auto b = text.find_last_not_of(ws);
    return text.substr(a, b - a + 1);
}

namespace {

using namespace engine;


struct Dialog : std::enable_shared_from_this<Dialog> {
    Engine* e = nullptr;
    bool trim = true;
    Validator validator;
    std::function<void(InputResult)> callback;
    double W = 720, T = 0, top = 0;
    Display dim, panelGroup, panel, content, title, label, underline, message, buttons;
    Display okButton, okLabel, cancelButton, cancelLabel;
    std::shared_ptr<widgets::TextEntry> box;
    std::uint64_t dimId = 0, panelId = 0, okId = 0, cancelId = 0;
    bool closed = false;
    std::string lastText;
    Display extra;        // the caller's part above the buttons, its y on the buttons' centre line
    double extraH = 0;

    std::string prepared(const std::string& s) const { return trim ? trimSpace(s) : s; }

    // Restacks the buttons and the extra part from measured heights, so texts and box must have
    // their new content and size before the call. C leaves out the W / 17 margin above the first
    // text, and the gap has to cover it: at W = 720, without an extra part, a shown message gets a
    // gap of 72, about 42 of it margin, which leaves roughly 30 between message and buttons.
    void layout() {
        // Without a title the content begins with the label.
        double contentTop = title.text().empty() ? h(label).y : h(title).y, contentBottom = h(message).bottom();
        double C = contentBottom - contentTop;
        double gap = message.text().empty() ? W / 30 : W / 10;
        double buttonsTop = top + C + gap + extraH;
        double bh = okButton.height();
        okButton.setY(buttonsTop + bh / 2);
        if (extra) extra.setY(okButton.y());
        okLabel.setY(okButton.y());
        cancelButton.setY(okButton.y());
        cancelLabel.setY(okButton.y());
        panel.setHeight(C + gap + extraH + bh + W / 30);
        panelGroup.setY(-panel.height() / 2);
    }
    // layout ends by moving the group, so raw world bounds would carry the last shift into the
    // next pass. With the group at y -150, an object seen at 400 is at 550 in group units.
    Rect h(Display d) const {
        // Bounds in the panel group's own units (the group only moves vertically).
        Rect r = d.worldBounds();
        r.y -= panelGroup.y();
        return r;
    }

    // Restyles and lays out only when the message changes, so further typing under the same
    // refusal moves nothing. Without a validator the answer is always empty, which accepts the
    // text.
    void check(const std::string& text) {
        std::string answer = validator ? validator(prepared(text)) : "";
        std::string before = message.text();
        message.setText(answer);
        if (!answer.empty() && answer != before) {
            label.setFillColor(colors::kError);
            underline.setFillColor(colors::kError);
            layout();
            // The alpha doubles as the disabled flag: the button handler ignores touches while the
            // label's alpha is 0.9 or less.
            okLabel.setFillColor({1, 1, 1, 1});
            okLabel.setAlpha(0.25);
        } else if (answer.empty() && !before.empty()) {
            label.setFillColor(colors::kAccent);
            underline.setFillColor(colors::kAccent);
            layout();
            okLabel.setFillColor(colors::kAccent);
            okLabel.setAlpha(1);
        }
    }

    static int breaks(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

    // Resizes only when the number of line breaks changes and is below 6, so from the seventh line
    // on the box keeps its size. One break gives T / 12 * 2, about 97 at T = 582; five give half
    // of T, 291. The box is resized first because the underline and message are placed from its
    // new bottom edge.
    void grow(const std::string& before, const std::string& now) {
        int nb = breaks(now);
        if (nb == breaks(before) || nb >= 6) return;
        double hgt = T / 12 * (nb + 1);
        box->setSize(T, hgt);
        Rect b = h(box->view());
        underline.setY(b.bottom() + underline.height() / 2);
        message.setY(b.bottom() + underline.height() + W / 34);
        layout();
    }

    void close(bool ok) {
        if (closed) return;
        // Set before the box gives up focus, so an editing event sent during the teardown is
        // dropped by the box's listener.
        closed = true;
        std::string value = ok ? prepared(box->text()) : "";
        box->releaseFocus();
        box->setEditable(false);
        okButton.removeTouchListener(okId);
        cancelButton.removeTouchListener(cancelId);
        dim.removeTouchListener(dimId);
        // This can release the dialog's lasting owner. The listener that called close still holds
        // a locked pointer, which keeps the members used below valid until close returns.
        panel.removeTouchListener(panelId);
        fadeOutAndRemove(*e, dim);
        box->view().remove();
        fadeOutAndRemove(*e, panelGroup);
        if (callback) callback({ok, value});
    }
};

void open(Engine& e, const std::string& titleText, const std::string& labelText, Validator validator,
          const std::string& initial, std::function<void(InputResult)> callback, bool trim,
          const InputLineExtra* extraPart = nullptr) {
    auto d = std::make_shared<Dialog>();
    d->e = &e;
    d->trim = trim;
    d->validator = std::move(validator);
    d->callback = std::move(callback);
    Stage& st = e.stage();
    Handle host = dialogHost(e);
    const double W = g.W, T = W / 1.08 - 2 * W / 17;
    d->W = W, d->T = T, d->top = g.CENTER_Y;

    d->dim = st.newRect(host, g.CENTER_X, g.CENTER_Y, W, e.contentHeight());
    d->dim.setFillColor({0, 0, 0, 0.6f});
    d->dim.setTag("input.dim");
    d->panelGroup = st.newGroup(host);
    Handle pg = d->panelGroup.handle();
    d->panel = st.newRoundedRect(pg, g.CENTER_X, d->top, W / 1.08, 10, g.roundedRect);
    d->panel.setAnchor(0.5, 0);
    d->panel.setFillColor(colors::kPanel);
    d->panel.setTag("input.panel");
    for (Display x : {d->dim, d->panel}) fadeIn(e, x, 150);

    TextOptions to;
    to.text = titleText;
    to.width = T;
    to.fontSize = g.fontSize0;
    to.align = TextAlign::Center;
    d->title = st.newText(pg, to);
    d->title.setAnchor(0.5, 0);
    d->title.setPosition(g.CENTER_X, d->top + W / 17);
    d->title.setTag("input.title");

    TextOptions lo;
    lo.text = labelText;
    lo.width = T;
    lo.fontSize = g.fontSize2;
    d->label = st.newText(pg, lo);
    // The label's centre W / 17 under the title; a dialog without a title has no band for it,
    // the label taking the title's place at the panel's top.
    double labelY = titleText.empty() ? d->top + W / 17 + d->label.height() / 2
                                      : d->title.y() + d->title.height() + W / 17;
    d->label.setPosition(g.CENTER_X, labelY);
    d->label.setTag("input.label");

    widgets::TextEntryOptions bo;
    bo.parent = pg;
    bo.mode = widgets::TextEntryMode::Box;
    bo.left = g.CENTER_X - T / 2;
    // The label is placed by its centre, so adding its full height leaves half a label height
    // free: a label 40 high ends at labelY + 20 and the box starts at labelY + 40.
    bo.top = labelY + d->label.height();
    bo.width = T;
    bo.height = T / 10;
    bo.fontSize = 25;
    bo.text = initial;
    d->box = widgets::TextEntry::create(e, bo);
    d->box->view().setTag("input.box");
    double boxBottom = bo.top + bo.height;

    d->underline = st.newRect(pg, g.CENTER_X, boxBottom + W / 150 / 2, T, W / 150);
    d->underline.setFillColor({1, 1, 1, 1});
    TextOptions mo;
    // A non-empty placeholder, so the first check at the end of open sees a change even when the
    // text is accepted, and therefore sets the colours and runs layout.
    mo.text = "--";
    mo.width = T;
    mo.fontSize = g.fontSize2;
    d->message = st.newText(pg, mo);
    d->message.setAnchor(0.5, 0);
    d->message.setPosition(g.CENTER_X, boxBottom + W / 150 + W / 34);
    d->message.setFillColor(colors::kError);
    d->message.setTag("input.message");

    auto makeButton = [&](const std::string& text, double rightEdge, double padX, Display& labelOut) {
        TextOptions o;
        o.text = text;
        o.fontSize = g.fontSize1;
        Display l = st.newText(pg, o);
        l.setFillColor(colors::kAccent);
        double bw = l.width() + padX, bh = l.height() + W / 30;
        Display b = st.newRoundedRect(pg, rightEdge - bw / 2, d->top + bh / 2, bw, bh, g.roundedRect);
        b.setFillColor(colors::kPanel);
        l.setPosition(b.x(), b.y());
        l.toFront();
        labelOut = l;
        return b;
    };
    d->okButton = makeButton(words(16), g.CENTER_X + T / 2, W / 10, d->okLabel);
    d->okButton.setTag("input.ok");
    d->cancelButton = makeButton(words(17), d->okButton.x() - d->okButton.width() / 2 - W / 40, W / 20, d->cancelLabel);
    d->cancelButton.setTag("input.cancel");

    std::weak_ptr<Dialog> weak = d;
    auto buttonHandler = [weak](bool ok) {
        return [weak, ok](const TouchEvent& ev) {
            auto dl = weak.lock();
            if (!dl || dl->closed) return true;
            Display self = ok ? dl->okButton : dl->cancelButton;
            Display lab = ok ? dl->okLabel : dl->cancelLabel;
            // Only OK's label is ever dimmed, so Cancel still works while a message shows.
            if (lab.alpha() <= 0.9) return true;
            if (ev.phase == TouchPhase::Began) self.setFillColor(colors::kPanelPressed);
            else if (ev.phase == TouchPhase::Moved) self.setFillColor(colors::kPanel);
            else {
                self.setFillColor(colors::kPanel);
                dl->close(ok);
            }
            return true;
        };
    };
    // The dialog object lives as long as its listeners do (the panel's holds it).
    d->okId = d->okButton.addTouchListener(buttonHandler(true));
    d->cancelId = d->cancelButton.addTouchListener(buttonHandler(false));
    d->dimId = d->dim.addTouchListener([weak](const TouchEvent& ev) {
        auto dl = weak.lock();
        if (dl && ev.phase == TouchPhase::Ended) dl->close(false);
        return true;
    });
    // Returning true keeps taps on the panel from reaching the dim behind it, whose listener would
    // cancel the dialog.
    d->panelId = d->panel.addTouchListener([d](const TouchEvent&) { return true; });

    // extraH must be set before layout, which adds it above the buttons. The extra part is read
    // only during this call, so the caller's struct need not outlive it.
    if (extraPart && extraPart->build) {
        d->extraH = extraPart->height;
        d->extra = st.newGroup(pg);
        extraPart->build(d->extra.handle());
        d->layout();
    }

    d->lastText = d->box->text();
    // A strong pointer here would form a cycle, since the dialog owns the box and the box keeps
    // this listener.
    d->box->setListener([weak](const widgets::TextEntryEvent& ev) {
        auto dl = weak.lock();
        if (!dl || dl->closed || ev.phase != widgets::TextEntryEvent::Phase::Editing) return;
        dl->check(ev.text);
        dl->grow(dl->lastText, ev.text);
        dl->lastText = ev.text;
    });
    d->box->focus();
    if (!initial.empty()) d->box->selectAll();
    // Runs last because it lays out the finished objects. If the validator refuses the starting
    // text, its message and the dimmed OK show as soon as the dialog opens.
    d->check(d->box->text());
}

}  // namespace

void newInputLine(Engine& e, const std::string& title, const std::string& label, Validator validator,
                  const std::string& initial, std::function<void(InputResult)> callback) {
    open(e, title, label, std::move(validator), initial, std::move(callback), true);
}

void newInputLineWithExtra(Engine& e, const std::string& title, const std::string& label, Validator validator,
                           const std::string& initial, std::function<void(InputResult)> callback,
                           const InputLineExtra& extra) {
    open(e, title, label, std::move(validator), initial, std::move(callback), true, &extra);
}

void newInputLineUntrimmedWithExtra(Engine& e, const std::string& title, const std::string& label,
                                    Validator validator, const std::string& initial,
                                    std::function<void(InputResult)> callback, const InputLineExtra& extra) {
    open(e, title, label, std::move(validator), initial, std::move(callback), false, &extra);
}

// With trimming off, " a " reaches the validator and the callback with its blanks, where
// newInputLine would pass "a".
void newInputLineUntrimmed(Engine& e, const std::string& title, const std::string& label, Validator validator,
                           const std::string& initial, std::function<void(InputResult)> callback) {
    open(e, title, label, std::move(validator), initial, std::move(callback), false);
}

}  // namespace lurvando
