/*
 * Keeps a UTF-8 text with a caret, a selection and an input method's composition, and draws it as
 * wrapped lines or as one scrolling line. Keys, typed text and touches change caret_, anchor_,
 * composition_ or, through edit(), the text; relayout() then rebuilds the drawn string, its lines
 * and the scroll, and ends in draw(). Two index spaces run side by side: text_ with offsets_, and
 * display_ with displayOffsets_, which differ while a composition is shown. Edits and focus
 * changes update their state and layout first and call the listener last, since the listener may
 * remove the widget.
 */
#include "engine/widgets/TextEntry.h"

#include <utf8.h>

#include <cmath>
#include <iterator>

#include "engine/Engine.h"
#include "engine/render/Graphics.h"
#include "engine/services/clipboard/Clipboard.h"

namespace engine::widgets {
namespace {

// NaN, infinity, zero and negative sizes all become 0, and large ones stop at 1e7, so the layout
// arithmetic starts from a finite number.
double sizeOrZero(double v) { return std::isfinite(v) && v > 0 ? std::min(v, 1e7) : 0; }

// Byte offset of each code point of a valid UTF-8 text, then the text's size.
std::vector<std::size_t> codePointOffsets(const std::string& s) {
    std::vector<std::size_t> out;
    out.reserve(s.size() + 1);
    // Bytes of the form 10xxxxxx continue a code point and are skipped: "aé" is the bytes 61 C3 A9
    // and gives {0, 1, 3}.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    // The closing entry makes an exclusive end index a valid subscript, and makes size() - 1 the
    // number of code points, 0 for an empty text.
    out.push_back(s.size());
    return out;
}

std::size_t codePoints(const std::string& s) { return codePointOffsets(s).size() - 1; }

std::string firstCodePoints(const std::string& s, std::size_t n) {
    auto offsets = codePointOffsets(s);
    // The cut falls on the first byte of code point n, so no character is split: "aé" with n = 1
    // gives "a". When n reaches or exceeds the count, the text comes back whole.
    return n + 1 >= offsets.size() ? s : s.substr(0, offsets[n]);
}

// The names that onKey() consumes in both phases while focused. The ctrl shortcuts are matched
// before this test and are not listed here.
bool isOwnedKey(const std::string& n) {
    return n == "deleteBack" || n == "deleteForward" || n == "enter" || n == "left" || n == "right" || n == "home" ||
           n == "end";
}

}  // namespace

std::shared_ptr<TextEntry> TextEntry::create(Engine& engine, const TextEntryOptions& o) {
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<TextEntry> t(new TextEntry(engine));
    Stage& stage = engine.stage();
    t->stage_ = &stage;
    t->mode_ = o.mode;
    t->width_ = sizeOrZero(o.width);
    t->height_ = sizeOrZero(o.height);
    t->fontPath_ = engine.graphics().resolveFont(o.font);
    // The finiteness test comes first because std::clamp does not turn NaN into a number within
    // the range.
    t->fontSize_ = std::isfinite(o.fontSize) ? std::clamp(o.fontSize, 1.0, 512.0) : 25;
    t->textColor_ = o.textColor;
    t->selectionColor_ = o.selectionColor;
    t->editable_ = o.editable;
    t->clipboard_ = o.clipboard;

    Display root = stage.newContainer(o.parent, t->width_, t->height_);
    root.setAnchor(0, 0);
    root.setPosition(std::isfinite(o.left) ? o.left : 0, std::isfinite(o.top) ? o.top : 0);
    // The whole area takes touches, text or not; it draws nothing.
    Display hit = stage.newRect(root.handle(), 0, 0, t->width_, t->height_);
    hit.setAnchor(0, 0);
    hit.setFillNone();
    t->root_ = root.handle();
    t->hit_ = hit.handle();
    // Selection, text and underline get a group each, so draw() can empty and refill the first and
    // last while it keeps the text objects and only updates them.
    t->selectionLayer_ = stage.newGroup(root.handle()).handle();
    t->textLayer_ = stage.newGroup(root.handle()).handle();
    t->underlineLayer_ = stage.newGroup(root.handle()).handle();
    Display caret = stage.newRect(root.handle(), 0, 0, 1, 1);
    caret.setAnchor(0, 0);
    caret.setVisible(false);
    t->caretMark_ = caret.handle();

    // The lambda holds a strong reference: the widget stays alive for as long as the listener is
    // kept, even if the caller drops the returned pointer.
    root.addTouchListener([t](const TouchEvent& e) { return t->onTouch(e); });
    // Comes after root_ is set, because setText() does nothing unless alive(). It also runs the
    // first relayout(), which gives lines_ the one entry at least that draw() and hitIndex() index
    // into.
    t->setText(o.text);
    return t;
}

bool TextEntry::alive() const { return stage_ && stage_->alive(root_); }

// ---- Text and selection ----

std::string TextEntry::clean(const std::string& in, bool allowBreaks) const {
    std::string valid;
    // Invalid sequences are replaced first; the unchecked decoding in the loop below relies on
    // that.
    utf8::replace_invalid(in.begin(), in.end(), std::back_inserter(valid));
    std::string out;
    out.reserve(valid.size());
    for (auto it = valid.begin(); it != valid.end();) {
        std::uint32_t cp = utf8::unchecked::next(it);
        if (cp == '\r') {
            if (it != valid.end() && *it == '\n') continue;  // "\r\n" is one break
            // A lone "\r" counts as a break too, so "a\rb" becomes "a\nb" in a box and "ab" in a
            // field.
            cp = '\n';
        }
        if (cp == '\n') {
            if (allowBreaks) out += '\n';
            continue;
        }
        // Must come before the control character test, which would drop the tab.
        if (cp == '\t') cp = ' ';
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) continue;
        utf8::unchecked::append(cp, std::back_inserter(out));
    }
    return out;
}

