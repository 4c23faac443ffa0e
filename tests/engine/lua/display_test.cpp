// Display objects from Lua: identity, own fields, properties, removed objects, mistakes, fills.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/Paths.h"
#include "engine/lua/fixture.h"
#include "support/images.h"

using namespace engine;
using luatest::Game;
namespace fs = std::filesystem;

TEST_F(Game, TheSameObjectIsTheSameValueAndKeepsItsFields) {
    Display editor = h.stage().newGroup();  // a group of the system's, made in C++
    // `unheld` and the local `r` are gone when the chunk ends, so their fields have to survive
    // without a Lua variable. `r` is also a key of `keyed`, which works afterwards only if
    // g:child(1) gives back the very same value.
    run(R"(
        g = gfx.group()
        local r = gfx.rect(10, 20, 30, 40)
        g:insert(r)
        r.idObject = 5
        r.clones = {}
        r[1] = 'one'
        keyed = {[r] = 'found'}
        local unheld = gfx.rect(0, 0, 1, 1)
        g:insert(unheld)
        unheld.name = 'kept while it lives'
        for i = 1, gfx.stage.numChildren do gfx.stage:child(i)._notRemove = true end
        gfx.group()  -- made after the marks: no mark
    )");
    // Two full collections, because a value with a finalizer is finalized in one cycle and freed
    // in a later one. Anything kept alive by luck alone would be gone after this.
    run("collectgarbage() collectgarbage()");
    EXPECT_EQ(eval("g:child(1) == g:child(1), rawequal(g:child(1), g:child(1)), keyed[g:child(1)]"), "true, true, found");
    EXPECT_EQ(eval("g:child(1).idObject, type(g:child(1).clones), g:child(1)[1], g:child(2).name"),
              "5, table, one, kept while it lives");
    // The marks survive on objects that Lua held no reference to, the system's included, so a
    // game can remove exactly what it added.
    EXPECT_EQ(eval("(function() local n = 0 for i = 1, gfx.stage.numChildren do "
                   "if gfx.stage:child(i)._notRemove then n = n + 1 end end return n, gfx.stage.numChildren end)()"),
              "2, 3");
    // The loop runs from the last child to the first, since a removal shifts the children behind
    // it down and a forward loop would skip some. Of the three on the stage, `editor` and `g`
    // carry the mark and stay; the group made last goes.
    run("for i = gfx.stage.numChildren, 1, -1 do local o = gfx.stage:child(i) if not o._notRemove then o:remove() end end");
    EXPECT_TRUE(editor.alive());
    EXPECT_EQ(h.stage().numChildren(h.stage().root()), 2u);
    // Lua counts children from 1 and the stage's C++ call from 0, so both sides name the same
    // object here.
    EXPECT_EQ(object("g:child(1)"), h.stage().child(object("g"), 0));
}

