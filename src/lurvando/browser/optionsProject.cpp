// The project options screen: name, description and note, the aspect-ratio switch, export, and
// deleting the project. Every change is stored the moment it is made.

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/TextEntry.h"
#include "lurvando/browser/listScreen.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createBannerQuestion.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/storage/projectTransfer.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

using namespace engine;

const Color kTrackOn = Color::rgb255(53, 91, 104), kTrackOff = Color::rgb255(81, 101, 108);
const Color kKnobOff = Color::rgb255(185, 185, 185);
const Color kDelete = Color::rgb255(213, 1, 0), kDeletePressed = Color::rgb255(221, 51, 51);

struct Section {
    Display label, underline, error, line;  // line: the full-width line that closes the section
    std::shared_ptr<widgets::TextEntry> box;
    double boxTop = 0, oneLineError = 0;
};

struct OptionsScreen {
    explicit OptionsScreen(Engine& engine) : shell(engine, "options"), e(&engine) {}
    ScreenShell shell;
    Engine* e;
    Id project = *Id::make(1);
    std::string folder;
    ProjectOptions options;
    std::vector<ProjectListEntry> projects;
    std::size_t p = 0;  // 0-based position of the project in the list
    std::vector<std::string> taken;
    Display content;  // the group the builders put into: the shell's content, then `below`
    Display below;    // everything under the name section, moved down as that section grows
    double baseHeight = 0;  // the content's height while the name section has its first size
    Section name, description, note;
    bool nameError = false;
};
using ScreenPtr = std::shared_ptr<OptionsScreen>;

// A failed write is shown in a notice.
void writeOptions(const OptionsScreen& s) { funsL::landed(funsL::writeOptions(s.project, s.options)); }

void leave(const ScreenPtr& s) { s->shell.leave(scene_projects); }

void colourSection(Section& sec, std::optional<Color> c) {
    if (c) {
        sec.label.setFillColor(*c);
        sec.label.setAlpha(1);
        sec.underline.setFillColor(*c);
        sec.underline.setAlpha(1);
    } else {
        sec.label.setFillColor({1, 1, 1, 1});
        sec.label.setAlpha(0.5);
        sec.underline.setFillColor({1, 1, 1, 1});
        sec.underline.setAlpha(0.75);
    }
}

// A text section from `top`; returns the y of the line that closes it.
double buildSection(OptionsScreen& s, Section& sec, double top, int labelWord, int lines, const std::string& text,
                    bool withError, const std::string& tag) {
    Stage& st = s.e->stage();
    const double W = g.W, bw = W / 1.2, left = g.CENTER_X - bw / 2;
    TextOptions lo;
    lo.text = words(labelWord);
    lo.fontSize = g.fontSize2;
    sec.label = st.newText(s.content.handle(), lo);
    sec.label.setAnchor(0, 0);
    sec.label.setPosition(left, top);
    double boxTop = top + sec.label.height() + W / 50;
    widgets::TextEntryOptions bo;
    bo.parent = s.content.handle();
    bo.mode = widgets::TextEntryMode::Box;
    bo.left = left;
    bo.top = boxTop;
    bo.width = bw;
    bo.height = W / 12 * lines;
    bo.fontSize = 25;
    bo.text = text;
    // Light text on the dark panel: the desktop takes the phone's colour here.
    bo.textColor = {1, 1, 1, 1};
    sec.box = widgets::TextEntry::create(*s.e, bo);
    sec.box->view().setTag(tag);
    double under = boxTop + bo.height;
    sec.underline = st.newRect(s.content.handle(), g.CENTER_X, under + W / 150 / 2, bw, W / 150);
    colourSection(sec, std::nullopt);
    TextOptions eo;
    eo.text = " ";
    eo.fontSize = g.fontSize2 / 1.05;
    eo.width = bw;
    Display probe = st.newText(s.content.handle(), eo);
    double errorH = probe.height();
    double closeY;
    if (withError) {
        sec.error = probe;
        sec.error.setText("");
        sec.error.setAnchor(0, 0);
        sec.error.setPosition(left, under + W / 150 + W / 50);
        sec.error.setFillColor(colors::kError);
        sec.error.setTag("options.nameError");
        closeY = under + W / 150 + W / 50 + errorH;
    } else {
        probe.remove();
        closeY = under + W / 150 + W / 50 + errorH;
    }
    sec.line = st.newRect(s.content.handle(), g.CENTER_X, closeY + W / 200 / 2, W, W / 200);
    sec.line.setAlpha(0.25);
    sec.line.setTag(tag + ".line");
    sec.underline.setTag(tag + ".underline");
    sec.boxTop = boxTop;
    sec.oneLineError = errorH;
    return closeY + W / 200;
}