// text_ and offsets_ change together here. caret_ and anchor_ keep their old values and may lie
// past the new end, so callers set them before relayout() uses them as subscripts.
void TextEntry::assign(std::string text) {
    text_ = std::move(text);
    offsets_ = codePointOffsets(text_);
}

void TextEntry::setText(const std::string& text) {
    if (!alive()) return;
    // Cleaning comes before the cut, since it can change the number of code points that kMaxLength
    // limits.
    assign(firstCodePoints(clean(text, mode_ == TextEntryMode::Box), kMaxLength));
    caret_ = anchor_ = length();
    composition_.clear();
    relayout();
}

void TextEntry::setCaret(std::size_t index) {
    if (!alive()) return;
    // Moving the anchor along drops the selection. The clamp also lets onKey() pass caret_ + 1 at
    // the end of the text.
    caret_ = anchor_ = std::min(index, length());
    relayout();
}

void TextEntry::setSelection(std::size_t start, std::size_t end) {
    if (!alive()) return;
    // The direction is kept: setSelection(5, 2) puts the anchor at 5 and the caret at 2, while
    // selectionStart() still reports 2.
    anchor_ = std::min(start, length());
    caret_ = std::min(end, length());
    relayout();
}

std::string TextEntry::selectedText() const {
    std::size_t a = offsets_[selectionStart()], b = offsets_[selectionEnd()];
    return text_.substr(a, b - a);
}

// Replaces the code points from..to, end exclusive, and needs from <= to <= length(). The inserted
// text must have been cleaned already.
void TextEntry::edit(std::size_t from, std::size_t to, const std::string& insert) {
    std::size_t keep = length() - (to - from);
    // Only the part that fits goes in. With 9998 code points and 3 of them replaced, keep is 9995
    // and 5 may be inserted. The comparison stops the unsigned subtraction from wrapping.
    std::string piece = firstCodePoints(insert, kMaxLength > keep ? kMaxLength - keep : 0);
    if (from == to && piece.empty()) return;
    std::string old = text_;
    assign(text_.substr(0, offsets_[from]) + piece + text_.substr(offsets_[to]));
    // Counts piece, not insert, because piece may have been shortened.
    caret_ = anchor_ = from + codePoints(piece);
    relayout();
    // Stays last: the listener may remove the widget or change its text, and nothing here touches
    // the state afterwards.
    emit(TextEntryEvent::Phase::Editing, std::move(old));
}

