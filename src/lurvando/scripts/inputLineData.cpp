// The variable and list dialog: the text dialog with the choice between the project and the
// object.

#include "lurvando/scripts/cellTouch.h"

#include <algorithm>
#include <memory>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/words.h"

namespace lurvando::scripts {

using namespace engine;

void inputLineData(Engine& e, const std::string& title, const std::string& subtitle,
                   std::function<std::string(const std::string&)> check, const std::string& initial,
                   std::function<void(DataInputResult)> callback) {
    const double W = g.W, w = W / 1.08 - 2 * W / 17, side = w / 12.5;
    auto locality = std::make_shared<std::string>("global");
    InputLineExtra extra;
    TextOptions probe;
    probe.text = words(17);
    probe.fontSize = g.fontSize1;
    Display measure = e.stage().newText({}, probe);
    const double cancelH = measure.height() + W / 30;
    measure.remove();
    extra.height = 2 * side + 2 * cancelH;
    Engine* ep = &e;
    extra.build = [ep, locality, side, cancelH, W](Handle group) {
        Stage& st = ep->stage();
        // The options stand where the buttons' tops first stood: above the buttons' centre line
        // by the room made for them and half a button.
        double y = -(2 * side + 2 * cancelH) - cancelH / 2;
        // Each option has both circles, the selected one shown: images/circle_checkbox_2.png
        // tinted for the selected option, images/circle_checkbox_1.png for the other.
        std::vector<Display> on, off, texts;
        const char* names[2] = {"global", "local"};
        for (int k = 0; k < 2; ++k) {
            TextOptions o;
            o.text = words(k == 0 ? 252 : 253);
            o.width = W / 1.4;
            Display t = st.newText(group, o);
            // Each option is as high as its circle, so the two circles stand apart.
            const double rowH = std::max(t.height(), side * 1.15);
            t.setAnchor(0.5, 0.5).setPosition(1.1 * g.CENTER_X, y + rowH / 2).setTag(std::string("data.option:") + names[k]);
            const double cx = g.CENTER_X - W / 2.75, cy = y + rowH / 2;
            Display c2 = st.newImage(group, "images/circle_checkbox_2.png", BaseDir::Resource, side, side);
            c2.setPosition(cx, cy).setFillColor(colors::kAccent).setVisible(k == 0);
            c2.setTag(std::string("data.selected:") + names[k]);
            Display c1 = st.newImage(group, "images/circle_checkbox_1.png", BaseDir::Resource, side, side);
            c1.setPosition(cx, cy).setVisible(k != 0);
            on.push_back(c2);
            off.push_back(c1);
            texts.push_back(t);
            y += rowH;
        }
        for (int k = 0; k < 2; ++k) {
            auto select = [locality, on, off, k, names](const TouchEvent& ev) {
                if (ev.phase != TouchPhase::Ended || *locality == names[k]) return true;
                *locality = names[k];
                for (std::size_t j = 0; j < 2; ++j) {
                    Display(on[j]).setVisible(int(j) == k);
                    Display(off[j]).setVisible(int(j) != k);
                }
                return true;
            };
            Display(on[std::size_t(k)]).addTouchListener(select);
            Display(off[std::size_t(k)]).addTouchListener(select);
            Display(texts[std::size_t(k)]).addTouchListener(select);
        }
    };
    newInputLineUntrimmedWithExtra(
        e, title, subtitle, check ? Validator(std::move(check)) : Validator(), initial,
        [locality, callback](InputResult r) {
            if (callback) callback({r.isOk, r.value, r.isOk ? *locality : std::string()});
        },
        extra);
}

}  // namespace lurvando::scripts
