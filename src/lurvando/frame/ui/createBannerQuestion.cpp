/*
 * Builds the whole question dialog in one call, then returns and leaves the touch listeners to run
 * it. The question text is measured first, the buttons are placed under it, and the panel is sized
 * last to hold both. The two button listeners share a closed flag and their listener ids through
 * shared pointers, so the first release of either button takes all the listeners off, fades the
 * dialog out and reports the answer.
 */
#include "lurvando/frame/ui/createBannerQuestion.h"

#include <memory>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando {

void newBannerQuestion(engine::Engine& e, const std::string& question, std::function<void(QuestionResult)> callback,
                       std::optional<std::string> cancelText, std::optional<std::string> confirmText,
                       engine::Handle parent) {
    using namespace engine;
    // A cancel label passed without a confirm label is overwritten here; the caller's wording is
    // kept only together with a confirm label.
    if (!confirmText) {
        cancelText = words(55);
        confirmText = words(56);
    }
    if (!cancelText) cancelText = words(55);
    Stage& st = e.stage();
    Handle host = st.alive(parent) ? parent : dialogHost(e);
    // Q is the wrap width of the text and also the span whose right end holds the confirm button:
    // at W = 720 the panel is about 621 wide and Q about 525, leaving 48 free on each side.
    const double W = g.W, Q = W / 1.16 - W / 7.5;

    Display dim = st.newRect(host, g.CENTER_X, g.CENTER_Y, W, e.contentHeight());
    dim.setFillColor({0, 0, 0, 0.6f});
    dim.setTag("question.dim");
    Display panelGroup = st.newGroup(host);
    const double top = g.CENTER_Y;  // laid out from here, then moved up by half its height
    Display panel = st.newRoundedRect(panelGroup.handle(), g.CENTER_X, top, W / 1.16, 10, g.roundedRect);
    panel.setFillColor(colors::kPanel);
    panel.setAnchor(0.5, 0);

    TextOptions qo;
    qo.text = question;
    qo.width = Q;
    qo.fontSize = g.fontSize1;
    Display text = st.newText(panelGroup.handle(), qo);
    text.setAnchor(0.5, 0);
    text.setPosition(g.CENTER_X, top + W / 15);
    text.setTag("question.text");
    const double buttonsTop = top + W / 15 + text.height() + W / 7.5;

    auto makeButton = [&](const std::string& label, double rightEdge, double padX, bool ok,
                          Display& labelOut) -> Display {
        TextOptions lo;
        lo.text = label;
        lo.fontSize = g.fontSize1;
        Display l = st.newText(panelGroup.handle(), lo);
        l.setFillColor(colors::kAccent);
        double bw = l.width() + padX, bh = l.height() + W / 30;
        Display b = st.newRoundedRect(panelGroup.handle(), rightEdge - bw / 2, buttonsTop + bh / 2, bw, bh, g.roundedRect);
        b.setFillColor(colors::kPanel);
        l.setPosition(b.x(), b.y());
        l.toFront();
        b.setTag(ok ? "question.ok" : "question.cancel");
        labelOut = l;
        return b;
    };
    Display okLabel, cancelLabel;
    Display okButton = makeButton(*confirmText, g.CENTER_X + Q / 2, W / 10, true, okLabel);
    double okLeft = okButton.x() - okButton.width() / 2;
    Display cancelButton = makeButton(*cancelText, okLeft - W / 40, W / 20, false, cancelLabel);
    double bottom = buttonsTop + okButton.height();
    // The panel started 10 high with its top edge at top. With a final height H it spans top to
    // top + H, so moving the group by -H / 2 centres it on CENTER_Y.
    panel.setHeight(bottom - top + W / 30);
    panelGroup.setY(-panel.height() / 2);

    // Fade in.
    for (Display d : {dim, panelGroup}) fadeIn(e, d, 150);

    auto swallow = [](const TouchEvent&) { return true; };
    std::uint64_t dimListener = dim.addTouchListener(swallow);
    std::uint64_t panelListener = panel.addTouchListener(swallow);
    auto closed = std::make_shared<bool>(false);
    struct Ids {
        std::uint64_t ok = 0, cancel = 0;
    };
    // The handlers are built before addTouchListener returns their ids, so they read them through
    // this shared struct, filled in at the end.
    auto ids = std::make_shared<Ids>();
    Engine* ep = &e;
    auto handler = [=](bool isOk, Display self) {
        return [=](const TouchEvent& ev) mutable {
            if (*closed) return true;
            if (ev.phase == TouchPhase::Began) self.setFillColor(colors::kPanelPressed);
            else if (ev.phase == TouchPhase::Moved) self.setFillColor(colors::kPanel);
            else {
                self.setFillColor(colors::kPanel);
                *closed = true;
                // handler is not mutable, so the copies captured through it are const in here;
                // Display(...) makes a temporary that can be changed.
                Display(okButton).removeTouchListener(ids->ok);
                Display(cancelButton).removeTouchListener(ids->cancel);
                Display(dim).removeTouchListener(dimListener);
                Display(panel).removeTouchListener(panelListener);
                for (Display d : {dim, panelGroup}) fadeOutAndRemove(*ep, d);
                if (callback) callback({isOk});
            }
            return true;
        };
    };
    ids->ok = okButton.addTouchListener(handler(true, okButton));
    ids->cancel = cancelButton.addTouchListener(handler(false, cancelButton));
}

}  // namespace lurvando