// Without a selection both ends equal the caret, so this is a plain insertion; with an empty
// string it is a deletion.
void TextEntry::replaceSelection(const std::string& cleaned) { edit(selectionStart(), selectionEnd(), cleaned); }

void TextEntry::copySelection() {
    if (clipboard_ && hasSelection()) clipboard_->setText(selectedText());
}

void TextEntry::emit(TextEntryEvent::Phase phase, std::string oldText) {
    if (!listener_) return;
    auto fn = listener_;  // the listener may replace itself
    // The event holds its own copy of the text, so a listener that calls setText() does not alter
    // the event it is reading.
    fn(TextEntryEvent{phase, text_, std::move(oldText)});
}

void TextEntry::setEditable(bool on) {
    if (!alive()) return;
    // Focus and caret stay: a read-only widget still handles caret moves, selecting and copying.
    editable_ = on;
    if (!on) composition_.clear();
    relayout();
}

void TextEntry::setTextColor(Color c) {
    textColor_ = c;
    // Colour has no effect on widths or line breaks, so the existing layout is simply drawn again.
    if (alive()) draw();
}

void TextEntry::setFontSize(double size) {
    if (!alive() || !std::isfinite(size)) return;
    fontSize_ = std::clamp(size, 1.0, 512.0);
    for (Handle h : lineTexts_) stage_->remove(h);  // redrawn at the new size
    // The list has to be empty before relayout(), or draw() would reuse handles of objects just
    // removed.
    lineTexts_.clear();
    relayout();
}

void TextEntry::setSize(double width, double height) {
    if (!alive()) return;
    width_ = sizeOrZero(width);
    height_ = sizeOrZero(height);
    Display(stage_, root_).setWidth(width_).setHeight(height_);
    Display(stage_, hit_).setWidth(width_).setHeight(height_);
    relayout();
}

Rect TextEntry::caretBounds() const { return stage_ ? stage_->worldBounds(caretMark_) : Rect{}; }

// ---- Focus ----

void TextEntry::focus() {
    if (!alive() || focused_) return;
    // Set before the keyboard is claimed, because the previous owner's release handler can run
    // inside setKeyboardOwner() and end up in this widget's releaseFocus(). The test after the
    // call detects that.
    focused_ = true;
    auto self = shared_from_this();
    Input& in = engine_.input();
    Input::Id id = in.setKeyboardOwner([self](const KeyEvent& k) { return self->onKey(k); },
                                       [self](const TextEvent& t) { return self->onText(t); },
                                       [self] { self->onFocusLost(); });
    if (!focused_) {  // the previous owner's release handler took the focus away again
        // The id is compared so that an owner which took the keyboard in the meantime is not
        // thrown out.
        if (in.keyboardOwner() == id) in.clearKeyboardOwner();
        return;
    }
    ownerId_ = id;
    // Weak, so the observer alone does not keep the widget alive.
    std::weak_ptr<TextEntry> weak = self;
    observerId_ = in.addTouchObserver([weak](const TouchEvent& e) {
        auto t = weak.lock();
        if (!t || e.phase != TouchPhase::Began || !t->focused_) return;
        // A touch that begins anywhere but on this widget (as the topmost object that listens)
        // takes the keyboard away; one on another text widget then gives it to that one.
        auto hits = t->engine_.input().hitTest(e.x, e.y);
        if (!t->alive() || hits.empty() || hits.front() != t->root_) t->releaseFocus();
    });
    relayout();
    emit(TextEntryEvent::Phase::Began);
}

