#include "lurvando/formula/colorChooser.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/widgets/TextEntry.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/paletteAndHex.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

using namespace engine;

const Color kLine = Color::rgb255(184, 184, 184);
const Color kTrack = Color::rgb255(227, 227, 227);
const Color kBlack{0, 0, 0, 1};
const Color kRed = Color::rgb255(255, 0, 0);

struct Rgb {
    int r, g, b;
};

// The swatch grid, row by row from the top, each row from the left.
constexpr Rgb kSwatches[20] = {
    {0, 118, 205},  {0, 180, 241},  {7, 135, 7},     {142, 196, 48},  //
    {97, 41, 14},   {168, 72, 24},  {222, 174, 102}, {240, 228, 168},  //
    {125, 19, 121}, {167, 67, 209}, {202, 1, 134},   {235, 144, 211},  //
    {197, 6, 14},   {235, 70, 24},  {249, 146, 28},  {243, 214, 5},    //
    {0, 0, 0},      {92, 92, 92},   {163, 163, 163}, {255, 255, 255},
};

const char* const kTabKeys[3] = {"colors", "palette", "rgb"};

// The slider captions and their colours, red, green and blue.
const int kSliderWords[3] = {285, 286, 287};
const Rgb kSliderColours[3] = {{235, 70, 24}, {7, 135, 7}, {2, 132, 231}};

using Colour = std::array<double, 3>;

// A component as it is shown beside its slider and as it is written: the fraction times 255,
// rounded, halves up. One rounding for both, so the number and the text never disagree, and a
// fraction k/255 that floating point leaves just under k still gives k.
int shownComponent(double c) { return int(std::floor(std::clamp(c, 0.0, 1.0) * 255 + 0.5)); }

std::string colourText(const Colour& c) {
    return rgbToHex({double(shownComponent(c[0])), double(shownComponent(c[1])), double(shownComponent(c[2]))});
}

Color toColor(const Colour& c) { return {float(c[0]), float(c[1]), float(c[2]), 1}; }

class Chooser;
std::shared_ptr<Chooser>& openChooser() {
    static std::shared_ptr<Chooser> open;
    return open;
}

class Chooser : public ColorChooser, public std::enable_shared_from_this<Chooser> {
public:
    Chooser(Engine& e, FormulaEditor& editor) : e_(e), editor_(&editor) {}

    Colour chosen() const override { return chosen_; }
    int tab() const override { return tab_; }