TEST_F(Game, PropertiesReadAndWriteThroughTheEngine) {
    run("r = gfx.rect(0, 0, 10, 10) g = gfx.group() g:insert(r)");
    // The rows run in order on one rect, and later rows lean on earlier ones: the refused x = 0/0
    // must still read the 15 from the row before it, and y = 1/0 the -3 from the first line. Keep
    // that order when adding rows.
    const struct {
        const char* prop;
        const char* value;
        const char* read;
    } cases[] = {
        {"x", "12.5", "12.5"},       {"y", "-3", "-3"},         {"rotation", "450", "450"},  // never normalised
        {"xScale", "2", "2"},        {"yScale", "0.5", "0.5"},  {"alpha", "1.5", "1"},       // clamped
        {"alpha", "-1", "0"},        {"anchorX", "0", "0"},     {"anchorY", "1", "1"},
        {"width", "100", "100"},     {"height", "50", "50"},    {"strokeWidth", "3", "3"},
        {"isVisible", "false", "false"}, {"x", "'15'", "15"},   // a numeral text counts as its number
        {"x", "0/0", "15"},          {"y", "1/0", "-3"},        // not finite: refused, old value kept
    };
    for (const auto& c : cases) {
        run(std::string("r.") + c.prop + " = " + c.value);
        EXPECT_EQ(eval(std::string("r.") + c.prop), c.read) << c.prop << " = " << c.value;
    }
    // Reads the same object from the C++ side, so a value that was merely remembered in Lua and
    // did not reach the engine would be noticed.
    Display r(&h.stage(), object("r"));
    EXPECT_DOUBLE_EQ(r.x(), 15);
    EXPECT_DOUBLE_EQ(r.rotation(), 450);
    EXPECT_DOUBLE_EQ(r.width(), 100);
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(eval("g.numChildren, r.parent == g, gfx.stage.parent, g.parent == gfx.stage"), "1, true, nil, true");

    run("t = gfx.text{text = 'Hello', x = 100, y = 200, size = 30, align = 'center', width = 300}");
    run("t.text = 'Мир' t.fontSize = 40 t.align = 'right'");
    // The object is found by its new text and must be the one Lua holds, so a change of text keeps
    // the object. Size and alignment change as well, yet the width of 300 and x = 100 stay.
    Handle t = h.findByText("Мир");
    EXPECT_EQ(t, object("t"));
    EXPECT_EQ(eval("t.text, t.fontSize, t.align, t.width, t.x"), "Мир, 40, right, 300, 100");
    run("t.text = 42");
    EXPECT_EQ(eval("t.text"), "42");
    run("f = gfx.text{text = 'F', font = 'fonts/font_1.ttf'} s = gfx.text{text = 'S', font = 'system'}");
    // The plain flag of find matters, because a dot in a Lua pattern matches any character.
    // Leaving the font out means the same as 'system', and leaving the size out gives 16.
    EXPECT_EQ(eval("f.font:find('fonts/font_1.ttf', 1, true) ~= nil, s.font == t.font, f.fontSize"), "true, true, 16");
}