void TextEntry::releaseFocus() {
    if (!focused_) return;
    Input& in = engine_.input();
    // Clearing the keyboard owner ends in onFocusLost(). The direct call covers the moment inside
    // focus() when ownerId_ is still 0, and the case where another owner already has the keyboard.
    if (ownerId_ && in.keyboardOwner() == ownerId_) in.clearKeyboardOwner();  // calls onFocusLost
    else onFocusLost();
}

void TextEntry::releaseKeyboardFocus(Engine& engine) { engine.input().clearKeyboardOwner(); }

void TextEntry::onFocusLost() {
    // Lets the clean-up and the Ended event happen once per focus, whichever path arrives first.
    if (!focused_) return;
    focused_ = false;
    ownerId_ = 0;
    // The id is still 0 if focus is lost before focus() has registered the observer.
    if (observerId_) engine_.input().removeListener(observerId_);
    observerId_ = 0;
    composition_.clear();
    selecting_ = false;
    if (!alive()) return;  // a removed widget tells nobody
    relayout();
    // All focus state is reset by now, so a listener may call focus() again from here.
    emit(TextEntryEvent::Phase::Ended);
}

// ---- Input ----

bool TextEntry::onTouch(const TouchEvent& e) {
    if (!alive()) return false;
    switch (e.phase) {
        case TouchPhase::Began: {
            focus();
            if (!alive()) return true;  // the Began listener removed the widget
            if (!composition_.empty()) {
                composition_.clear();
                // hitIndex() reads the drawn lines, which still contain the composition until this
                // runs.
                relayout();
            }
            caret_ = anchor_ = hitIndex(e.x, e.y);
            selecting_ = true;
            // Remembers which finger selects; moves and releases of other fingers leave the
            // selection alone.
            selectTouch_ = e.id;
            engine_.input().setFocus(root_, e.id);
            relayout();
            return true;
        }
        case TouchPhase::Moved:
            if (selecting_ && e.id == selectTouch_) {
                // Only the caret follows the finger. anchor_ stays where the touch began, and that
                // makes the selection.
                caret_ = hitIndex(e.x, e.y);
                relayout();
            }
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (e.id == selectTouch_) selecting_ = false;
            return true;
    }
    return true;
}

bool TextEntry::onKey(const KeyEvent& k) {
    if (!focused_) return false;
    if (!alive()) {
        // The widget was removed while it held the keyboard; it lets go here and leaves the key to
        // others.
        releaseFocus();
        return false;
    }
    const std::string& n = k.name;
    bool down = k.phase == "down";
    // While the input method composes, it owns the editing keys: they do nothing here.
    bool composing = !composition_.empty();
    bool box = mode_ == TextEntryMode::Box;
    if (k.ctrl && !k.alt && (n == "a" || n == "c" || n == "x" || n == "v")) {
        // The release of a shortcut key is consumed as well, so other listeners do not see half a
        // key press.
        if (!down || composing) return true;
        if (n == "a") {
            selectAll();
        } else if (n == "c") {
            copySelection();
        } else if (n == "x") {
            if (editable_ && hasSelection()) {
                copySelection();
                replaceSelection("");
            }
        } else if (editable_ && clipboard_) {
            // Pasted text passes through the same cleaning as typed text, so a field loses the
            // line breaks in it.
            replaceSelection(clean(clipboard_->text(), box));
        }
        return true;
    }
    if (!isOwnedKey(n)) return false;
    if (!down || composing) return true;

    if (n == "deleteBack" || n == "deleteForward") {
        if (!editable_) return true;
        // A selection is deleted as a whole; otherwise one code point goes, however many bytes it
        // has. At the edge of the text the key is consumed without an edit.
        if (hasSelection()) replaceSelection("");
        else if (n == "deleteBack" && caret_ > 0) edit(caret_ - 1, caret_, "");
        else if (n == "deleteForward" && caret_ < length()) edit(caret_, caret_ + 1, "");
    } else if (n == "enter") {
        if (!box) emit(TextEntryEvent::Phase::Submitted);
        else if (editable_) replaceSelection("\n");
    } else if (n == "left") {
        // With a selection, left and right only collapse it to the matching end: with 2..5
        // selected, left goes to 2 and right to 5.
        setCaret(hasSelection() ? selectionStart() : (caret_ > 0 ? caret_ - 1 : 0));
    } else if (n == "right") {
        setCaret(hasSelection() ? selectionEnd() : caret_ + 1);
    } else if (n == "home" || n == "end") {
        if (!box) {
            setCaret(n == "home" ? 0 : length());
        } else {
            // Lines count display code points, but no composition is active at this point, so
            // caret_ can be used with them directly.
            const Line& line = lines_[lineOf(caret_)];
            std::size_t end = line.end;
            // The end of a wrapped line is the next line's start: stop before its last character.
            if (!line.hardBreak && &line != &lines_.back() && end > line.start) --end;
            setCaret(n == "home" ? line.start : end);
        }
    }
    return true;
}