    void open() {
        Formula& f = editor_->formula();
        const std::size_t c = editor_->cursor();
        hasTarget_ = c > 1 && c - 2 < f.size() && f[c - 2].kind == "text";
        start_ = {0, 0, 0};
        if (hasTarget_)
            if (auto s = std::get_if<std::string>(&f[c - 2].value)) {
                auto rgb = hexToRgb(*s);
                start_ = {rgb[0], rgb[1], rgb[2]};
            }
        chosen_ = start_;
        editor_->setMode("block");

        Stage& st = e_.stage();
        const double W = g.W, H = e_.contentHeight(), P = W / 1.1;
        Handle host = dialogHost(e_);

        // A dialog over the editor, which stays in sight: it hides nothing, and the back key
        // cancels it as its cancel button does.
        auto back = std::make_shared<CallbackCell>();
        std::weak_ptr<Chooser> weak = shared_from_this();
        back->slot = [weak](std::optional<std::string>) {
            if (auto self = weak.lock()) self->close();
        };
        overlay_.open("", back, false);
        layer_ = st.newRect(host, g.CENTER_X, g.CENTER_Y, W, H);
        layer_.setFillColor({0, 0, 0, 0.5f});
        layer_.setTag("colour.layer");
        dialog_ = st.newGroup(host);
        dialog_.setTag("colour.dialog");
        overlay_.add(layer_);
        overlay_.add(dialog_);

        // Laid out with the panel's top on the screen's centre line, then moved up by half the
        // panel's height.
        top_ = g.CENTER_Y;
        left_ = g.CENTER_X - P / 2 + W / 20;  // the squares' left edge, where the tabs start too
        panel_ = st.newRoundedRect(dialog_.handle(), g.CENTER_X, top_, P, 10, g.roundedRect);
        panel_.setAnchor(0.5, 0);
        panel_.setFillColor({1, 1, 1, 1});
        panel_.setTag("colour.panel");

        const double side = W / 7.5, sqTop = top_ + W / 20;
        oldSquare_ = st.newRect(dialog_.handle(), left_ + side / 2, sqTop + side / 2, side, side);
        oldSquare_.setFillColor(toColor(start_));
        oldSquare_.setTag("colour.old");
        newSquare_ = st.newRect(dialog_.handle(), left_ + side * 1.5, sqTop + side / 2, side, side);
        newSquare_.setFillColor(toColor(chosen_));
        newSquare_.setTag("colour.new");
        Display frame = st.newRect(dialog_.handle(), left_ + side, sqTop + side / 2, side * 2, side);
        frame.setFillNone();
        frame.setStrokeColor(kLine).setStrokeWidth(W / 150);
        for (int i = 0; i < 2; ++i) {
            TextOptions o;
            o.text = words(283 + i);
            o.fontSize = g.fontSize2 / 1.15;
            Display caption = st.newText(dialog_.handle(), o);
            caption.setFillColor(kLine);
            caption.setAnchor(0.5, 0.5).setPosition(left_ + side * (i + 0.5), sqTop + side + W / 35);
        }
        const double dividerY = sqTop + side + W / 17.5;
        Display divider = st.newRect(dialog_.handle(), g.CENTER_X, dividerY, P, W / 150);
        divider.setFillColor(kLine);

        const double tabW = (P - W / 10) / 3, tabH = P / 6.5, tabsTop = dividerY + W / 300;
        for (int i = 0; i < 3; ++i) {
            const double cx = left_ + tabW * (i + 0.5);
            Tab& t = tabs_[i];
            t.area = st.newRect(dialog_.handle(), cx, tabsTop + tabH / 2, tabW, tabH);
            t.area.setFillNone();
            t.area.setTag(std::string("colour.tab.") + kTabKeys[i]);
            Display icon = st.newImage(dialog_.handle(), std::string("images/") + kTabKeys[i] + ".png",
                                       BaseDir::Resource, tabH / 2, tabH / 2);
            icon.setPosition(cx, tabsTop + tabH / 2);
            t.underline = st.newRect(dialog_.handle(), cx, tabsTop + tabH - W / 100, tabW - W / 100,
                                     W / 150 * (i == 0 ? 2 : 1));
            t.underline.setAnchor(0.5, 1);
            t.underline.setFillColor(colors::kAccent);
            t.underline.setTag(std::string("colour.underline.") + kTabKeys[i]);
            on(t.area, [this, i](const TouchEvent& ev) {
                if (ev.phase == TouchPhase::Ended) switchTo(i + 1);
            });
        }
        contentTop_ = tabsTop + tabH;

        TextOptions bo;
        bo.fontSize = g.fontSize1;
        bo.text = words(290);
        apply_ = st.newText(dialog_.handle(), bo);
        apply_.setFillColor(colors::kAccent);
        apply_.setAnchor(1, 0);
        apply_.setTag("colour.apply");
        bo.text = words(289);
        cancel_ = st.newText(dialog_.handle(), bo);
        cancel_.setFillColor(colors::kAccent);
        cancel_.setAnchor(1, 0);
        cancel_.setTag("colour.cancel");

        // The panel takes the touches that fall on it (its captions and squares included); the
        // dark layer around it cancels.
        on(panel_, [](const TouchEvent&) {});
        on(layer_, [this](const TouchEvent& ev) {
            if (ev.phase == TouchPhase::Ended) close();
        });
        on(apply_, [this](const TouchEvent& ev) {
            if (ev.phase == TouchPhase::Ended) applyColour();
        });
        on(cancel_, [this](const TouchEvent& ev) {
            if (ev.phase == TouchPhase::Ended) close();
        });

        buildContent();
        for (Display d : {layer_, dialog_}) fadeIn(e_, d, 200);
    }

private:
    struct Tab {
        Display area, underline;
    };
    struct Slider {
        Display fill, knob, number;
        double left = 0, length = 0;
    };

