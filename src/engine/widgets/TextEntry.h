#pragma once
// Text entry drawn by the engine itself: a multi-line text box (TextEntryMode::Box) or a one-line
// field (TextEntryMode::Field).
//
// Editing works on UTF-8 text by code point: the caret, the selection and every index of this API
// count code points, never bytes. While the widget has the keyboard focus it is the Input's
// keyboard owner and so sees keys and text before anyone else:
//   typed text (TextEvent Input)    replaces the selection, or goes in at the caret
//   composition (TextEvent Editing) shown underlined at the caret until the input method commits it
//   deleteBack / deleteForward      the selection, or the code point before / after the caret
//   enter                           a line break ("\n") in a box; "submitted" in a field
//   left, right, home, end          caret moves (home and end: the start and end of the line)
//   ctrl+a, ctrl+c, ctrl+x, ctrl+v  select all, copy, cut, paste (through the clipboard service)
// Both phases of those keys are consumed, so Backspace and Enter never reach the global key
// listeners while a widget has the focus (Backspace is the back key only outside text entry).
// Other keys pass on. Text that comes in is cleaned: invalid UTF-8 becomes U+FFFD, "\r\n" and "\r"
// become "\n", other control characters are dropped (a tab becomes a space), and a field drops line
// breaks altogether. The text never grows beyond kMaxLength code points.
//
// Touches: a press on the widget takes the keyboard focus and puts the caret under the finger;
// dragging selects from there (the widget keeps the touch until it ends). A touch that begins
// anywhere else while it has the focus (on no text widget, or on another) releases the focus;
// the program can take it away too (releaseFocus, or releaseKeyboardFocus for whoever has it).
//
// Looks: no background; text in the text colour (light by default, for the system's dark panels),
// a steady caret in the same colour while focused, the selection as a translucent highlight while
// focused. Text that does not fit scrolls inside the widget to keep the caret in view. Only the
// visible lines are drawn.
//
// Lifetime: like ScrollView, the widget lives as long as its container is on the stage. Once it is
// removed every call does nothing; if it held the keyboard, it lets go of it at the next key, text
// or touch event.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"

namespace engine {
class Engine;
}
namespace engine::services {
class Clipboard;
}

namespace engine::widgets {

enum class TextEntryMode { Box, Field };

struct TextEntryOptions {
    Handle parent;                          // a live group, or null for the stage's root
    TextEntryMode mode = TextEntryMode::Box;
    double left = 0, top = 0;               // top-left corner in the parent, units
    double width = 0, height = 0;           // units; negative or not finite is 0
    std::string text;                       // initial text (cleaned as typed text is)
    std::string font;                       // font file; empty for the system font
    double fontSize = 25;                   // units, 1..512
    Color textColor{1, 1, 1, 1};
    Color selectionColor = Color::rgb255(171, 219, 241, 110);
    bool editable = true;
    services::Clipboard* clipboard = nullptr;  // null: copy, cut and paste do nothing
};

struct TextEntryEvent {
    enum class Phase { Began, Editing, Submitted, Ended };
    Phase phase;
    std::string text;     // the whole text after the event
    std::string oldText;  // Editing: the whole text before the edit
};

class TextEntry : public std::enable_shared_from_this<TextEntry> {
public:
    static constexpr std::size_t kMaxLength = 10000;  // code points

    // Builds the widget in the engine's stage, unfocused, caret at the end of the text.
    static std::shared_ptr<TextEntry> create(Engine& engine, const TextEntryOptions& options);

    // The clipping container (anchor at its top-left corner). Resize through setSize, not through
    // the container.
    Display view() const { return Display(stage_, root_); }
    bool alive() const;
    TextEntryMode mode() const { return mode_; }

    const std::string& text() const { return text_; }
    // Replaces the text (cleaned); the caret goes to its end, the selection and any composition
    // are dropped. No event.
    void setText(const std::string& text);
    std::size_t length() const { return offsets_.size() - 1; }