bool TextEntry::onText(const TextEvent& t) {
    if (!focused_) return false;
    if (!alive()) {
        releaseFocus();
        return false;
    }
    if (t.kind == TextEvent::Kind::Input) {
        // The commit takes the place of the preview, so the composition goes first; the text then
        // replaces the selection that the preview stood in for.
        composition_.clear();
        compositionCursor_ = 0;
        if (editable_) replaceSelection(clean(t.text, mode_ == TextEntryMode::Box));
        else relayout();
        return true;
    }
    if (!editable_) return true;
    // A composition gets no line breaks even in a box, so it never adds a hard break to the drawn
    // text.
    composition_ = clean(t.text, false);
    // The input method's cursor is held between 0 and the cleaned length; a negative start becomes
    // 0.
    compositionCursor_ = std::min<std::size_t>(std::max(0, t.start), codePoints(composition_));
    relayout();
    return true;
}

// ---- Layout ----

double TextEntry::widthOf(std::size_t from, std::size_t to) const {
    if (to <= from) return 0;
    std::size_t a = displayOffsets_[from], b = displayOffsets_[to];
    // The range is measured as one string. The binary searches in this code rely on the width not
    // shrinking as a range grows to the right.
    return engine_.graphics().measureText(fontPath_, fontSize_, display_.substr(a, b - a));
}

std::size_t TextEntry::lineOf(std::size_t index) const {
    // The last line that starts at or before the index.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), index,
                               [](std::size_t i, const Line& l) { return i < l.start; });
    return it == lines_.begin() ? 0 : std::size_t(it - lines_.begin()) - 1;
}

std::size_t TextEntry::displayCaret() const {
    if (composition_.empty()) return caret_;
    // The composition is drawn from the start of the selection, so its own cursor is added to
    // that.
    return selectionStart() + compositionCursor_;
}

double TextEntry::lineTop(std::size_t line) const {
    // A field centres its single line vertically; a box starts a tenth of the font size down and
    // moves up by the scroll.
    if (mode_ == TextEntryMode::Field) return (height_ - lineHeight_) / 2;
    return fontSize_ * 0.1 + double(line) * lineHeight_ - scrollY_;
}

// The same padding is computed as padX in relayout() and draw(); the three have to change
// together, or scrolling and clipping no longer match the drawn position.
double TextEntry::lineLeft() const { return std::max(2.0, fontSize_ * 0.15) - scrollX_; }