    // The editor this chooser works on, while it is still the open one.
    FormulaEditor* editor() const { return currentFormulaEditor() == editor_ ? editor_ : nullptr; }

    // A touch listener that acts only while this chooser is open; once it has closed, its objects
    // take no more touches (they fade out over the editor).
    void on(Display d, std::function<void(const TouchEvent&)> fn) {
        std::weak_ptr<Chooser> weak = shared_from_this();
        d.addTouchListener([weak, fn = std::move(fn)](const TouchEvent& ev) {
            auto self = weak.lock();
            if (!self || self->closed_) return false;
            fn(ev);
            return true;
        });
    }

    void switchTo(int tab) {
        if (tab == tab_) return;
        for (int i = 0; i < 3; ++i) {
            if (i + 1 != tab && i + 1 != tab_) continue;
            TransitionParams p;
            p.timeMs = 100;
            p.easing = Easing::OutQuad;
            p.height = g.W / 150 * (i + 1 == tab ? 2 : 1);
            e_.transitions().cancelObject(tabs_[i].underline.handle());
            e_.transitions().to(tabs_[i].underline.handle(), p);
        }
        tab_ = tab;
        buildContent();
    }

    // Builds the current tab's content afresh from the chosen colour (the old content goes), puts
    // the buttons under it, sizes the panel and centres the dialog on the screen.
    void buildContent() {
        Stage& st = e_.stage();
        ++generation_;
        dropField();
        content_.remove();
        picker_ = {};
        content_ = st.newGroup(dialog_.handle());
        content_.setTag("colour.content");
        double bottom = contentTop_;
        switch (tab_) {
            case 1: bottom = buildSwatches(); break;
            case 2: bottom = buildPicker(); break;
            default: bottom = buildSliders(); break;
        }
        const double W = g.W, P = W / 1.1;
        const double buttonsTop = bottom + W / 15;
        apply_.setPosition(g.CENTER_X + P / 2 - W / 20, buttonsTop);
        cancel_.setPosition(apply_.x() - apply_.width() - W / 20, buttonsTop);
        const double height = buttonsTop + std::max(apply_.height(), cancel_.height()) - top_ + W / 20;
        panel_.setHeight(height);
        dialog_.setY(-height / 2);
    }

    double buildSwatches() {
        Stage& st = e_.stage();
        const double W = g.W, G = W / 1.1 - W / 10, cellW = G / 4, cellH = G / 5;
        const double gridLeft = g.CENTER_X - G / 2;
        for (int i = 0; i < 20; ++i) {
            const Rgb& s = kSwatches[i];
            Display d = st.newRect(content_.handle(), gridLeft + cellW * (i % 4 + 0.5), contentTop_ + cellH * (i / 4 + 0.5),
                                   cellW - W / 150, cellH - W / 150);
            d.setFillColor(Color::rgb255(s.r, s.g, s.b));
            d.setTag("colour.swatch." + std::to_string(i + 1));
            if (s.r == 255 && s.g == 255 && s.b == 255) d.setStrokeColor({0, 0, 0, 0.1f}).setStrokeWidth(W / 300);
            const Colour c{s.r / 255.0, s.g / 255.0, s.b / 255.0};
            on(d, [this, c](const TouchEvent& ev) {
                if (ev.phase == TouchPhase::Ended) setChosen(c);
            });
        }
        return contentTop_ + G;
    }