// The tap that gave the focus places the caret after this event: select on the next frame.
void selectAllSoon(const ScreenPtr& s, const std::shared_ptr<widgets::TextEntry>& box) {
    std::weak_ptr<widgets::TextEntry> weak = box;
    s->e->timers().add(0, [weak](const TimerEvent&) {
        auto b = weak.lock();
        if (b && b->alive() && b->hasFocus() && !b->text().empty()) b->selectAll();
    });
}

// The name section holds what it shows: the box as many lines high as the name takes (a long
// name wraps instead of running over the underline), then the underline, the error text with all
// its lines (words[15] takes two) and the closing line under it; what lies below moves with them.
void layoutNameSection(OptionsScreen& s) {
    Section& sec = s.name;
    if (!sec.box || !s.below) return;
    const double W = g.W, lineH = W / 12;
    int lines = std::clamp(sec.box->lineCount(), 1, 4);
    double boxH = lineH * lines;
    if (std::abs(sec.box->height() - boxH) > 0.01) sec.box->setSize(sec.box->width(), boxH);
    double under = sec.boxTop + boxH;
    sec.underline.setY(under + W / 150 / 2);
    sec.error.setY(under + W / 150 + W / 50);
    double errorH = sec.error.text().empty() ? sec.oneLineError : std::max(sec.oneLineError, sec.error.height());
    double closeY = under + W / 150 + W / 50 + errorH;
    sec.line.setY(closeY + W / 200 / 2);
    double grown = (boxH - lineH) + (errorH - sec.oneLineError);
    s.below.setY(grown);
    s.shell.setContentHeight(s.baseHeight + grown);
}

void onNameEvent(const ScreenPtr& s, const widgets::TextEntryEvent& ev) {
    using Phase = widgets::TextEntryEvent::Phase;
    Section& sec = s->name;
    if (ev.phase == Phase::Began) {
        selectAllSoon(s, sec.box);
        if (!s->nameError) colourSection(sec, colors::kAccent);
    } else if (ev.phase == Phase::Editing) {
        std::string t = trimSpace(ev.text);
        if (t.empty() || std::find(s->taken.begin(), s->taken.end(), t) != s->taken.end()) {
            s->nameError = true;
            sec.error.setText(words(t.empty() ? 18 : 15));
            colourSection(sec, colors::kError);
        } else {
            s->nameError = false;
            sec.error.setText("");
            colourSection(sec, colors::kAccent);
            if (s->p < s->projects.size()) {
                s->projects[s->p].name = t;
                funsL::landed(funsL::writeSetting(kKeyProjectList, Json(encodeProjectList(s->projects))));
            }
        }
        layoutNameSection(*s);
    } else if (ev.phase == Phase::Ended) {
        if (!s->nameError) colourSection(sec, std::nullopt);
    }
}

void onTextEvent(const ScreenPtr& s, Section& sec, std::optional<std::string>& field,
                 const widgets::TextEntryEvent& ev) {
    using Phase = widgets::TextEntryEvent::Phase;
    if (ev.phase == Phase::Began) {
        selectAllSoon(s, sec.box);
        colourSection(sec, colors::kAccent);
    } else if (ev.phase == Phase::Editing) {
        field = ev.text;
        writeOptions(*s);
    } else if (ev.phase == Phase::Ended) {
        colourSection(sec, std::nullopt);
    }
}

