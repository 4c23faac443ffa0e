#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/services/clipboard/Clipboard.h"
#include "engine/testing/Harness.h"
#include "engine/widgets/TextEntry.h"

using namespace engine;
using namespace engine::testing;
using engine::services::FakeClipboard;
using engine::widgets::TextEntry;
using engine::widgets::TextEntryEvent;
using engine::widgets::TextEntryMode;
using engine::widgets::TextEntryOptions;

namespace {

const char* phaseText(TextEntryEvent::Phase p) {
    switch (p) {
        case TextEntryEvent::Phase::Began: return "began";
        case TextEntryEvent::Phase::Editing: return "editing";
        case TextEntryEvent::Phase::Submitted: return "submitted";
        case TextEntryEvent::Phase::Ended: return "ended";
    }
    return "?";
}

struct TextEntryFixture : ::testing::Test {
    Harness h;
    FakeClipboard clipboard;
    std::vector<std::string> events;  // "<phase>:<text>"
    std::vector<std::string> keys;    // what reached the global key listener

    void SetUp() override {
        ASSERT_TRUE(h.ready());
        h.engine().input().addKeyListener([this](const KeyEvent& k) {
            keys.push_back(k.name + ":" + k.phase);
            return false;
        });
    }

    std::shared_ptr<TextEntry> make(const std::string& text, TextEntryMode mode = TextEntryMode::Box,
                                    double left = 60, double top = 200, double width = 600, double height = 200) {
        TextEntryOptions o;
        o.mode = mode;
        o.left = left, o.top = top, o.width = width, o.height = height;
        o.text = text;
        o.clipboard = &clipboard;
        auto t = TextEntry::create(h.engine(), o);
        t->setListener([this](const TextEntryEvent& e) { events.push_back(std::string(phaseText(e.phase)) + ":" + e.text); });
        return t;
    }

    void chord(const std::string& letter) {  // ctrl + letter, down and up
        for (const char* phase : {"down", "up"}) {
            KeyEvent k;
            k.name = letter;
            k.phase = phase;
            k.ctrl = true;
            h.engine().input().queueKey(k);
            h.step();
        }
    }
    void compose(const std::string& text, int cursor) {
        h.engine().input().queueText({TextEvent::Kind::Editing, text, cursor, 0});
        h.step();
    }
};

}  // namespace

// Each case: a text and a caret, one input, the text and caret after it.
TEST_F(TextEntryFixture, CaretEditingByCodePoint) {
    struct Case {
        const char* text;
        std::size_t caret;
        const char* op;  // "key:<name>" or "text:<typed>"
        const char* expected;
        std::size_t expectedCaret;
    } cases[] = {
        {"Привет", 3, "text:ЁЖ", "ПриЁЖвет", 5},          // typed in the middle
        {"Привет", 3, "key:deleteBack", "Првет", 2},      // removes the whole two-byte letter
        {"Привет", 0, "key:deleteBack", "Привет", 0},     // nothing before the caret
        {"Привет", 1, "key:deleteForward", "Пивет", 1},
        {"Привет", 6, "key:deleteForward", "Привет", 6},  // nothing after it
        {"a😀b", 2, "key:deleteBack", "ab", 1},            // a four-byte code point
        {"Привет", 2, "key:left", "Привет", 1},
        {"Привет", 2, "key:right", "Привет", 3},
        {"Привет", 6, "key:right", "Привет", 6},
        {"Привет", 4, "key:home", "Привет", 0},
        {"Привет", 1, "key:end", "Привет", 6},
        {"При\nвет", 5, "key:home", "При\nвет", 4},       // home and end keep to the line
        {"При\nвет", 1, "key:end", "При\nвет", 3},
        {"ab", 1, "text:x\r\ny\rz", "ax\ny\nzb", 6},       // line breaks come out as "\n"
        {"ab", 1, "text:\x01\xff\t", "a\xEF\xBF\xBD b", 3},  // control dropped, bad byte replaced, tab a space
    };
    for (auto& c : cases) {
        auto t = make(c.text);
        t->focus();
        t->setCaret(c.caret);
        std::string op = c.op;
        if (op.rfind("key:", 0) == 0) h.pressKey(op.substr(4));
        else h.text(op.substr(5));
        EXPECT_EQ(t->text(), c.expected) << c.text << " " << c.op;
        EXPECT_EQ(t->caret(), c.expectedCaret) << c.text << " " << c.op;
        t->view().remove();
    }
    EXPECT_TRUE(keys.empty());  // every one of those keys stayed with the widget
}