    // Caret and selection, in code points. The selection runs between an anchor and the caret;
    // indices beyond the text are clamped to its length.
    std::size_t caret() const { return caret_; }
    void setCaret(std::size_t index);
    std::size_t selectionStart() const { return std::min(anchor_, caret_); }
    std::size_t selectionEnd() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    // Selects from start to end; the caret goes to end.
    void setSelection(std::size_t start, std::size_t end);
    void selectAll() { setSelection(0, length()); }
    std::string selectedText() const;

    // The input method's text being composed (shown, not yet part of the text).
    const std::string& composition() const { return composition_; }

    void setEditable(bool on);
    bool editable() const { return editable_; }
    void setTextColor(Color c);
    Color textColor() const { return textColor_; }
    void setFontSize(double size);
    double fontSize() const { return fontSize_; }
    void setSize(double width, double height);
    double width() const { return width_; }
    double height() const { return height_; }

    // Lines as drawn: a box counts the lines its wrapping makes (an empty text is one line);
    // a field is always one line.
    int lineCount() const { return int(lines_.size()); }
    // Where the caret is drawn, in world units (shown only while focused).
    Rect caretBounds() const;

    // Called on focus (Began), on every edit by the user (Editing, with the whole text), on Enter
    // in a field (Submitted) and on the loss of focus (Ended). Changes made by the program
    // (setText and the like) send nothing. The listener may remove the widget.
    void setListener(std::function<void(const TextEntryEvent&)> fn) { listener_ = std::move(fn); }

    bool hasFocus() const { return focused_ && alive(); }
    void focus();
    void releaseFocus();
    // Takes the keyboard from whichever widget has it.
    static void releaseKeyboardFocus(Engine& engine);

private:
    struct Line {
        std::size_t start, end;  // display code points, end exclusive, the line break not included
        bool hardBreak;          // ends with "\n"
    };
    explicit TextEntry(Engine& engine) : engine_(engine) {}

    bool onTouch(const TouchEvent& e);
    bool onKey(const KeyEvent& k);
    bool onText(const TextEvent& t);
    void onFocusLost();

    std::string clean(const std::string& in, bool allowBreaks) const;
    void assign(std::string text);  // sets text_ and offsets_
    void replaceSelection(const std::string& cleaned);
    void edit(std::size_t from, std::size_t to, const std::string& insert);
    void emit(TextEntryEvent::Phase phase, std::string oldText = {});
    void copySelection();

    // Layout and drawing.
    void relayout();
    void wrap(std::size_t from, std::size_t to, double width);
    double widthOf(std::size_t from, std::size_t to) const;  // display code points
    std::size_t lineOf(std::size_t displayIndex) const;
    std::size_t displayCaret() const;
    std::size_t hitIndex(double worldX, double worldY) const;  // text code point under a point
    double lineTop(std::size_t line) const;
    double lineLeft() const;
    void draw();

    Engine& engine_;
    Stage* stage_ = nullptr;
    Handle root_, hit_, selectionLayer_, textLayer_, caretMark_, underlineLayer_;
    std::vector<Handle> lineTexts_;

    TextEntryMode mode_ = TextEntryMode::Box;
    std::string text_;
    std::vector<std::size_t> offsets_{0};  // byte offset of each code point, and of the end
    std::size_t caret_ = 0, anchor_ = 0;
    std::string composition_;
    std::size_t compositionCursor_ = 0;

    std::string fontPath_;
    double fontSize_ = 25;
    Color textColor_, selectionColor_;
    bool editable_ = true;
    services::Clipboard* clipboard_ = nullptr;
    double width_ = 0, height_ = 0;

    // What is drawn: the text with the composition in it, cut into lines.
    std::string display_;
    std::vector<std::size_t> displayOffsets_{0};
    std::vector<Line> lines_;
    double lineHeight_ = 0;
    double scrollX_ = 0, scrollY_ = 0;

    bool focused_ = false;
    Input::Id ownerId_ = 0, observerId_ = 0;
    bool selecting_ = false;
    std::int64_t selectTouch_ = 0;
    std::function<void(const TextEntryEvent&)> listener_;
};

}  // namespace engine::widgets