void TextEntry::wrap(std::size_t from, std::size_t to, double width) {
    if (from == to) {
        // An empty paragraph still makes a line, which gives the caret a place and the caller a
        // lines_.back() to mark.
        lines_.push_back({from, to, false});
        return;
    }
    auto isSpace = [&](std::size_t k) { return display_[displayOffsets_[k]] == ' '; };
    // No line holds more characters than the narrowest glyphs would fill: this bounds the search.
    std::size_t most = std::size_t(width / (fontSize_ * 0.15)) + 2;
    std::size_t i = from;
    while (i < to) {
        // At width 100 and font size 25, most is 26 + 2 = 28, so no more than 28 characters are
        // measured at once, however long the paragraph is.
        std::size_t hi = std::min(to, i + most), fit;
        if (widthOf(i, hi) <= width) {
            fit = hi;
        } else if (widthOf(i, i + 1) > width) {
            fit = i + 1;  // a glyph wider than the line still takes a line of its own
        } else {
            // Here one character is known to fit and hi is known not to, so the answer lies in i +
            // 1..hi - 1. Rounding mid up keeps the loop moving when lo and top are neighbours.
            std::size_t lo = i + 1, top = hi - 1;
            while (lo < top) {
                std::size_t mid = (lo + top + 1) / 2;
                if (widthOf(i, mid) <= width) lo = mid;
                else top = mid - 1;
            }
            fit = lo;
        }
        if (fit >= to) {
            lines_.push_back({i, to, false});
            return;
        }
        std::size_t brk = fit;
        if (isSpace(fit)) {
            brk = fit + 1;  // a space at the break hangs at the end of the line
        } else {
            // Steps back to the last space and breaks after it: "ab cdef" with fit = 5 finds the
            // space at 2 and yields "ab " and "cdef". With no space found the word is split at
            // fit. Either way brk is past i, so the outer loop advances.
            for (std::size_t k = fit - 1; k > i; --k)
                if (isSpace(k)) {
                    brk = k + 1;
                    break;
                }
        }
        lines_.push_back({i, brk, false});
        i = brk;
    }
}

void TextEntry::relayout() {
    if (!alive()) return;
    if (composition_.empty()) {
        display_ = text_;
    } else {
        // The composition covers the selection in display_ only; text_ stays unchanged until the
        // commit.
        std::size_t a = offsets_[selectionStart()], b = offsets_[selectionEnd()];
        display_ = text_.substr(0, a) + composition_ + text_.substr(b);
    }
    displayOffsets_ = codePointOffsets(display_);
    std::size_t n = displayOffsets_.size() - 1;
    lineHeight_ = engine_.graphics().lineHeight(fontPath_, fontSize_);
    // A fallback above zero, since rows are found by dividing by the line height.
    if (lineHeight_ <= 0) lineHeight_ = fontSize_ * 1.2;

    double padX = std::max(2.0, fontSize_ * 0.15);
    double innerW = std::max(1.0, width_ - 2 * padX);
    lines_.clear();
    if (mode_ == TextEntryMode::Field) {
        lines_.push_back({0, n, false});
    } else {
        std::size_t start = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (display_[displayOffsets_[k]] != '\n') continue;
            wrap(start, k, innerW);
            // wrap() may have added several lines; only the last one ends at the "\n".
            lines_.back().hardBreak = true;
            start = k + 1;
        }
        // Runs even when nothing follows the last break: "a\n" gets a second, empty line for the
        // caret.
        wrap(start, n, innerW);
    }

    // While focused the caret stays in view; an unfocused widget shows the start of its text.
    std::size_t dc = displayCaret();
    if (!focused_) {
        scrollX_ = scrollY_ = 0;
    } else if (mode_ == TextEntryMode::Box) {
        double innerH = std::max(lineHeight_, height_ - 2 * fontSize_ * 0.1);
        double top = double(lineOf(dc)) * lineHeight_;
        if (top < scrollY_) scrollY_ = top;
        if (top + lineHeight_ > scrollY_ + innerH) scrollY_ = top + lineHeight_ - innerH;
        // Pulls the view back when the text has become shorter, so no needless blank space stays
        // below it.
        scrollY_ = std::clamp(scrollY_, 0.0, std::max(0.0, double(lines_.size()) * lineHeight_ - innerH));
        scrollX_ = 0;
    } else {
        double caretW = std::max(2.0, fontSize_ / 12);
        double x = widthOf(0, dc);
        if (x < scrollX_) scrollX_ = x;
        if (x + caretW > scrollX_ + innerW) scrollX_ = x + caretW - innerW;
        // The caret's width is part of the scrollable width, so the caret still shows after the
        // last character.
        scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, widthOf(0, n) + caretW - innerW));
        scrollY_ = 0;
    }
    draw();
}