    double buildPicker() {
        const double G = g.W / 1.1 - g.W / 10;
        std::weak_ptr<Chooser> weak = shared_from_this();
        const unsigned generation = generation_;
        Display picker = newPickerColor(e_, content_.handle(), [weak, generation](std::array<double, 3> c) {
            auto self = weak.lock();
            if (!self || self->closed_ || self->generation_ != generation) return;
            self->setChosen({c[0], c[1], c[2]});
        });
        picker.setTag("colour.picker");
        // The widget spans 1900/3 x 500 of its own units around its origin. Its aim, a ring of 50
        // units on the square's edge at first, reaches up to 25 beyond it: that much room above
        // and below keeps the ring clear of the tabs and the buttons.
        const double scale = G / (1900.0 / 3), margin = 25 * scale;
        picker.setScale(scale, scale);
        picker.setPosition(g.CENTER_X, contentTop_ + margin + 250 * scale);
        picker_ = picker;
        // The picker maps touches and samples the screen with its own position and scale alone,
        // as if its parents sat at the screen origin. The dialog is moved to centre it, so one
        // frame later (after any re-centring) the content is moved back by the dialog's offset
        // and the picker by as much the other way: it stays where it shows, and its parents are
        // at the origin. Only for this picker: a later tab, or a closed dialog, skips it.
        e_.timers().add(0, [weak, generation](const TimerEvent&) {
            auto self = weak.lock();
            if (!self || self->closed_ || self->generation_ != generation || !self->picker_.alive()) return;
            Affine w = self->e_.stage().worldTransform(self->content_.handle());
            self->content_.setPosition(self->content_.x() - w.tx, self->content_.y() - w.ty);
            self->picker_.setPosition(self->picker_.x() + w.tx, self->picker_.y() + w.ty);
        });
        return contentTop_ + 500 * scale + 2 * margin;
    }

    double buildSliders() {
        Stage& st = e_.stage();
        const double W = g.W, P = W / 1.1, length = P / 1.75, trackLeft = g.CENTER_X - length / 2;
        const double numberRight = g.CENTER_X + P / 2 - W / 20;
        std::vector<Display> captions;
        for (int i = 0; i < 3; ++i) {
            const double cy = contentTop_ + W / 16 * (2 * i + 1);
            TextOptions o;
            o.text = words(kSliderWords[i]);
            o.fontSize = g.fontSize2;
            Display caption = st.newText(content_.handle(), o);
            caption.setFillColor(Color::rgb255(kSliderColours[i].r, kSliderColours[i].g, kSliderColours[i].b));
            caption.setAnchor(0, 0.5).setPosition(left_, cy);
            captions.push_back(caption);

            Display track = st.newRect(content_.handle(), g.CENTER_X, cy, length, W / 150);
            track.setFillColor(kTrack);
            Slider& s = sliders_[i];
            s.left = trackLeft;
            s.length = length;
            s.fill = st.newRect(content_.handle(), trackLeft, cy, 0, W / 150);
            s.fill.setAnchor(0, 0.5);
            s.fill.setFillColor(colors::kAccent);
            s.knob = st.newCircle(content_.handle(), trackLeft, cy, W / 60);
            s.knob.setFillColor(colors::kAccent);
            o.text = "0";
            s.number = st.newText(content_.handle(), o);
            s.number.setFillColor(colors::kAccent);
            s.number.setAnchor(1, 0.5).setPosition(numberRight, cy);
            s.number.setTag("colour.number." + std::to_string(i + 1));
            showSlider(i);

            Display area = st.newRect(content_.handle(), g.CENTER_X, cy, length, W / 15);
            area.setFillNone();
            area.setTag("colour.slider." + std::to_string(i + 1));
            on(area, [this, i, area](const TouchEvent& ev) {
                if (ev.phase == TouchPhase::Began) {
                    e_.input().setFocus(area.handle(), ev.id);
                } else if (ev.phase == TouchPhase::Moved) {
                    // Only the touch that began on this slider drags it.
                    if (e_.input().focus(ev.id) != area.handle()) return;
                    const Slider& sl = sliders_[i];
                    chosen_[i] = std::clamp((ev.x - sl.left) / sl.length, 0.0, 1.0);
                    showSlider(i);
                    newSquare_.setFillColor(toColor(chosen_));
                    if (field_) {
                        field_->setText(colourText(chosen_));
                        field_->setTextColor(kBlack);
                    }
                } else {
                    e_.input().setFocus({}, ev.id);
                }
            });
        }

        // Captions longer than the room before the track's knob are made smaller, all three alike,
        // to stay clear of it.
        const double room = trackLeft - W / 60 - W / 100 - left_;
        double widest = 0;
        for (Display c : captions) widest = std::max(widest, c.width());
        if (widest > room)
            for (Display c : captions) c.setScale(room / widest, room / widest);

        const double cy = contentTop_ + 3.75 * W / 8;
        TextOptions o;
        o.text = words(288);
        o.fontSize = g.fontSize2;
        Display caption = st.newText(content_.handle(), o);
        caption.setFillColor(kBlack);
        caption.setAnchor(0, 0.5).setPosition(left_, cy);
        const double fieldH = caption.height();
        widgets::TextEntryOptions fo;
        fo.parent = content_.handle();
        fo.mode = widgets::TextEntryMode::Field;
        fo.left = g.CENTER_X - P / 10;
        fo.top = cy - fieldH / 2;
        fo.width = P / 5;
        fo.height = fieldH;
        fo.fontSize = g.fontSize2;
        fo.text = colourText(chosen_);
        fo.textColor = kBlack;
        field_ = widgets::TextEntry::create(e_, fo);
        field_->view().setTag("colour.field");
        std::weak_ptr<Chooser> weak = shared_from_this();
        field_->setListener([weak](const widgets::TextEntryEvent& ev) {
            auto self = weak.lock();
            if (!self || self->closed_ || ev.phase != widgets::TextEntryEvent::Phase::Editing) return;
            self->fieldEdited(ev.text);
        });
        const double lineY = cy + fieldH / 2 + W / 300;
        Display line = st.newRect(content_.handle(), g.CENTER_X, lineY, P / 5, W / 150);
        line.setFillColor(colors::kAccent);
        // An empty area under the field that belongs to the content's height.
        return lineY + W / 300 + W / 12;
    }