TEST_F(Game, RemovedObjectsReadTheirLastValuesAndIgnoreTheRest) {
    run(R"(
        g = gfx.group()
        r = gfx.rect(1, 2, 3, 4)
        g:insert(r)
        r.idObject = 7
        r.x = 50
        inner = gfx.rect(0, 0, 1, 1)
        g:insert(inner)
        g:remove()
    )");
    EXPECT_FALSE(h.stage().alive(object("r")));
    // `inner` was never removed by name; it went with its group and is readable just like `r`. The
    // x is 50, the value at the moment of removal, not the 1 it was made with.
    EXPECT_EQ(eval("r.x, r.y, r.width, r.idObject, inner.width"), "50, 2, 3, 7, 1");
    run(R"(
        r.x = 99
        r.isVisible = false
        r.idObject = 8            -- own fields stay writable
        r:remove()                -- again: nothing
        g:remove()
        r:setFillColor(1, 0, 0)
        r:toFront()
        r:translate(5, 5)
        r:setFilter('brightness', {intensity = 1})
        gfx.group():insert(r)     -- a removed child is not taken
        g:insert(gfx.rect(0, 0, 1, 1))
        listener = r:addTouchListener(function() end)
        moving = transition.to(r, {x = 10})
    )");
    // Engine properties are frozen at the removal, so x stays 50 and isVisible stays true, while
    // idObject takes the new 8 because own fields belong to the Lua side. A listener or a
    // transition on a removed object gives nil instead of an error.
    EXPECT_EQ(eval("r.x, r.isVisible, r.idObject, r.parent, listener, moving"), "50, true, 8, nil, nil, nil");
    EXPECT_EQ(eval("tostring(r)"), "display object (rect, removed)");
    // The insert into the removed group left it empty, and localToContent hands the point back
    // unchanged.
    EXPECT_EQ(eval("g.numChildren, r:localToContent(1, 1)"), "0, 1, 1");
    // Long after, the slot is reused by other objects: reads give defaults, still never a crash.
    run("for i = 1, 2100 do gfx.rect(0, 0, 1, 1):remove() end");
    // Once the slot has been used again, the last values and even the kind are lost: x reads 0 and
    // the name turns from "rect" to "gone". The own field is still 8, as it does not live in the
    // slot.
    EXPECT_EQ(eval("r.x, r.idObject, tostring(r)"), "0, 8, display object (gone, removed)");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Game, MistakesGiveOneClearMessage) {
    // Each pair is a script and a part of the message it must give. The part may stand anywhere in
    // the message, so these rows do not test the position in front; the second table does.
    const std::pair<const char*, const char*> cases[] = {
        {"gfx.rect('a', 0, 1, 1)", "gfx.rect: number expected, got string"},
        {"gfx.group():insert(nil)", "insert (child): display object expected, got nil"},
        {"gfx.group().insert({}, gfx.group())", "insert: display object expected, got table"},
        {"gfx.rect(0, 0, 1, 1):insert(gfx.rect(0, 0, 1, 1))", "insert: a rect cannot hold children"},
        {"local g = gfx.group() local c = gfx.group() g:insert(c) c:insert(g)", "insert: a group cannot go inside itself"},
        {"gfx.rect(0, 0, 1, 1):setFilter('blur')",
         "setFilter: unknown choice 'blur' (valid: desaturate, brightness, linearWipe)"},
        {"gfx.rect(0, 0, 1, 1):setFilter('brightness', {level = 1})", "setFilter: unknown option 'level' (valid: intensity)"},
        {"gfx.rect(0, 0, 1, 1).insert = 1", "'insert' is a method of display objects and cannot be replaced"},
        {"gfx.group().numChildren = 3", "numChildren is read-only"},
        {"gfx.rect(0, 0, 1, 1).text = 'x'", "text: only text objects have this property"},
        {"gfx.rect(0, 0, 1, 1).isVisible = 1", "isVisible: boolean expected, got number"},
        {"gfx.rect(0, 0, 1, 1).x = {}", "x: number expected, got table"},
        {"gfx.rect(0, 0, 1, 1):append(1, 2)", "append: a rect is not a line"},
        {"gfx.image('nothing.png', 'documents')", "gfx.image: cannot load 'nothing.png' from the documents folder"},
        {"gfx.image('../outside.png', 'temporary')", "gfx.image: cannot load '../outside.png' from the temporary folder"},
        {"gfx.image('x.png', 'disk')", "gfx.image (folder): unknown choice 'disk' (valid: resource, documents, temporary)"},
        {"gfx.image('x.png')", "gfx.image (folder): one of resource, documents, temporary expected, got no value"},
        {"gfx.text{text = 'a', colour = 1}", "gfx.text: unknown option 'colour' (valid: text, x, y, width, height, font, size, align)"},
        {"gfx.text{text = 'a', align = 'middle'}", "align: unknown choice 'middle' (valid: left, center, right)"},
        {"gfx.rect(0, 0, 1, 1):setFillGradient({1, 0, 0}, {0, 0, 1}, 'diagonal')", "unknown choice 'diagonal'"},
        {"gfx.rect(0, 0, 1, 1):setFillGradient({1, 0}, {0, 0, 1})", "colour {r, g, b [, a]} expected"},
        {"gfx.text{text = 'a', font = '/etc/passwd'}", "font: '/etc/passwd' is not a font of the resources"},
        {"gfx.text{text = 'a'}.font = '../../x.ttf'", "font: '../../x.ttf' is not a font of the resources"},
        {"gfx.stage.x = 5", "gfx.stage itself cannot be changed"},
        {"gfx.width = 5", "gfx.width is read-only"},
        {"gfx.setOrientation('sideways')", "unknown choice 'sideways' (valid: portrait, landscape)"},
        {"physics.setDrawMode('wire')", "unknown choice 'wire' (valid: normal, hybrid, debug)"},
    };
    for (auto& [code, want] : cases) {
        std::string m = failure(code);
        EXPECT_NE(m.find(want), std::string::npos) << code << "\n  gave: " << m;
    }
    // Messages point at the line of the game's text, for properties and moves too.
    const std::pair<const char*, const char*> lines[] = {
        {"\n\ngfx.rect()", "game:3: gfx.rect: number expected, got no value"},
        {"local r = gfx.rect(0, 0, 1, 1)\nlocal x = r.x\nr.x = {}", "game:3: x: number expected, got table"},
        {"local r = gfx.rect(0, 0, 1, 1)\n\nr:translate(1, 'a')", "game:3: translate: number expected, got string"},
        {"\ngfx.stage:rotate(5)", "game:2: rotate: gfx.stage itself cannot be changed"},
        {"\ngfx.stage.rotate({}, 5)", "game:2: rotate: display object expected, got table"},
    };
    for (auto& [code, want] : lines) EXPECT_EQ(failure(code).rfind(want, 0), 0u) << code << "\n  gave: " << failure(code);
}