// A full-width row that reacts like the list rows: press colour, any move scrolls, release acts.
Display optionRow(const ScreenPtr& s, double top, double height, int caption, double captionWidth,
                  std::function<void()> act, const std::string& tag) {
    Stage& st = s->e->stage();
    const double W = g.W;
    Display row = st.newRect(s->content.handle(), g.CENTER_X, top + height / 2, W, height);
    row.setFillColor(colors::kBackground);
    row.setTag(tag);
    TextOptions o;
    o.text = words(caption);
    o.fontSize = g.fontSize1;
    o.width = captionWidth;
    Display cap = st.newText(s->content.handle(), o);
    cap.setAnchor(0, 0.5);
    cap.setPosition(g.CENTER_X - W / 1.2 / 2, top + height / 2);
    cap.setAlpha(0.75);
    Display line = st.newRect(s->content.handle(), g.CENTER_X, top + height + W / 200 / 2, W, W / 200);
    line.setAlpha(0.25);
    std::weak_ptr<OptionsScreen> weak = s;
    row.addTouchListener([weak, row, act](const TouchEvent& ev) mutable {
        auto sc = weak.lock();
        if (!sc) return true;
        if (ev.phase == TouchPhase::Began) {
            row.setFillColor(colors::kRowPressed);
            sc->e->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            if (std::abs(ev.y - ev.yStart) <= 20 && std::abs(ev.x - ev.xStart) <= 20) return true;
            row.setFillColor(colors::kBackground);
            sc->e->input().setFocus({}, ev.id);
            sc->shell.scroll->takeFocus(ev);
        } else {
            row.setFillColor(colors::kBackground);
            sc->e->input().setFocus({}, ev.id);
            if (ev.phase == TouchPhase::Ended && act) act();
        }
        return true;
    });
    return row;
}

// The bar with the back button only; the wheel moves nothing here. Leaving lets go of the
// keyboard first, so no text box edits a removed screen.
void buildShell(const ScreenPtr& s) {
    std::weak_ptr<OptionsScreen> weak = s;
    s->shell.backCell->slot = [weak](std::optional<std::string>) {
        if (auto sc = weak.lock()) leave(sc);
    };
    Engine* ep = s->e;
    s->shell.beforeLeave = [ep] { widgets::TextEntry::releaseKeyboardFocus(*ep); };
    s->shell.build(9, false);
    s->shell.bar.menu.setAlpha(0);
    s->content = s->shell.content;
}

// The stored project list, the project's place in it (the last one when it is not found) and
// the names a new name must not take.
void loadProjectList(OptionsScreen& s, const std::string& projectFolder, const std::string& projectName) {
    if (auto list = funsL::readSetting(kKeyProjectList); list && list->is_string())
        if (auto parsed = parseProjectList(list->get<std::string>())) s.projects = *parsed;
    s.p = s.projects.empty() ? 0 : s.projects.size() - 1;
    for (std::size_t i = 0; i < s.projects.size(); ++i)
        if (s.projects[i].folder() == projectFolder) {
            s.p = i;
            break;
        }
    for (auto& e : s.projects)
        if (e.name != projectName) s.taken.push_back(e.name);
}

struct SectionsLayout {
    double bottom;         // the y of the line under the last section
    double sectionHeight;  // the name section's height from the content's top; the rows take it
};

// The name, description and note sections with their listeners.
SectionsLayout buildTextSections(const ScreenPtr& s, const std::string& projectName) {
    const double W = g.W;
    double closeName = buildSection(*s, s->name, W / 20, 40, 1, projectName, true, "options.name");
    s->below = s->e->stage().newGroup(s->content.handle());
    s->below.setTag("options.below");
    s->content = s->below;
    double closeDesc = buildSection(*s, s->description, closeName + W / 20, 44, 4, s->options.description.value_or(""),
                                    false, "options.description");
    double closeNote = buildSection(*s, s->note, closeDesc + W / 20, 45, 2, s->options.note.value_or(""), false,
                                    "options.note");
    std::weak_ptr<OptionsScreen> weak = s;
    s->name.box->setListener([weak](const widgets::TextEntryEvent& ev) {
        if (auto sc = weak.lock()) onNameEvent(sc, ev);
    });
    s->description.box->setListener([weak](const widgets::TextEntryEvent& ev) {
        if (auto sc = weak.lock()) onTextEvent(sc, sc->description, sc->options.description, ev);
    });
    s->note.box->setListener([weak](const widgets::TextEntryEvent& ev) {
        if (auto sc = weak.lock()) onTextEvent(sc, sc->note, sc->options.note, ev);
    });
    return {closeNote, closeName};
}