TEST_F(TextEntryFixture, EditsReportTheWholeText) {
    auto t = make("Да");
    t->focus();
    h.text("н");
    h.pressKey("deleteBack");
    h.pressKey("left");  // a caret move is no edit
    t->releaseFocus();
    t->setText("программа");  // nor is a change by the program
    EXPECT_EQ(events, (std::vector<std::string>{"began:Да", "editing:Дан", "editing:Да", "ended:Да"}));
}

TEST_F(TextEntryFixture, SelectAllThenTypeReplacesEverything) {
    auto t = make("Старое имя");
    t->focus();
    chord("a");
    EXPECT_EQ(t->selectionStart(), 0u);
    EXPECT_EQ(t->selectionEnd(), 10u);
    EXPECT_EQ(t->selectedText(), "Старое имя");
    h.text("Н");
    EXPECT_EQ(t->text(), "Н");
    EXPECT_EQ(t->caret(), 1u);
    EXPECT_FALSE(t->hasSelection());

    // A selection is replaced by Backspace and by Enter as well.
    t->setText("Новая сцена");
    t->setSelection(6, 11);
    h.pressKey("deleteBack");
    EXPECT_EQ(t->text(), "Новая ");
    t->setSelection(0, 5);
    h.pressKey("enter");
    EXPECT_EQ(t->text(), "\n ");
    // Left and right collapse a selection to its ends.
    t->setText("абвгд");
    t->setSelection(4, 1);
    h.pressKey("left");
    EXPECT_EQ(t->caret(), 1u);
    t->setSelection(1, 4);
    h.pressKey("right");
    EXPECT_EQ(t->caret(), 4u);
    EXPECT_FALSE(t->hasSelection());
}

TEST_F(TextEntryFixture, CutCopyAndPasteGoThroughTheClipboard) {
    auto t = make("Съешь же ещё");
    t->focus();
    t->setSelection(6, 8);
    chord("x");
    EXPECT_EQ(clipboard.content, "же");
    EXPECT_EQ(t->text(), "Съешь  ещё");
    t->setCaret(0);
    chord("v");
    EXPECT_EQ(t->text(), "жеСъешь  ещё");
    EXPECT_EQ(t->caret(), 2u);
    t->setSelection(9, 12);
    chord("c");
    EXPECT_EQ(clipboard.content, "ещё");
    EXPECT_EQ(t->text(), "жеСъешь  ещё");

    // Without a selection, copy and cut leave the clipboard alone.
    int writes = clipboard.writes;
    t->setCaret(3);
    chord("c");
    chord("x");
    EXPECT_EQ(clipboard.writes, writes);
    EXPECT_EQ(t->text(), "жеСъешь  ещё");

    // Pasted text is cleaned like typed text; a field drops the line breaks.
    clipboard.content = "раз\r\nдва\xC0";
    t->setText("");
    chord("v");
    EXPECT_EQ(t->text(), "раз\nдва\xEF\xBF\xBD");
    auto field = make("", TextEntryMode::Field, 60, 600, 600, 50);
    field->focus();
    chord("v");
    EXPECT_EQ(field->text(), "раздва\xEF\xBF\xBD");
    EXPECT_EQ(field->lineCount(), 1);
}