// Own fields are read, and those an object holds written, from Lua on LuaJIT (compiled code never
// calls C for them): each case runs once and then in a loop long enough to be compiled, and gives
// the same on both builds.
TEST_F(Game, OwnFieldsKeepTheirRulesOnEveryPath) {
    // Each chunk leaves its answer in the global `r`. With n = 300, a counter that starts at 0
    // ends at 300, one that starts at 1 ends at 301, and x moved by 2 a pass ends at 600.
    const struct {
        const char* what;
        const char* code;  // a chunk that runs `body(o)` for `o`, made fresh for each case
        const char* result;
    } cases[] = {
        {"unset reads nil", "o.var_1 = 1 for i = 1, n do r = o.var_2 end", "nil"},
        {"write then read", "o.var_1 = 0 for i = 1, n do o.var_1 = o.var_1 + 1 end r = o.var_1", "300"},
        {"set to nil, then again", "o.var_1 = 1 for i = 1, n do o.var_1 = nil o.var_1 = i end r = o.var_1", "300"},
        {"a number property still moves the object",
         "o.var_1 = 0 for i = 1, n do o.x = o.x + 2 o.var_1 = o.var_1 + o.x end r = o.x", "600"},
        {"a method is read as a method", "o.var_1 = 0 for i = 1, n do r = type(o.translate) end", "function"},
        {"a method name is refused",
         "o.var_1 = 0 for i = 1, n do local ok, m = pcall(function() o.translate = i end) r = m end",
         "game:2: 'translate' is a method of display objects and cannot be replaced"},
        {"a nil key is refused",
         "o.var_1 = 0 for i = 1, n do local ok, m = pcall(function() o[nil] = i end) r = m end",
         "game:2: a field name cannot be nil"},
        {"a NaN key is refused",
         "o.var_1 = 0 for i = 1, n do local ok, m = pcall(function() o[0/0] = i end) r = m end",
         "game:2: a field name cannot be NaN"},
        {"nil and NaN keys read nil", "o.var_1 = 0 for i = 1, n do r = tostring(o[nil]) .. tostring(o[0/0]) end",
         "nilnil"},
        {"each object its own",
         "local p = gfx.rect(0, 0, 1, 1) o.var_1, p.var_1 = 0, 0 for i = 1, n do o.var_1 = o.var_1 + 1 "
         "p.var_1 = p.var_1 + 2 end r = o.var_1 .. ' ' .. p.var_1",
         "300 600"},
        {"a new object starts with none of its own",
         "for i = 1, n do local c = gfx.rect(0, 0, 1, 1) if c.var_1 ~= nil then r = 'kept' break end c.var_1 = i "
         "c:remove() r = 'none' end",
         "none"},
        {"a removed object keeps its fields, writes included",
         "o.var_1 = 1 o:remove() for i = 1, n do o.var_1 = o.var_1 + 1 end r = o.var_1", "301"},
        {"removed in the middle",
         "o.var_1 = 0 for i = 1, n do if i == 100 then o:remove() end o.var_1 = o.var_1 + 1 end r = o.var_1", "300"},
    };
    for (const auto& c : cases) {
        // The first line makes `o` and the case's code starts on the second, which is why the
        // expected errors say "game:2:". `r` is cleared so that a case cannot pass on the answer
        // of the one before, and it is a global because a local would end with the chunk.
        run(std::string("r = nil n = 300 local o = gfx.rect(0, 0, 1, 1)\n") + c.code);
        EXPECT_EQ(eval("r"), c.result) << c.what;
    }
    EXPECT_TRUE(errors.empty());
}