// Expects a live widget and a layout that matches the current state; it changes neither text nor
// scroll.
void TextEntry::draw() {
    Stage& s = *stage_;
    auto clearLayer = [&](Handle layer) {
        while (s.numChildren(layer)) s.remove(s.child(layer, s.numChildren(layer) - 1));
    };
    auto box = [&](Handle layer, double x, double y, double w, double h, Color c) {
        Display r = s.newRect(layer, x, y, w, h);
        r.setAnchor(0, 0);
        r.setFillColor(c);
    };
    double padX = std::max(2.0, fontSize_ * 0.15);
    double innerW = std::max(1.0, width_ - 2 * padX);

    // Only the lines that show are drawn.
    std::size_t first = 0, last = lines_.size();
    if (mode_ == TextEntryMode::Box && lineHeight_ > 0) {
        double top0 = lineTop(0);
        first = std::size_t(std::max(0.0, std::floor(-top0 / lineHeight_)));
        last = std::min(lines_.size(), std::size_t(std::max(0.0, std::ceil((height_ - top0) / lineHeight_))));
        first = std::min(first, last);
    }

    clearLayer(selectionLayer_);
    if (focused_ && composition_.empty() && hasSelection()) {
        std::size_t a = selectionStart(), b = selectionEnd();
        for (std::size_t i = first; i < last; ++i) {
            const Line& l = lines_[i];
            // A break has no glyph, so a selected one is shown as a strip 0.3 of the font size
            // wide. That also makes selected empty lines visible.
            bool selectsBreak = l.hardBreak && a <= l.end && b > l.end;
            std::size_t lo = std::clamp(a, l.start, l.end), hi = std::clamp(b, l.start, l.end);
            if (lo >= hi && !selectsBreak) continue;
            double x0 = widthOf(l.start, lo), x1 = widthOf(l.start, hi) + (selectsBreak ? fontSize_ * 0.3 : 0);
            box(selectionLayer_, lineLeft() + x0, lineTop(i), x1 - x0, lineHeight_, selectionColor_);
        }
    }

    struct Piece {
        std::string text;
        double x, y;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = first; i < last; ++i) {
        const Line& l = lines_[i];
        // Empty lines need no text object, so an index into pieces is not a line index.
        if (l.end == l.start) continue;
        std::size_t c0 = l.start, c1 = l.end;
        double x = lineLeft();
        // A long field line is cut to the part that shows, so its picture stays small.
        if (mode_ == TextEntryMode::Field && widthOf(l.start, l.end) > 2 * innerW) {
            std::size_t lo = l.start, hi = l.end;
            while (lo < hi) {  // the last start at or left of the view's left edge
                std::size_t mid = (lo + hi + 1) / 2;
                if (widthOf(l.start, mid) <= scrollX_) lo = mid;
                else hi = mid - 1;
            }
            c0 = lo;
            lo = c0, hi = l.end;
            while (lo < hi) {  // the first end at or right of the view's right edge
                std::size_t mid = (lo + hi) / 2;
                if (widthOf(l.start, mid) >= scrollX_ + innerW) hi = mid;
                else lo = mid + 1;
            }
            c1 = std::max(lo, c0);
            // Moves the cut text right by the width of what was left out, so its characters stay
            // where the full line would put them.
            x += widthOf(l.start, c0);
        }
        std::size_t a = displayOffsets_[c0], b = displayOffsets_[c1];
        pieces.push_back({display_.substr(a, b - a), x, lineTop(i)});
    }
    // Text objects are kept from one draw to the next: surplus ones go, missing ones are made
    // below, and the rest get new text and positions.
    while (lineTexts_.size() > pieces.size()) {
        s.remove(lineTexts_.back());
        lineTexts_.pop_back();
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == lineTexts_.size()) {
            TextOptions to;
            to.font = fontPath_;
            to.fontSize = fontSize_;
            Display t = s.newText(textLayer_, to);
            t.setAnchor(0, 0);
            lineTexts_.push_back(t.handle());
        }
        Display t(stage_, lineTexts_[i]);
        t.setText(pieces[i].text);
        t.setPosition(pieces[i].x, pieces[i].y);
        t.setFillColor(textColor_);
    }

    clearLayer(underlineLayer_);
    if (!composition_.empty()) {
        // The range is in display code points, like the lines, so a composition that wraps is
        // underlined line by line.
        std::size_t a = selectionStart(), b = a + codePoints(composition_);
        double thick = std::max(1.0, fontSize_ / 16);
        for (std::size_t i = first; i < last; ++i) {
            const Line& l = lines_[i];
            std::size_t lo = std::clamp(a, l.start, l.end), hi = std::clamp(b, l.start, l.end);
            if (lo >= hi) continue;
            double x0 = widthOf(l.start, lo), x1 = widthOf(l.start, hi);
            box(underlineLayer_, lineLeft() + x0, lineTop(i) + lineHeight_ - thick, x1 - x0, thick, textColor_);
        }
    }

    std::size_t dc = displayCaret();
    std::size_t li = lineOf(dc);
    Display caret(stage_, caretMark_);
    caret.setPosition(lineLeft() + widthOf(lines_[li].start, dc), lineTop(li));
    // The same width that relayout() reserves as caretW when it scrolls a field.
    caret.setWidth(std::max(2.0, fontSize_ / 12)).setHeight(lineHeight_);
    caret.setFillColor(textColor_);
    caret.setVisible(focused_);
}