TEST_F(TextEntryFixture, PressAndDragSelectsWithTheMouse) {
    auto t = make("Привет мир");
    Rect area = h.bounds(t->view().handle());
    double y = area.y + 15;  // inside the first line

    // The positions where the caret stands before each letter, as drawn.
    t->setCaret(3);
    double afterPri = t->caretBounds().x;
    t->setCaret(0);
    double start = t->caretBounds().x;
    t->setCaret(10);
    double end = t->caretBounds().x;
    ASSERT_GT(afterPri, start);
    ASSERT_GT(end, afterPri);

    h.tap(afterPri + 1, y);  // a press takes the focus and puts the caret under the finger
    EXPECT_TRUE(t->hasFocus());
    EXPECT_EQ(t->caret(), 3u);
    EXPECT_FALSE(t->hasSelection());

    h.drag({start, y}, {end + 50, y});
    EXPECT_EQ(t->selectionStart(), 0u);
    EXPECT_EQ(t->selectionEnd(), 10u);
    h.drag({end + 50, y}, {afterPri + 1, y});  // backwards from the end
    EXPECT_EQ(t->selectedText(), "вет мир");
    EXPECT_EQ(t->caret(), 3u);

    // Below the last line: the last line.
    h.tap(start, area.bottom() - 5);
    EXPECT_EQ(t->caret(), 0u);
}