// A removed object's fields go with it once nothing holds the object: the engine keeps no other
// hold on them.
TEST_F(Game, ARemovedObjectsFieldsGoWithIt) {
    // `held` has weak keys, so it shows whether `value` is still reachable without keeping it
    // alive. The field `self` makes a cycle of the object and its own fields, which must not keep
    // them either, and the 300 writes take the fields through a hot loop first.
    run(R"(
        held = setmetatable({}, {__mode = 'k'})
        local o = gfx.rect(0, 0, 1, 1)
        local value = {}
        held[value] = true
        o.var_1 = value
        o.self = o
        for i = 1, 300 do o.var_2 = (o.var_2 or 0) + 1 end
        o:remove()
    )");
    run("collectgarbage() collectgarbage()");
    // An empty table means that the value was collected, and with it the last hold on the removed
    // object's fields.
    EXPECT_EQ(eval("next(held)"), "nil");
}

// Hot loops are compiled on LuaJIT, where properties and moves take other paths than the first
// passes: the objects end as they would have after the same passes one by one, texts and the
// stage included.
TEST_F(Game, LoopsChangeObjectsAsSinglePassesDo) {
    run(R"(
        r = gfx.rect(0, 0, 10, 10)
        t = gfx.text{text = 'a', x = 0}
        local list = {r, t, r}
        for i = 1, 3000 do
          local o = list[i % 3 + 1]
          o:translate(1, -1)
          o:rotate(2)
          o.xScale = o.xScale + 1
          o.width = o.width + (o == r and 1 or 0)
          o.alpha = 0.5
        end
    )");
    ASSERT_TRUE(errors.empty());
    // i % 3 + 1 picks t once and r twice in three passes, so of 3000 passes r gets 2000 and t gets
    // 1000. For r that makes x = 2000, rotation = 2000 * 2 = 4000, xScale = 1 + 2000 and width =
    // 10 + 2000.
    EXPECT_EQ(eval("r.x, r.y, r.rotation, r.xScale, r.width, r.alpha"), "2000, -2000, 4000, 2001, 2010, 0.5");
    EXPECT_EQ(eval("t.x, t.y, t.rotation, t.xScale, t.text"), "1000, -1000, 2000, 1001, a");
    EXPECT_EQ(failure("for i = 1, 300 do local o = i < 299 and gfx.rect(0, 0, 1, 1) or gfx.stage\no.x = i end")
                  .rfind("game:2: gfx.stage itself cannot be changed, only its children", 0),
              0u);
    // A loop of nothing but moves still meets the watchdog, compiled or in a loaded text.
    engine::lua::Limits limits;
    // The loops below have no end of their own, so without a working time limit this test would
    // hang rather than fail.
    limits.callTime = std::chrono::milliseconds(50);
    start(limits);
    for (const char* code :
         {"local o = gfx.rect(0, 0, 1, 1) while true do o:translate(1, 0) o.rotation = o.rotation + 1 end",
          "loadstring('local o = gfx.rect(0, 0, 1, 1) while true do o:rotate(1) o.x = o.y + 1 end')()"}) {
        // The stop is the expected result here, so the script goes straight to the host, whose
        // result tells a stopped script and carries the message.
        auto r = game->run(code);
        EXPECT_TRUE(r.stopped) << code;
        EXPECT_EQ(r.message, "script stopped: it ran longer than 50 ms") << code;
    }
}

