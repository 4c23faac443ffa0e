/*
 * Builds a screen's title bar and gives the bar's back button and the device back key one shared
 * cell to call. topBar lays everything out in proportion to the display width, while button gives
 * each picture its touch handling and ripple. A press takes the input focus and plays the ripple;
 * a release runs whatever function the cell holds by then. The key listener reaches the back cell
 * through g.funBack, which each topBar call overwrites.
 */
#include "lurvando/frame/ui/createTopBar.h"

#include "lurvando/frame/ui/oneLine.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

const engine::Color kBarColor = engine::Color::rgb255(0, 43, 59);

// The released state, scale 0.75 and fully transparent, is also the one button gives a new ripple,
// so each press grows from the same start.
void animateRipple(engine::Engine& e, engine::Display ripple, bool pressed) {
    haloTo(e, ripple, pressed ? 1 : 0.75, pressed ? 0.25 : 0, 100);
}

engine::Display button(engine::Engine& e, engine::Handle group, const char* image, double x, double y, double side,
                       double rippleRadius, CallbackCellPtr cell, engine::Display& rippleOut) {
    using namespace engine;
    Stage& st = e.stage();
    Display b = st.newImage(group, image, BaseDir::Resource, side, side);
    if (!b) b = st.newRect(group, 0, 0, side, side);  // the picture is missing: keep the button usable
    b.setPosition(x, y);
    Display ripple = st.newCircle(group, x, y, rippleRadius);
    ripple.setFillColor({1, 1, 1, 1});
    ripple.setAlpha(0);
    ripple.setScale(0.75, 0.75);
    rippleOut = ripple;
    Engine* ep = &e;
    // The button holds the touch only from the press to its first move, so that it hears that
    // move even when it leaves the button (the ripple fades then); after it, a release elsewhere
    // reaches whatever lies there and never this button.
    b.addTouchListener([ep, b, ripple, cell](const TouchEvent& ev) {
        switch (ev.phase) {
            case TouchPhase::Began:
                ep->input().setFocus(ev.target, ev.id);
                animateRipple(*ep, ripple, true);
                break;
            case TouchPhase::Moved:
                ep->input().setFocus({}, ev.id);
                animateRipple(*ep, ripple, false);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                ep->input().setFocus({}, ev.id);
                animateRipple(*ep, ripple, false);
                // While focus is held, a release outside the button still arrives here if no move
                // came before it, so the position decides whether the cell is called.
                if (!b.worldBounds().contains(ev.x, ev.y)) break;
                if (cell && cell->slot) {
                    auto fn = cell->slot;  // the cell may be refilled by the call
                    // The empty argument tells a callback that the button was used; the device key
                    // passes "systemBack" instead.
                    fn(std::nullopt);
                }
                break;
        }
        return true;
    });
    return b;
}

}  // namespace

TopBar topBar(engine::Engine& e, engine::Handle group, const Title& title, CallbackCellPtr menuCell,
              CallbackCellPtr checkCell, CallbackCellPtr backCell) {
    using namespace engine;
    // Stored even when null, so that the key listener then lets the key pass instead of calling
    // the cell of an earlier bar.
    g.funBack = backCell;
    Stage& st = e.stage();
    // With W = 650 the bar is 100 high, the back picture 66.7 wide and the other two pictures
    // 38.1.
    const double W = g.W, H = W / 6.5, B = H / 1.5, S = B / 1.75;
    const double top = g.CENTER_Y - e.contentHeight() / 2;
    const double midY = top + H / 2;

    TopBar t;
    t.bar = st.newRect(group, g.CENTER_X, midY, W, H);
    t.bar.setFillColor(kBarColor);
    t.bar.setTag("topBar");
    Input* in = &e.input();
    t.bar.addTouchListener([in](const TouchEvent& ev) {
        // Focus keeps a touch that began on the bar with the bar when the finger slides off it;
        // ending or cancelling gives the focus up.
        if (ev.phase == TouchPhase::Began) in->setFocus(ev.target, ev.id);
        else if (ev.phase != TouchPhase::Moved) in->setFocus({}, ev.id);
        return true;
    });

    Display backRipple, menuRipple, checkRipple;
    // With W = 650, back and menu are centred 282.6 either side of the middle, and check 95.2 to
    // the left of menu.
    const double backX = g.CENTER_X - W / 2.3, menuX = g.CENTER_X + W / 2.3, checkX = menuX - 2.5 * S;
    t.back = button(e, group, "images/back.png", backX, midY, B, B / 2, backCell, backRipple);
    t.back.setTag("topBar.back");
    backRipple.setTag("topBar.back.ripple");

    std::string text = std::holds_alternative<int>(title) ? words(std::get<int>(title)) : std::get<std::string>(title);
    TextOptions o;
    o.fontSize = g.fontSize1;
    t.title = st.newText(group, o);
    // The text object must already have its font size, because the cut to one line is measured
    // with the object's own font.
    setBarTitle(t, text);
    t.title.setAnchor(0, 0.5);
    t.title.setPosition(backX + B, midY);
    t.title.setTag("topBar.title");

    // The ripple's radius comes from B although the picture is S wide, so it spreads past the
    // picture: 33.3 against a half width of 19 at W = 650.
    t.menu = button(e, group, "images/menu.png", menuX, midY, S, B / 2, menuCell, menuRipple);
    t.menu.setTag("topBar.menu");
    menuRipple.setTag("topBar.menu.ripple");
    t.check = button(e, group, "images/check.png", checkX, midY, S, B / 2, checkCell, checkRipple);
    t.check.setTag("topBar.check");
    t.check.setAlpha(0);

    // Drawing order: bar, back, its ripple, title, menu, its ripple, check, its ripple.
    for (Display d : {t.bar, t.back, backRipple, t.title, t.menu, menuRipple, t.check, checkRipple}) d.toFront();
    return t;
}

void setBarTitle(TopBar& bar, const std::string& text) { showOneLine(bar.title, text, g.W / 1.4); }

void installBackKeyListener(engine::Input& input) {
    input.addKeyListener([](const engine::KeyEvent& k) {
        if ((k.name != "back" && k.name != "deleteBack") || k.phase != "up" || !g.funBack || !g.funBack->slot)
            return false;
        // Copied because the callback may build another screen, which replaces g.funBack while the
        // function is still running.
        auto fn = g.funBack->slot;
        fn(std::string("systemBack"));
        return true;
    });
}

}  // namespace lurvando