// The aspect-ratio row from rowTop: caption, track, knob and halo; a tap flips the stored choice
// and slides the knob. Returns the y under the row's closing line.
double buildAspectRatioSwitch(const ScreenPtr& s, double rowTop, double rowH) {
    Stage& st = s->e->stage();
    Engine* ep = s->e;
    const double W = g.W;
    TextOptions ro;
    ro.text = words(46);
    ro.fontSize = g.fontSize1;
    ro.width = W / 2;
    Display ratioCap = st.newText(s->content.handle(), ro);
    // The caption wraps on a narrow column: the row grows to hold it.
    double ratioH = std::max(rowH, ratioCap.height() + W / 20);
    bool on = s->options.aspectRatio.value_or(false);
    const double sx = W / 1.25, sy = rowTop + ratioH / 2;
    Display track = st.newRoundedRect(s->content.handle(), sx, sy, W / 10, W / 20, W / 40);
    Display halo = st.newCircle(s->content.handle(), sx + (on ? W / 40 : -W / 40), sy, W / 16);
    Display knob = st.newCircle(s->content.handle(), sx + (on ? W / 40 : -W / 40), sy, W / 30);
    knob.setTag("options.knob");
    halo.setAlpha(0);
    halo.setScale(0.5, 0.5);
    auto paint = [track, knob, halo](bool v) mutable {
        track.setFillColor(v ? kTrackOn : kTrackOff);
        knob.setFillColor(v ? colors::kAccent : kKnobOff);
        Color hc = v ? colors::kAccent : Color{1, 1, 1, 1};
        hc.a = 0.25f;
        halo.setFillColor(hc);
    };
    paint(on);
    Display ratioRow = st.newRect(s->content.handle(), g.CENTER_X, rowTop + ratioH / 2, W, ratioH);
    ratioRow.setFillColor(colors::kBackground);
    ratioRow.setTag("options.aspectRatio");
    ratioRow.toBack();
    {
        ratioCap.setAnchor(0, 0.5);
        ratioCap.setPosition(g.CENTER_X - W / 1.2 / 2, sy);
        ratioCap.setAlpha(0.75);
        ratioCap.toFront();
        Display line = st.newRect(s->content.handle(), g.CENTER_X, rowTop + ratioH + W / 200 / 2, W, W / 200);
        line.setAlpha(0.25);
    }
    for (Display d : {track, halo, knob}) d.toFront();
    std::weak_ptr<OptionsScreen> weak = s;
    ratioRow.addTouchListener([weak, paint, knob, halo, sx, ep](const TouchEvent& ev) mutable {
        auto sc = weak.lock();
        if (!sc) return true;
        if (ev.phase == TouchPhase::Began) {
            haloTo(*ep, halo, 1, 1, 100, Easing::OutSine);
            ep->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            if (std::abs(ev.y - ev.yStart) <= 20 && std::abs(ev.x - ev.xStart) <= 20) return true;
            haloTo(*ep, halo, 0.5, 0, 150, Easing::OutSine);
            ep->input().setFocus({}, ev.id);
            sc->shell.scroll->takeFocus(ev);
        } else {
            ep->input().setFocus({}, ev.id);
            if (ev.phase != TouchPhase::Ended) return true;
            bool v = !sc->options.aspectRatio.value_or(false);
            sc->options.aspectRatio = v;
            writeOptions(*sc);
            paint(v);
            double to = sx + (v ? g.W / 40 : -g.W / 40);
            TransitionParams tp;
            tp.timeMs = 200;
            tp.easing = Easing::InOutSine;
            tp.x = to;
            ep->transitions().to(knob.handle(), tp);
            tp.onComplete = [ep, halo](Handle) { haloTo(*ep, halo, 0.5, 0, 150, Easing::OutSine); };
            ep->transitions().to(halo.handle(), tp);
        }
        return true;
    });
    return rowTop + ratioH + W / 200;
}