TEST_F(Game, FillsStrokesAndFiltersReachTheObject) {
    fs::path dir = Paths::temporaryDir() / "lua_display_test";
    fs::create_directories(dir);
    ASSERT_TRUE(testsupport::writePng(dir / "pic.png", 8, 4, 0, 0, 255, 255));
    run("r = gfx.rect(360, 720, 200, 200) r:setFillColor(1, 0, 0)");
    // The rect is centred on the 720 by 1440 content, so this pixel lies well inside it. This
    // check goes through what was drawn; the ones on `o` read the object's state.
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 720), Color{1, 0, 0, 1}));
    run("r:setFillColor(2, -1, 0.5, 0.25)");  // out of range: clamped, as the tint blocks rely on
    EXPECT_TRUE(engine::testing::near(h.fillColor(object("r")), Color{1, 0, 0.5f, 0.25f}));
    run("r:setStrokeColor(0, 1, 0) r.strokeWidth = 4");
    // Taken once and read after each later change to the rect. No object is made or removed
    // between here and the end of the test, so the pointer goes on showing the same one.
    const DisplayObject* o = h.stage().get(object("r"));
    EXPECT_TRUE(engine::testing::near(o->strokeColor, Color{0, 1, 0, 1}));
    EXPECT_DOUBLE_EQ(o->strokeWidth, 4);
    run("r:setFillGradient({1, 0, 0}, {0, 0, 1, 0.5}, 'right')");
    EXPECT_EQ(o->fill.type, Paint::Type::Gradient);
    EXPECT_EQ(o->fill.direction, GradientDirection::Right);
    EXPECT_TRUE(engine::testing::near(o->fill.color2, Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(eval("r:setFillImage('lua_display_test/pic.png', 'temporary'), r:setFillImage('none.png', 'temporary')"),
              "true, false");
    // The second setFillImage returned false for a missing file and left the fill of the first in
    // place.
    EXPECT_EQ(o->fill.type, Paint::Type::Image);
    run("r:setFilter('brightness', {intensity = 0.5})");
    EXPECT_EQ(o->fill.filter.kind, FilterKind::Brightness);
    EXPECT_DOUBLE_EQ(o->fill.filter.intensity, 0.5);
    run("r:setFilter('linearWipe', {directionX = 0, directionY = 1, smoothness = 0.2, progress = 0.7})");
    EXPECT_EQ(o->fill.filter.kind, FilterKind::LinearWipe);
    EXPECT_DOUBLE_EQ(o->fill.filter.progress, 0.7);
    EXPECT_DOUBLE_EQ(o->fill.filter.dirY, 1);
    // The options table may be left out. Passing nil instead of a name takes the filter off,
    // whichever one was set.
    run("r:setFilter('desaturate') r:setFilter(nil)");
    EXPECT_EQ(o->fill.filter.kind, FilterKind::None);
    run("gfx.setBackground(0, 0, 1)");
    EXPECT_TRUE(engine::testing::near(h.engine().backgroundColor(), Color{0, 0, 1, 1}));
}

TEST_F(Game, ImagesComeFromTheNamedFolder) {
    fs::path docs = Paths::temporaryDir() / "lua_documents";
    fs::create_directories(docs / "project_1");
    ASSERT_TRUE(testsupport::writePng(docs / "project_1" / "image_1.png", 8, 4, 255, 0, 0, 255));
    fs::path before = Paths::documentsDir();
    // The documents folder is a setting shared beyond this test, so it is put back as soon as the
    // images are loaded. The ASSERT stands before the switch, because a failed one leaves the
    // function and would skip the way back.
    Paths::setDocumentsDir(docs);
    run("a = gfx.image('project_1/image_1.png', 'documents') b = gfx.image('project_1/image_1.png', 'documents', 20, 10)");
    Paths::setDocumentsDir(before);
    EXPECT_EQ(eval("a.width, a.height, b.width, b.height"), "8, 4, 20, 10");
    // The file lies in lua_documents/project_1 below the temporary folder, so the same relative
    // path does not lead to it from there.
    EXPECT_NE(failure("gfx.image('project_1/image_1.png', 'temporary')").find("cannot load"), std::string::npos);
}

TEST_F(Game, LinesGroupsAndCoordinates) {
    run("l = gfx.line(0, 0, 10, 0) l:append(10, 10) l:append(0, 10)");
    EXPECT_EQ(h.stage().get(object("l"))->points.size(), 4u);
    run("g = gfx.group() g.x, g.y, g.xScale, g.yScale, g.rotation = 100, 200, 2, 2, 90");
    // Scale, turn, move: (10, 0) becomes (20, 0), then (0, 20), then (100, 220). contentToLocal
    // undoes these steps in reverse.
    EXPECT_EQ(eval("g:localToContent(10, 0)"), "100, 220");
    EXPECT_EQ(eval("g:contentToLocal(100, 220)"), "10, 0");
    run("g.xScale = 0");
    // With a scale of 0 many local points fall on one content point, so there is no way back and
    // the answer is nil.
    EXPECT_EQ(eval("g:contentToLocal(100, 220)"), "nil");
    run("a = gfx.rect(0, 0, 1, 1) b = gfx.rect(0, 0, 1, 1) g:insert(a) g:insert(b) g:insert(gfx.circle(0, 0, 5), 1)");
    // The circle went in at index 1 and pushed a to 2 and b to 3. Indexes below 1, past the end or
    // with a fraction give nil, not an error.
    EXPECT_EQ(eval("g:child(2) == a, g:child(3) == b, g:child(0), g:child(4), g:child(1.5)"), "true, true, nil, nil, nil");
    run("a:toFront() b:translate(5, -5) b:rotate(30) b:rotate(-45)");
    // toFront makes a the last child. Rotations add up and may go below zero: 30 - 45 = -15.
    EXPECT_EQ(eval("g:child(3) == a, b.x, b.y, b.rotation"), "true, 5, -5, -15");
    EXPECT_EQ(eval("gfx.width, gfx.height, gfx.centerX, gfx.centerY, gfx.originX, gfx.originY"),
              "720, 1440, 360, 720, 0, 0");
    // The sizes in gfx follow the engine at the moment they are read, so the new centre is 720 / 2
    // = 360 without a restart of the game.
    h.engine().setContentSize(1440, 720);
    EXPECT_EQ(eval("gfx.width, gfx.centerY"), "1440, 360");
    h.engine().setContentSize(720, 1440);
    run("gfx.setOrientation('landscape') gfx.setOrientation('portrait')");
    EXPECT_EQ(orientations, (std::vector<lua::Orientation>{lua::Orientation::Landscape, lua::Orientation::Portrait}));
    run("physics.start(false) physics.setGravity(0, 9.8) physics.setDrawMode('hybrid') physics.stop()");
}

TEST_F(Game, ColourSamplesArriveAfterTheNextFrame) {
    h.engine().setBackgroundColor(Color{0, 1, 0, 1});
    run("gfx.sampleColor(5, 5, function(r, g, b, a) sampled = {r, g, b, a} end) "
        "gfx.sampleColor(-50, 5, function(...) outside = select('#', ...) end)");
    // A sample needs a drawn frame, so the callback has not run yet. After the step the point
    // outside the content is answered too, with no values: select('#', ...) gives 0.
    EXPECT_EQ(eval("sampled"), "nil");
    h.step();
    EXPECT_EQ(eval("sampled[1], sampled[2], sampled[3], sampled[4], outside"), "0, 1, 0, 1, 0");
}

TEST_F(Game, EmittersAreDisplayObjects) {
    ASSERT_TRUE(testsupport::writePng(Paths::temporaryDir() / "lua_emitter.png", 4, 4, 255, 255, 255, 255));
    run("e = gfx.emitter{image = 'lua_emitter.png', folder = 'temporary', mode = 'radial', maxParticles = 20,"
        " startColor = {1, 0, 0}, finishColorVariance = {0.1, 0.1, 0.1}, blendSource = 770, blendDestination = 1}"
        " g = gfx.group() g:insert(e) e.x, e.y = 50, -100");
    // An emitter goes into a group and is moved like other display objects, and the three-part
    // startColor shows that alpha may be left out.
    EXPECT_EQ(eval("tostring(e), e.x, e.y, e.parent == g"), "display object (emitter), 50, -100, true");
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"gfx.emitter{image = 'lua_emitter.png', folder = 'temporary', speeed = 1}", "unknown option 'speeed'"},
        {"gfx.emitter{image = 'lua_emitter.png', folder = 'temporary', blendSource = 2}", "a blend factor expected"},
        {"gfx.emitter{image = 'lua_emitter.png', folder = 'temporary', mode = 'linear'}", "unknown choice 'linear'"},
        {"gfx.emitter{image = 'none.png', folder = 'temporary'}", "gfx.emitter: cannot load 'none.png'"},
        {"gfx.emitter{image = 'lua_emitter.png', folder = 'temporary', startColor = 'red'}", "table expected"},
    };
    for (const Case& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code;
    run("e:remove()");
    // Right after the removal the kind is still known; it is lost later, when the slot is used
    // again.
    EXPECT_EQ(eval("tostring(e)"), "display object (emitter, removed)");
}