    void fieldEdited(const std::string& text) {
        if (!field_) return;
        if (!isCorrectHex(text)) {
            field_->setTextColor(kRed);
            return;
        }
        field_->setTextColor(kBlack);
        auto rgb = hexToRgb(text);
        chosen_ = {rgb[0], rgb[1], rgb[2]};
        newSquare_.setFillColor(toColor(chosen_));
        for (int i = 0; i < 3; ++i) showSlider(i);
    }

    void showSlider(int i) {
        Slider& s = sliders_[i];
        const double c = std::clamp(chosen_[i], 0.0, 1.0);
        s.fill.setWidth(c * s.length);
        s.knob.setX(s.left + c * s.length);
        s.number.setText(std::to_string(shownComponent(c)));
    }

    void setChosen(const Colour& c) {
        chosen_ = c;
        newSquare_.setFillColor(toColor(chosen_));
    }

    void dropField() {
        if (field_) field_->releaseFocus();
        field_.reset();
    }

    void applyColour() {
        FormulaEditor* ed = editor();
        if (ed) {
            const std::string text = colourText(chosen_);
            Formula& f = ed->formula();
            const std::size_t c = ed->cursor();
            if (hasTarget_ && c > 1 && c - 2 < f.size() && f[c - 2].kind == "text") {
                f[c - 2].value = text;
                ed->refreshFormula(std::nullopt);
            } else {
                f.insert(f.begin() + static_cast<std::ptrdiff_t>(std::min(c - 1, f.size())), FormulaToken{"text", text});
                ed->refreshFormula(c + 1);
            }
        }
        close();
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        dropField();
        if (FormulaEditor* ed = editor()) ed->setMode("back");
        overlay_.close(150);
        auto hold = openChooser();  // this chooser lives until the end of the call
        if (openChooser().get() == this) openChooser().reset();
    }

    Engine& e_;
    ScreenShell::Overlay overlay_{e_};
    FormulaEditor* editor_;
    bool hasTarget_ = false, closed_ = false;
    Colour start_{0, 0, 0}, chosen_{0, 0, 0};
    int tab_ = 1;
    unsigned generation_ = 0;  // counts the content builds: a late callback of an old tab is skipped
    double top_ = 0, left_ = 0, contentTop_ = 0;
    Display layer_, dialog_, panel_, oldSquare_, newSquare_, content_, apply_, cancel_, picker_;
    Tab tabs_[3];
    Slider sliders_[3];
    std::shared_ptr<widgets::TextEntry> field_;
};

}  // namespace

void openColorChooser(Engine& e, FormulaEditor& editor) {
    if (editor.mode() == "block" || openChooser()) return;
    auto c = std::make_shared<Chooser>(e, editor);
    openChooser() = c;
    c->open();
}

ColorChooser* currentColorChooser() {
    auto& c = openChooser();
    return c ? c.get() : nullptr;
}

}  // namespace lurvando::formula