// Publishing (not offered: a notice), export to an archive, and more (a notice). Returns the y
// under the last row.
double buildActionRows(const ScreenPtr& s, double top, double rowH) {
    const double W = g.W;
    std::weak_ptr<OptionsScreen> weak = s;
    double next = top;
    optionRow(s, next, rowH, 47, W / 1.3, [] { funsL::notify(words(51)); }, "options.publish");
    next += rowH + W / 200;
    optionRow(s, next, rowH, 48, W / 1.3, [weak] {
        auto sc = weak.lock();
        if (!sc) return;
        const auto& sv = services();
        std::string name = sc->p < sc->projects.size() ? sc->projects[sc->p].name : "";
        // The notice that the export is on its way only once its archive was made.
        if (sv.archiver && sv.dialogs &&
            !funsL::landed(funsL::exportProject(sc->project, name, *sv.archiver, *sv.dialogs,
                                                [] { funsL::notify(words(53)); })))
            return;
        funsL::notify(words(52));
    }, "options.export");
    next += rowH + W / 200;
    optionRow(s, next, rowH, 49, W / 1.3, [] { funsL::notify(words(51)); }, "options.more");
    next += rowH + W / 200;
    return next;
}

// After the confirmation: the project leaves the stored list and both orders, its folder goes,
// and the project list is shown.
void deleteProject(const ScreenPtr& s) {
    auto settings = funsL::readSettings();
    if (settings && s->p < settings->index.projects.size()) {
        ProjectIndex index = settings->index;
        index.byOpening = repairedOrder(index.byOpening, index.projects.size());
        index.byCreation = repairedOrder(index.byCreation, index.projects.size());
        removeProject(index, int(s->p) + 1);
        // A list that still names the project keeps its folder, and the options stay shown.
        if (!funsL::landed(funsL::writeProjectIndex(index))) return;
    }
    // A folder that cannot be removed is only waste: new project numbers pass over it.
    if (auto r = funsL::deleteFolder(s->project); !r) engine::log::warning("project folder left behind: " + r.error().message);
    leave(s);
}

// The red delete button below top, which asks before deleting. Returns the content's height.
double buildDeleteButton(const ScreenPtr& s, double top) {
    Stage& st = s->e->stage();
    Engine* ep = s->e;
    const double W = g.W;
    double dy = top + W / 6;
    Display del = st.newRoundedRect(s->content.handle(), g.CENTER_X, dy, W / 1.5, W / 8.5, g.roundedRect);
    del.setFillColor(kDelete);
    del.setTag("options.delete");
    TextOptions dl;
    dl.text = words(50);
    dl.fontSize = g.fontSize1;
    dl.align = TextAlign::Center;
    Display delCap = st.newText(s->content.handle(), dl);
    delCap.setPosition(g.CENTER_X, dy);
    std::weak_ptr<OptionsScreen> weak = s;
    del.addTouchListener([weak, del, ep](const TouchEvent& ev) mutable {
        auto sc = weak.lock();
        if (!sc) return true;
        if (ev.phase == TouchPhase::Began) {
            del.setFillColor(kDeletePressed);
            ep->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            if (std::abs(ev.y - ev.yStart) <= 20 && std::abs(ev.x - ev.xStart) <= 20) return true;
            del.setFillColor(kDelete);
            ep->input().setFocus({}, ev.id);
            sc->shell.scroll->takeFocus(ev);
        } else {
            del.setFillColor(kDelete);
            ep->input().setFocus({}, ev.id);
            if (ev.phase != TouchPhase::Ended) return true;
            newBannerQuestion(*ep, words(54), [weak](QuestionResult r) {
                auto s2 = weak.lock();
                if (s2 && r.isOk) deleteProject(s2);
            });
        }
        return true;
    });
    return dy + W / 6;
}

}  // namespace

void scene_options(const std::string& projectFolder, const std::string& projectName) {
    Engine* ep = Engine::current();
    auto pid = parseProjectFolderName(projectFolder);
    if (!ep || !pid) return;
    auto s = std::make_shared<OptionsScreen>(*ep);
    s->shell.keep(s);
    s->project = *pid;
    s->folder = projectFolder;
    if (auto o = funsL::readOptions(*pid)) s->options = *o;
    buildShell(s);
    loadProjectList(*s, projectFolder, projectName);
    SectionsLayout sections = buildTextSections(s, projectName);
    double next = buildAspectRatioSwitch(s, sections.bottom, sections.sectionHeight);
    next = buildActionRows(s, next, sections.sectionHeight);
    s->baseHeight = buildDeleteButton(s, next);
    s->shell.setContentHeight(s->baseHeight);
    layoutNameSection(*s);  // a stored name may already take more than a line
}

}  // namespace lurvando