TEST_F(TextEntryFixture, FocusedWidgetOwnsBackspaceAndEnter) {
    auto t = make("текст");
    h.pressKey("deleteBack");  // no focus: the device back key
    EXPECT_EQ(keys, (std::vector<std::string>{"deleteBack:down", "deleteBack:up"}));
    EXPECT_EQ(t->text(), "текст");

    keys.clear();
    h.tap(100, 250);  // on the widget
    ASSERT_TRUE(t->hasFocus());
    h.pressKey("deleteBack");
    h.pressKey("enter");
    h.pressKey("escape");  // not the widget's: passes on
    EXPECT_EQ(keys, (std::vector<std::string>{"escape:down", "escape:up"}));

    keys.clear();
    h.tap(360, 1200);  // on nothing: the focus goes
    EXPECT_FALSE(t->hasFocus());
    EXPECT_FALSE(h.engine().input().hasKeyboardOwner());
    h.pressKey("deleteBack");
    EXPECT_EQ(keys, (std::vector<std::string>{"deleteBack:down", "deleteBack:up"}));

    // Released by the program.
    keys.clear();
    t->focus();
    TextEntry::releaseKeyboardFocus(h.engine());
    EXPECT_FALSE(t->hasFocus());
    h.pressKey("deleteBack");
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(TextEntryFixture, FocusMovesBetweenWidgetsAndSkipsCoveredOnes) {
    auto a = make("один", TextEntryMode::Box, 60, 200, 600, 100);
    auto b = make("два", TextEntryMode::Field, 60, 400, 600, 60);
    h.tap(100, 250);
    EXPECT_TRUE(a->hasFocus());
    events.clear();
    h.tap(650, 430);  // right of the text: the caret goes to its end
    EXPECT_FALSE(a->hasFocus());
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(events, (std::vector<std::string>{"ended:один", "began:два"}));
    h.text("!");
    EXPECT_EQ(a->text(), "один");
    EXPECT_EQ(b->text(), "два!");

    // A button that lies over the field takes the tap: the field lets go of the keyboard.
    Display cover = h.stage().newRect({}, 360, 430, 720, 60);
    cover.addTouchListener([](const TouchEvent&) { return true; });
    h.tap(650, 430);
    EXPECT_FALSE(b->hasFocus());
}

TEST_F(TextEntryFixture, EnterBreaksTheLineInABoxAndSubmitsAField) {
    auto box = make("первая");
    box->focus();
    EXPECT_EQ(box->lineCount(), 1);
    h.pressKey("enter");
    h.text("вторая");
    EXPECT_EQ(box->text(), "первая\nвторая");
    EXPECT_EQ(box->lineCount(), 2);
    box->view().remove();  // removed with the focus: it reports nothing more

    events.clear();
    auto field = make("#FF0000", TextEntryMode::Field, 60, 600, 600, 50);
    field->focus();
    h.pressKey("enter");
    EXPECT_EQ(field->text(), "#FF0000");
    EXPECT_EQ(events, (std::vector<std::string>{"began:#FF0000", "submitted:#FF0000"}));
    EXPECT_TRUE(keys.empty());
}

TEST_F(TextEntryFixture, CompositionShowsAtTheCaretUntilCommitted) {
    auto t = make("Привет");
    t->focus();
    t->setCaret(3);
    compose("にほ", 2);
    EXPECT_EQ(t->composition(), "にほ");
    EXPECT_EQ(t->text(), "Привет");  // not part of the text yet
    EXPECT_TRUE(h.findByText("Приにほвет"));
    h.pressKey("deleteBack");  // the input method's, while it composes
    EXPECT_EQ(t->text(), "Привет");
    h.text("日本");  // committed
    EXPECT_EQ(t->text(), "При日本вет");
    EXPECT_EQ(t->composition(), "");
    EXPECT_EQ(t->caret(), 5u);
    EXPECT_TRUE(h.findByText("При日本вет"));

    // A composition over a selection replaces it when committed; an empty one is cancelled.
    t->setSelection(0, 3);
    compose("x", 1);
    EXPECT_TRUE(h.findByText("x日本вет"));
    compose("", 0);
    EXPECT_EQ(t->composition(), "");
    EXPECT_TRUE(h.findByText("При日本вет"));
    compose("y", 1);
    h.text("Ё");
    EXPECT_EQ(t->text(), "Ё日本вет");
    EXPECT_TRUE(keys.empty());
}

TEST_F(TextEntryFixture, ReadOnlyWidgetSelectsAndCopiesButDoesNotEdit) {
    auto t = make("только чтение");
    t->setEditable(false);
    t->focus();
    h.text("x");
    h.pressKey("deleteBack");
    h.pressKey("enter");
    chord("a");
    chord("x");
    EXPECT_EQ(t->text(), "только чтение");
    EXPECT_EQ(clipboard.writes, 0);
    chord("c");
    EXPECT_EQ(clipboard.content, "только чтение");
    chord("v");
    EXPECT_EQ(t->text(), "только чтение");
    EXPECT_EQ(events, (std::vector<std::string>{"began:только чтение"}));
    EXPECT_TRUE(keys.empty());  // Backspace stays owned while focused
}

TEST_F(TextEntryFixture, RemovedWhileFocusedGivesBackTheKeyboard) {
    auto t = make("удалить");
    t->focus();
    t->view().remove();
    EXPECT_FALSE(t->hasFocus());
    h.pressKey("deleteBack");
    EXPECT_EQ(keys, (std::vector<std::string>{"deleteBack:down", "deleteBack:up"}));
    EXPECT_FALSE(h.engine().input().hasKeyboardOwner());
    // A listener that removes its widget in the middle of an edit is safe too.
    auto u = make("x");
    u->setListener([&](const TextEntryEvent& e) {
        if (e.phase == TextEntryEvent::Phase::Editing) u->view().remove();
    });
    u->focus();
    h.text("y");
    h.text("z");
    EXPECT_EQ(u->text(), "xy");
    EXPECT_FALSE(u->alive());
}

TEST_F(TextEntryFixture, LongTextWrapsScrollsAndIsCapped) {
    auto box = make("", TextEntryMode::Box, 60, 200, 300, 70);
    box->setText("Съешь же ещё этих мягких французских булок да выпей чаю");
    EXPECT_GT(box->lineCount(), 2);
    // The caret at the end stays inside the box: the text scrolled up.
    box->focus();
    Rect view = h.bounds(box->view().handle());
    Rect caret = box->caretBounds();
    EXPECT_GE(caret.y, view.y);
    EXPECT_LE(caret.bottom(), view.bottom() + 0.5);
    h.pressKey("home");
    h.pressKey("end");
    EXPECT_LE(box->caretBounds().bottom(), view.bottom() + 0.5);

    std::string many(TextEntry::kMaxLength + 500, 'w');
    auto field = make(many, TextEntryMode::Field, 60, 600, 400, 50);
    EXPECT_EQ(field->length(), TextEntry::kMaxLength);
    field->focus();
    events.clear();
    h.text("ЯЯ");
    EXPECT_EQ(field->length(), TextEntry::kMaxLength);
    EXPECT_TRUE(events.empty());
    Rect fieldView = h.bounds(field->view().handle());
    EXPECT_LE(field->caretBounds().right(), fieldView.right() + 0.5);
    h.pressKey("home");
    EXPECT_NEAR(field->caretBounds().x, fieldView.x, 10);
}