std::size_t TextEntry::hitIndex(double worldX, double worldY) const {
    Affine inv;
    // A transform without an inverse, such as a scale of zero, cannot map the point back, so the
    // caret stays where it is.
    if (!stage_->worldTransform(root_).invert(inv)) return caret_;
    Vec2 p = inv.apply(worldX, worldY);
    std::size_t li = 0;
    if (mode_ == TextEntryMode::Box && lineHeight_ > 0) {
        double row = std::floor((p.y - lineTop(0)) / lineHeight_);
        // Clamped while still a double, since converting a negative value to an unsigned type is
        // undefined. Points above or below the text pick the first or last line.
        li = std::size_t(std::clamp(row, 0.0, double(lines_.size() - 1)));
    }
    const Line& l = lines_[li];
    double x = p.x - lineLeft();
    std::size_t lo = l.start, hi = l.end;
    while (lo < hi) {  // the last boundary at or left of x
        std::size_t mid = (lo + hi + 1) / 2;
        if (widthOf(l.start, mid) <= x) lo = mid;
        else hi = mid - 1;
    }
    std::size_t c = lo;
    // With boundaries at 10 and 20, x = 16 is 4 from the right one and 6 from the left, so it
    // moves right; an exact tie stays left.
    if (c < l.end && widthOf(l.start, c + 1) - x < x - widthOf(l.start, c)) ++c;  // the nearer boundary
    // The end of a wrapped line is also the start of the next, where lineOf() would place the
    // caret; one step back keeps it on the touched line.
    if (c == l.end && !l.hardBreak && li + 1 < lines_.size() && c > l.start) --c;
    if (composition_.empty()) return c;
    // Back from the drawn text to the text: the composition stands where the selection was.
    std::size_t a = selectionStart(), len = codePoints(composition_);
    if (c <= a) return c;
    // With 2..4 selected and a composition of 3, display index 6 becomes 6 - 3 + 2 = 5 in the
    // text. A point inside the composition gives its start.
    if (c >= a + len) return c - len + (selectionEnd() - a);
    return a;
}

}  // namespace engine::widgets
