/*
 * Runs a one-line text dialog with a portrait or landscape choice, then turns its answer into a
 * stored project. The dialog's callback hands over the text and the orientation together, and
 * createProject takes the two as plain values, so the halves share no state. Storing goes through
 * a chain of steps that each return early on failure, and the screen changes only after the last
 * one.
 */
#include "lurvando/browser/newProject.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

namespace lurvando::browser {

using namespace engine;

void inputLineProject(Engine& e, const std::string& text, Validator validator, const std::string& initial,
                      std::function<void(const ProjectInput&)> callback) {
    // Held on the heap because the touch handlers and the result callback run after this function
    // has returned, and all must see the same value.
    auto choice = std::make_shared<Orientation>(Orientation::Vertical);
    const double W = g.W, T = W / 1.08 - 2 * W / 17;
    InputLineExtra extra;
    // With W = 720, T is about 582, so the strip is about 116 units high and the pictures below
    // are about 58 wide.
    extra.height = T / 5;
    Engine* ep = &e;
    extra.build = [ep, choice, T](Handle group) {
        Stage& st = ep->stage();
        const double pic = T / 10, radio = T / 12.5, y = -T / 5;
        struct Side {
            Display picture, radio, disc;
        };
        // Still empty when paint captures it; the loop below fills it, so paint may run only after
        // that loop.
        auto sides = std::make_shared<std::array<Side, 2>>();
        auto paint = [sides, choice] {
            for (int i = 0; i < 2; ++i) {
                // Comparing two booleans covers both sides: with Horizontal chosen, i = 1 gives
                // false == false, so the second radio is lit.
                bool chosen = (i == 0) == (*choice == Orientation::Vertical);
                Display r = (*sides)[std::size_t(i)].radio;
                r.setFillImage(chosen ? "images/circle_checkbox_2.png" : "images/circle_checkbox_1.png", BaseDir::Resource);
                r.setFillColor(chosen ? colors::kAccent : Color{1, 1, 1, 1});
                r.setAlpha(chosen ? 1 : 0.9);
            }
        };
        for (int i = 0; i < 2; ++i) {
            Side& sd = (*sides)[std::size_t(i)];
            double x = g.CENTER_X + (i == 0 ? -T / 4 : T / 4);
            double rx = x - 1.75 * pic;
            sd.disc = st.newCircle(group, rx, y, radio);
            sd.disc.setFillColor({1, 1, 1, 0.125f});
            sd.disc.setAlpha(0);
            sd.disc.setScale(i == 0 ? 0.5 : 0.75, i == 0 ? 0.5 : 0.75);
            sd.picture = st.newImage(group, "images/mobile.png", BaseDir::Resource, pic, pic);
            // A plain rectangle stands in when the image yields no object, so the choice can still
            // be touched.
            if (!sd.picture) sd.picture = st.newRect(group, 0, 0, pic, pic);
            sd.picture.setPosition(x, y);
            sd.picture.setAlpha(0.9);
            if (i == 1) sd.picture.setRotation(90);
            sd.picture.setTag(i == 0 ? "orientation.portrait" : "orientation.landscape");
            sd.radio = st.newImage(group, "images/circle_checkbox_1.png", BaseDir::Resource, radio, radio);
            if (!sd.radio) sd.radio = st.newRect(group, 0, 0, radio, radio);
            sd.radio.setPosition(rx, y);
            sd.radio.setTag(i == 0 ? "orientation.portraitRadio" : "orientation.landscapeRadio");
            Orientation mine = i == 0 ? Orientation::Vertical : Orientation::Horizontal;
            Display disc = sd.disc;
            // Only Ended changes the choice; any other phase after Began just fades the halo.
            auto handler = [ep, disc, choice, mine, paint](const TouchEvent& ev) {
                if (ev.phase == TouchPhase::Began) {
                    haloTo(*ep, disc, 1, 1, 50, Easing::OutSine);
                } else {
                    haloTo(*ep, disc, 0.75, 0, 100, Easing::InSine);
                    if (ev.phase == TouchPhase::Ended && *choice != mine) {
                        *choice = mine;
                        paint();
                    }
                }
                return true;
            };
            sd.picture.addTouchListener(handler);
            sd.radio.addTouchListener(handler);
        }
        paint();
    };
    newInputLineWithExtra(
        e, "", text, std::move(validator), initial,
        [choice, callback](InputResult r) {
            // The orientation is read when the dialog answers, not when it opens, and is filled in
            // even when isOk is false.
            ProjectInput out;
            out.isOk = r.isOk;
            out.value = r.value;
            out.orientation = *choice;
            if (callback) callback(out);
        },
        extra);
}

void createProject(ListScreen& from, const std::string& typedName, Orientation orientation) {
    std::string name = replaceLineBreaks(typedName);
    auto n = takeProjectNumber();
    if (!funsL::landed(n)) return;
    auto settings = funsL::readSettings();
    if (!settings) return;
    ProjectIndex index = settings->index;
    // Both orders are repaired against the project count before appendProject adds the new entry.
    index.byOpening = repairedOrder(index.byOpening, index.projects.size());
    index.byCreation = repairedOrder(index.byCreation, index.projects.size());
    if (!funsL::landed(funsL::createProject(*n))) return;
    // The project's options are written before the list names it; the list stays shown when
    // either write fails.
    ProjectOptions options;
    options.orientation = orientation;
    options.aspectRatio = false;
    double w = from.e.contentWidth(), h = from.e.contentHeight();
    // The shorter side becomes the width whatever the orientation: 1280 by 720 is stored as 720 by
    // 1280, for landscape too.
    options.displayWidth = std::min(w, h);
    options.displayHeight = std::max(w, h);
    if (!funsL::landed(funsL::writeOptions(*n, options))) return;
    appendProject(index, {name, *n});
    if (!funsL::landed(funsL::writeProjectIndex(index))) return;
    std::string folder = projectFolder(*n);
    // Folder and name are captured by value, so the step that opens the new screen needs nothing
    // from this call or the list.
    from.leave([folder, name] {
        g.IDPROJECT = folder;
        g.NMPROJECT = name;
        scene_objects(folder + "/scene_1/objects", name, words(28), 1);
    });
}

}  // namespace lurvando::browser
