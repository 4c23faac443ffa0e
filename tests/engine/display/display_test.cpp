/*
 * Checks the display tree, drawing, images, text and colour sampling against a running engine.
 * Each test builds its own Harness and stops if it is not ready, because objects are created
 * through its stage. Drawing is checked by placing shapes and reading colours back at content
 * coordinates, with a tolerance. Image tests write files through scratch and load them by the same
 * relative path under the temporary directory. Tests that redirect the log put the default sink
 * back before they end.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "engine/core/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"
#include "engine/testing/Harness.h"
#include "support/images.h"

using namespace engine;
using namespace engine::testing;
namespace fs = std::filesystem;

namespace {
const Color kRed = Color::rgb255(255, 0, 0), kGreen = Color::rgb255(0, 255, 0), kBlue = Color::rgb255(0, 0, 255);
// Differs from black and from the three pure colours, so a background reading cannot be mistaken
// for a shape. Its green value, 34, enters the blend worked out in the shapes test.
const Color kBack = Color::rgb255(4, 34, 44);

// Creates the folder but not the file. A file left by an earlier run may still be there, so a test
// that must see a new one removes it first.
fs::path scratch(const std::string& name) {
    fs::path p = Paths::temporaryDir() / "display_test";
    fs::create_directories(p);
    return p / name;
}
}  // namespace

TEST(Tree, InsertReparentsOnTopAndOrderOperations) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto g1 = h.stage().newGroup();
    auto g2 = h.stage().newGroup();
    auto a = h.stage().newRect(g1.handle(), 0, 0, 1, 1);
    auto b = h.stage().newRect(g1.handle(), 0, 0, 1, 1);
    auto c = h.stage().newRect(g1.handle(), 0, 0, 1, 1);
    EXPECT_EQ(g1.numChildren(), 3u);
    EXPECT_EQ(g1.child(0), a);
    // Children run from back to front, counted from 0: a, b, c becomes b, c, a here, and then c,
    // b, a after c.toBack().
    a.toFront();
    EXPECT_EQ(g1.child(2), a);
    c.toBack();
    EXPECT_EQ(g1.child(0), c);
    // Inserting into another group also takes the object out of its old one, which leaves c and a
    // in g1.
    EXPECT_TRUE(g2.insert(b));
    EXPECT_EQ(g1.numChildren(), 2u);
    EXPECT_EQ(h.stage().parent(b.handle()), g2.handle());
    EXPECT_LT(h.zOrder(a.handle()), h.zOrder(b.handle()));  // g2 is drawn after g1
    EXPECT_FALSE(b.insert(g2));                              // not into a non-group
    EXPECT_FALSE(g2.insert(g2));                             // not into itself
    auto inner = h.stage().newGroup(g2.handle());
    EXPECT_FALSE(inner.insert(g2));                          // not into its own subtree
    // A group's size is its content's, in its own units.
    auto sized = h.stage().newGroup(g2.handle());
    h.stage().newRect(sized.handle(), 0, 0, 40, 10);
    h.stage().newRect(sized.handle(), 100, 0, 40, 10);
    // The rects are centred at 0 and 100 and are 40 wide, so the content spans -20 to 120, which
    // is 140. Neither the group's own scale of 3 nor its parent's scale of 2 may enter that size.
    sized.setScale(3, 3);
    g2.setScale(2, 2);
    EXPECT_DOUBLE_EQ(sized.width(), 140);
    EXPECT_DOUBLE_EQ(sized.height(), 10);
    // An explicit index places the object among the children, here at the back, instead of on top.
    EXPECT_TRUE(g1.insert(b, 0));
    EXPECT_EQ(g1.child(0), b);
    // An index past the end gives an empty object that tests false.
    EXPECT_FALSE(g1.child(99));
}

TEST(Handles, RemovedObjectsStaySafeToHold) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto g = h.stage().newGroup();
    auto r = h.stage().newRect(g.handle(), 10, 20, 30, 40);
    r.setAlpha(0.5);
    std::vector<Handle> removed;
    // Records every notification. The count is checked again after the repeated removals, which
    // must not notify a second time.
    h.stage().addRemoveObserver([&](Handle x) { removed.push_back(x); });
    g.remove();
    EXPECT_EQ(removed.size(), 2u);  // the child, then the group
    EXPECT_FALSE(r.alive());
    // Reads give the last values, writes and methods do nothing, removing again does nothing.
    EXPECT_DOUBLE_EQ(r.x(), 10);
    EXPECT_DOUBLE_EQ(r.alpha(), 0.5);
    EXPECT_DOUBLE_EQ(r.width(), 30);
    r.setX(99).setAlpha(1).setFillColor(kRed);
    EXPECT_DOUBLE_EQ(r.x(), 10);
    r.remove();
    g.remove();
    EXPECT_FALSE(r.insert(g));
    // An id of 0 means that no listener was added.
    EXPECT_EQ(r.addTouchListener([](const TouchEvent&) { return true; }), 0u);
    EXPECT_EQ(h.zOrder(r.handle()), -1);
    EXPECT_TRUE(h.stage().worldBounds(r.handle()).empty());
    EXPECT_EQ(removed.size(), 2u);

    // Slots are reused only after many removals; then the stale handle reads defaults.
    for (int i = 0; i < 5000; ++i) h.stage().newRect({}, 0, 0, 1, 1).remove();
    // The 5000 removals above have pushed out r's record, so last() gives null and x reads 0
    // instead of the remembered 10.
    EXPECT_EQ(h.stage().last(r.handle()), nullptr);
    EXPECT_DOUBLE_EQ(r.x(), 0);
    EXPECT_FALSE(r.alive());
    h.step();
}

// A removal of thousands of objects keeps only the most recent records. Here each object's
// removal observer removes its partner, which removeAll meets thousands of removals later: the
// records it may still look at are freed only once it is done (the sanitizer build reads freed
// memory otherwise).
TEST(Handles, RecordsOfRemovedObjectsAreBoundedEvenInOneLargeRemoval) {
    Harness h;
    ASSERT_TRUE(h.ready());
    Stage& st = h.stage();
    const std::size_t before = st.liveCount();
    // Removed before the 6000 others, so its record is the first that has to go.
    Display oldest = st.newRect({}, 7, 0, 1, 1);
    oldest.remove();
    std::vector<Handle> firsts, partners;
    std::map<std::uint64_t, Handle> partnerOf;
    for (int i = 0; i < 3000; ++i) {
        firsts.push_back(st.newRect({}, i, 0, 1, 1).handle());
        partners.push_back(st.newRect({}, i, 1, 1, 1).handle());
        partnerOf[firsts.back().key()] = partners.back();
    }
    // Removing firsts[i] also removes partners[i] from inside the observer, so a removal runs
    // within a removal.
    const std::uint64_t observer = st.addRemoveObserver([&](Handle x) {
        if (auto it = partnerOf.find(x.key()); it != partnerOf.end()) st.remove(it->second);
    });
    // All firsts come before all partners, so removeAll reaches the partner handles only after the
    // observer has already removed those objects.
    std::vector<Handle> all = firsts;
    all.insert(all.end(), partners.begin(), partners.end());
    st.removeAll(all);
    st.removeRemoveObserver(observer);
    EXPECT_EQ(st.liveCount(), before);
    EXPECT_EQ(st.last(oldest.handle()), nullptr);  // past the kept records: freed
    EXPECT_EQ(st.last(firsts.front()), nullptr);
    // The last partner belongs to the last pair, i = 2999, and its x holds that number, which
    // shows that the record read is its own.
    ASSERT_NE(st.last(partners.back()), nullptr);  // among the most recent: still readable
    EXPECT_DOUBLE_EQ(Display(&st, partners.back()).x(), 2999);
    // New objects still come and go as before.
    Display fresh = st.newRect({}, 5, 5, 1, 1);
    EXPECT_TRUE(fresh.alive());
    h.step();
}

TEST(Handles, AnObserverRemovingItselfDoesNotHideTheNext) {
    Harness h;
    ASSERT_TRUE(h.ready());
    int second = 0;
    // Declared apart from its assignment because the lambda captures it by reference and needs the
    // id only when it runs, after addRemoveObserver has returned it.
    std::uint64_t first = 0;
    first = h.stage().addRemoveObserver([&](Handle) { h.stage().removeRemoveObserver(first); });
    h.stage().addRemoveObserver([&](Handle) { ++second; });
    h.stage().newRect({}, 0, 0, 1, 1).remove();
    h.stage().newRect({}, 0, 0, 1, 1).remove();
    // The first removal runs both observers although one leaves the list meanwhile. If the next
    // were skipped at that moment, the count would be 1.
    EXPECT_EQ(second, 2);
}

TEST(Handles, RootAndOverlayCannotBeRemoved) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.stage().remove(h.stage().root());
    h.stage().remove(h.stage().overlay());
    EXPECT_TRUE(h.stage().alive(h.stage().root()));
    EXPECT_TRUE(h.stage().alive(h.stage().overlay()));
}

TEST(Render, ShapesFillsAndLayers) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(kBack);
    // Positions are centres: this rect covers 50 to 150 on both axes.
    auto rect = h.stage().newRect({}, 100, 100, 100, 100);
    rect.setFillColor(kRed);
    auto circle = h.stage().newCircle({}, 400, 100, 50);
    circle.setFillColor(kGreen);
    auto rr = h.stage().newRoundedRect({}, 100, 400, 100, 100, 40);
    rr.setFillColor(kBlue);
    auto grad = h.stage().newRect({}, 400, 400, 100, 100);
    grad.setFillGradient(kRed, kBlue, GradientDirection::Down);
    auto stroked = h.stage().newRect({}, 600, 100, 100, 100);
    stroked.setFillNone();
    stroked.setStrokeColor(kGreen);
    stroked.setStrokeWidth(10);
    auto line = h.stage().newLine({}, 100, 700, 300, 700);
    line.setStrokeColor(kRed);
    line.setStrokeWidth(6);
    // Adds a second segment from (300, 700) down to (300, 900), read below at its middle.
    line.append(300, 900);
    auto over = h.stage().newRect({}, 700, 1400, 40, 40);  // partly off screen
    over.setFillColor(kGreen);
    over.setAlpha(0.5);

    EXPECT_TRUE(near(h.pixel(100, 100), kRed));
    EXPECT_TRUE(near(h.pixel(400, 100), kGreen));
    // The point is 44 across and 40 up from the centre, about 59 away, which is beyond the radius
    // of 50 but within the box that ends at 450 and 50.
    EXPECT_TRUE(near(h.pixel(444, 60), kBack));     // outside the circle, inside its box
    EXPECT_TRUE(near(h.pixel(100, 400), kBlue));
    // The corner's arc is centred at (90, 390) with radius 40. This point is 38 away on each axis,
    // about 54 in all, so it is cut off.
    EXPECT_TRUE(near(h.pixel(52, 352), kBack));     // the rounded corner is cut
    // The gradient runs from y = 350 to 450. Both readings lie 2 units inside an end, where about
    // 2% of the other colour is mixed in, hence the wider tolerance.
    EXPECT_TRUE(near(h.pixel(400, 352), kRed, 0.05f));
    EXPECT_TRUE(near(h.pixel(400, 448), kBlue, 0.05f));
    // The left edge is at 600 - 50 = 550, so 552 lies on the stroke of width 10, while 600 is the
    // unfilled middle.
    EXPECT_TRUE(near(h.pixel(552, 100), kGreen));   // the stroke
    EXPECT_TRUE(near(h.pixel(600, 100), kBack));    // no fill
    EXPECT_TRUE(near(h.pixel(200, 700), kRed));
    EXPECT_TRUE(near(h.pixel(300, 800), kRed));     // the appended segment
    Color half = h.pixel(710, 1410);
    // Half of green 255 over the background's 34 gives 144.5, or about 0.57 on the 0 to 1 scale.
    EXPECT_NEAR(half.g, (34 + 255) / 2.0 / 255, 0.03);

    // Later siblings are drawn above; toBack puts the red rect under the blue one.
    auto cover = h.stage().newRect({}, 100, 100, 20, 20);
    cover.setFillColor(kBlue);
    EXPECT_TRUE(near(h.pixel(100, 100), kBlue));
    cover.toBack();
    EXPECT_TRUE(near(h.pixel(100, 100), kRed));
}

TEST(Render, ContainerClipsAndGroupTransformsApply) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(kBack);
    auto box = h.stage().newContainer({}, 100, 100);
    box.setPosition(360, 360);
    // The child would cover 160 to 560, but the container shows only 310 to 410, so 420 is inside
    // the child and still reads as background.
    auto big = h.stage().newRect(box.handle(), 0, 0, 400, 400);
    big.setFillColor(kRed);
    EXPECT_TRUE(near(h.pixel(360, 360), kRed));
    EXPECT_TRUE(near(h.pixel(420, 360), kBack));

    auto g = h.stage().newGroup();
    g.setPosition(200, 1000);
    // The 20 unit square becomes 40 wide and stays 20 high: x from 180 to 220, y from 990 to 1010.
    // At 215 it is hit only because of the scale, and 1015 is missed because y is not scaled.
    g.setScale(2, 1);
    g.setAlpha(0.0);
    auto r = h.stage().newRect(g.handle(), 0, 0, 20, 20);
    r.setFillColor(kGreen);
    EXPECT_TRUE(near(h.pixel(215, 1000), kBack));  // the group is invisible
    g.setAlpha(1);
    EXPECT_TRUE(near(h.pixel(215, 1000), kGreen));  // scaled twice as wide
    EXPECT_TRUE(near(h.pixel(200, 1015), kBack));
}

TEST(Images, DecodedByContentCachedAndReloadedWhenRewritten) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(kBack);
    fs::path file = scratch("picture.mp3");  // a PNG under a misleading name
    ASSERT_TRUE(testsupport::writePng(file, 8, 4, 255, 0, 0, 255));
    auto a = h.stage().newImage({}, "display_test/picture.mp3", BaseDir::Temporary);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a.width(), 8);
    EXPECT_DOUBLE_EQ(a.height(), 4);
    a.setPosition(100, 100);
    a.setScale(4, 4);
    EXPECT_TRUE(near(h.pixel(100, 100), kRed));

    // Rewritten with another size and colour: a new image sees the new file.
    ASSERT_TRUE(testsupport::writePng(file, 16, 16, 0, 0, 255, 255));
    // Both writes can fall within one tick of a coarse file clock. Moving the time on by 2 seconds
    // makes sure the rewritten file carries a different one.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    auto b = h.stage().newImage({}, "display_test/picture.mp3", BaseDir::Temporary);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b.width(), 16);
    b.setPosition(300, 100);
    EXPECT_TRUE(near(h.pixel(300, 100), kBlue));

    // An explicit size, and one frame of a sheet stretched to a width.
    auto sized = h.stage().newImage({}, "display_test/picture.mp3", BaseDir::Temporary, 50, 20);
    EXPECT_DOUBLE_EQ(sized.width(), 50);
    // The frame is the left half of the 16 by 16 picture, 8 wide, and is stretched to 100. The
    // given width is reported, not the frame's.
    auto frame = h.stage().newImageFrame({}, "display_test/picture.mp3", BaseDir::Temporary, {0, 0, 8, 16}, 100, 16);
    EXPECT_DOUBLE_EQ(frame.width(), 100);
    frame.setPosition(500, 500);
    EXPECT_TRUE(near(h.pixel(500, 500), kBlue));
}

TEST(Images, BadFilesAndPathsGiveNoObjectAndAWarning) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> warnings;
    // The sink refers to the local vector, so it must be reset before the test ends.
    log::setSink([&](log::Level, const std::string& m) { warnings.push_back(m); });
    {
        // The unnamed stream is destroyed at the end of the statement, which writes and closes the
        // file before it is loaded.
        std::ofstream(scratch("garbage.png")) << "not a picture at all";
    }
    std::ofstream(scratch("empty.png")).close();
    const char* bad[] = {"display_test/missing.png", "display_test/garbage.png", "display_test/empty.png",
                         "../outside.png", "/etc/passwd", ""};
    for (const char* p : bad) {
        auto img = h.stage().newImage({}, p, BaseDir::Temporary);
        EXPECT_FALSE(img) << p;
    }
    log::setSink(nullptr);
    // Messages of every level are collected, so the totals agree only if the failures log one
    // message per path on average, with no extra noise.
    EXPECT_EQ(warnings.size(), std::size(bad));
    auto r = h.stage().newRect({}, 0, 0, 10, 10);
    // A failed fill reports false on an object that already exists, instead of giving an empty
    // one.
    EXPECT_FALSE(r.setFillImage("display_test/garbage.png", BaseDir::Temporary));
    h.step();
}

TEST(Images, FiltersAndTint) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(Color::rgb255(0, 0, 0));
    ASSERT_TRUE(testsupport::writePng(scratch("red.png"), 20, 20, 255, 0, 0, 255));
    auto grey = h.stage().newImage({}, "display_test/red.png", BaseDir::Temporary);
    grey.setPosition(100, 100);
    // Full desaturation turns pure red into a grey of its luminance weight, 0.2126, in all
    // channels.
    grey.setFilter({FilterKind::Desaturate, 1});
    auto bright = h.stage().newImage({}, "display_test/red.png", BaseDir::Temporary);
    bright.setPosition(200, 100);
    // Brightness is added: green goes from 0 to 0.5, while red is already 1 and stays capped
    // there.
    bright.setFilter({FilterKind::Brightness, 0.5});
    auto tinted = h.stage().newImage({}, "display_test/red.png", BaseDir::Temporary);
    tinted.setPosition(300, 100);
    // The fill colour multiplies the picture, so red 1 becomes 0.5.
    tinted.setFillColor({0.5f, 1, 1, 1});
    auto wiped = h.stage().newImage({}, "display_test/red.png", BaseDir::Temporary);
    wiped.setPosition(400, 100);
    // The picture is 20 wide and centred at 400, so it spans 390 to 410 and a half wipe divides it
    // at 400. The readings lie 5 units to each side.
    wiped.setFilter({FilterKind::LinearWipe, 1, 1, 0, 0, 0.5});

    Color g = h.pixel(100, 100);
    EXPECT_NEAR(g.r, g.g, 0.02);
    EXPECT_NEAR(g.r, 0.2126, 0.03);
    Color b = h.pixel(200, 100);
    EXPECT_NEAR(b.r, 1, 0.02);
    EXPECT_NEAR(b.g, 0.5, 0.03);
    EXPECT_NEAR(h.pixel(300, 100).r, 0.5, 0.03);
    EXPECT_TRUE(near(h.pixel(395, 100), kRed));                    // first half kept
    EXPECT_TRUE(near(h.pixel(405, 100), Color::rgb255(0, 0, 0)));  // second half wiped
}

TEST(Text, MeasuredWrappedClippedAndCyrillic) {
    Harness h;
    ASSERT_TRUE(h.ready());
    TextOptions o;
    o.text = "Проекты";
    o.fontSize = 32.5;
    o.x = 360;
    o.y = 100;
    auto t = h.stage().newText({}, o);
    EXPECT_GT(t.width(), 80);
    EXPECT_GT(t.height(), 30);
    // Later checks compare with this measured height, so they do not depend on the font's exact
    // metrics.
    double oneLine = t.height();

    TextOptions wrap = o;
    wrap.text = "Данное имя уже используется, пожалуйста, выберите другое";
    wrap.width = 300;
    auto w = h.stage().newText({}, wrap);
    EXPECT_DOUBLE_EQ(w.width(), 300);
    // More than 2.5 line heights means that the text was wrapped into at least three lines.
    EXPECT_GT(w.height(), 2.5 * oneLine);
    TextOptions clip = wrap;
    // Leaves room for one line and a little more, while the wrapped text needs several. The object
    // must report the given height and not the text's.
    clip.height = oneLine * 1.1;
    auto c = h.stage().newText({}, clip);
    EXPECT_DOUBLE_EQ(c.height(), oneLine * 1.1);

    // Two lines by a line break; an empty text has no width but a line's height.
    auto two = h.stage().newText({}, TextOptions{"a\nb", 0, 0, 0, 0, "", 32.5});
    EXPECT_GT(two.height(), 1.8 * oneLine);
    auto empty = h.stage().newText({}, TextOptions{"", 0, 0, 0, 0, "", 32.5});
    EXPECT_DOUBLE_EQ(empty.width(), 0);
    EXPECT_NEAR(empty.height(), oneLine, 2);
    t.setText("Проекты и сцены");
    EXPECT_GT(t.width(), 200);

    // The glyphs are drawn (white on black somewhere inside the box).
    h.engine().setBackgroundColor({0, 0, 0, 1});
    // The fields are text, x, y, width, height, font and size. A width or height of 0 leaves that
    // side to the text's own measure.
    auto big = h.stage().newText({}, TextOptions{"ЖЖЖ", 360, 700, 0, 0, "", 100});
    Rect b = big.worldBounds();
    int lit = 0;
    h.step();
    // Walks the middle row of the box in steps of 4 and counts bright points, so the check needs
    // no exact glyph shapes.
    for (double x = b.x; x < b.right(); x += 4) {
        Color px;
        h.engine().readPixel(x, b.centerY(), px);
        if (px.r > 0.8f) ++lit;
    }
    EXPECT_GT(lit, 5);
}

// What a text renders is bounded whatever it is asked: the clip height applies before rendering,
// a line stops at the line width cap, and the lines and pixels of one text are capped.
TEST(Text, RendersOnlyWhatShowsWithinItsCaps) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::string words;
    for (int i = 0; i < 1000; ++i) words += (i ? " " : "") + std::string("слово");
    // Counts the pixels of the texture actually made, or 0 if there is none. The object's own
    // width and height would not show what was rendered.
    auto pixels = [&](const Display& d) {
        const auto& layout = h.stage().get(d.handle())->layout;
        return layout && layout->texture ? double(layout->texture->width()) * layout->texture->height() : 0.0;
    };
    // The height of the laid out text, which may exceed the height the object reports when it is
    // clipped.
    auto rendered = [&](const Display& d) { return h.stage().get(d.handle())->layout->height; };
    double skip = h.engine().graphics().lineHeight("", 512);

    auto clipped = h.stage().newText({}, TextOptions{words, 0, 0, 720, 190, "", 512});
    EXPECT_DOUBLE_EQ(clipped.height(), 190);
    EXPECT_GT(rendered(clipped), 0);
    EXPECT_LE(rendered(clipped), 190 + 3 * skip);  // the clip and a margin of two lines, not 1000 lines

    auto tall = h.stage().newText({}, TextOptions{words, 0, 0, 720, 0, "", 512});
    EXPECT_LE(pixels(tall), kMaxTextPixels);
    // The lower bound guards the other side: the pixel cap may shorten the text but must leave
    // more than three lines of it.
    EXPECT_GT(rendered(tall), 3 * skip);

    auto line = h.stage().newText({}, TextOptions{std::string(6000, 'W'), 0, 0, 0, 0, "", 512});
    // Being above half the cap shows that the line was cut near the limit and not dropped or
    // reduced to a few letters.
    EXPECT_GT(line.width(), kMaxLineWidth / 2);
    EXPECT_LE(line.width(), kMaxLineWidth);
    EXPECT_LE(pixels(line), kMaxTextPixels);

    std::string many;
    for (int i = 0; i < 5000; ++i) many += "x\n";
    // Size 1 keeps 5000 short lines small in pixels, so this case is about the number of lines.
    // The extra 1 allows for rounding.
    auto lines = h.stage().newText({}, TextOptions{many, 0, 0, 0, 0, "", 1});
    EXPECT_LE(rendered(lines), kMaxTextLines * h.engine().graphics().lineHeight("", 1) + 1);

    // A text is held up to its byte cap, cut before a character that would cross it.
    auto longText = h.stage().newText({}, TextOptions{"a" + std::string(100000, 'x'), 0, 0, 300, 50, "", 20});
    EXPECT_EQ(longText.text().size(), kMaxTextBytes);
    // The single byte in front puts each two byte letter across an even offset. With a cap of 8,
    // the a and three letters take 7 bytes and the fourth would end at 9, so the text stops one
    // byte short of the cap.
    std::string cyrillic = "a";
    for (int i = 0; i < 40000; ++i) cyrillic += "я";
    longText.setText(cyrillic);
    EXPECT_EQ(longText.text(), cyrillic.substr(0, kMaxTextBytes - 1));

    // A text that fits is rendered whole, as before: two lines by the wrap.
    auto two = h.stage().newText({}, TextOptions{"слово слово", 0, 0, 150, 0, "", 30});
    EXPECT_NEAR(rendered(two), 2 * h.engine().graphics().lineHeight("", 30), 4);
    h.step();
}

// A text holding NUL is drawn whole, the NUL as the replacement character, not cut at it.
TEST(Text, ANulIsDrawnAsAReplacementNotAsTheEnd) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto make = [&](const std::string& text) { return h.stage().newText({}, TextOptions{text, 0, 0, 0, 0, "", 32.5}); };
    // The length is given because a string built from the bare literal would end at the NUL.
    const std::string withNul("ab\0cd", 5);
    // The literal is split before cd because c and d are hex digits and would otherwise be read as
    // part of the \xBD escape.
    double whole = make(withNul).width(), before = make("ab").width(), replaced = make("ab\xEF\xBF\xBD" "cd").width();
    // If the text ended at the NUL, its width would equal that of ab alone.
    EXPECT_GT(whole, before + 20);
    EXPECT_NEAR(whole, replaced, 1);
    // The measuring call must treat the NUL as the layout does, or measured and drawn widths would
    // disagree.
    EXPECT_NEAR(h.engine().graphics().measureText("", 32.5, withNul), replaced, 1);
}

TEST(Text, UnknownFontAndHugeSizeDoNotCrash) {
    Harness h;
    ASSERT_TRUE(h.ready());
    log::setSink([](log::Level, const std::string&) {});
    auto a = h.stage().newText({}, TextOptions{"x", 0, 0, 0, 0, "fonts/nope.ttf", 20});
    // A width above 0 shows that text is still laid out when the named font cannot be found.
    EXPECT_GT(a.width(), 0);
    auto b = h.stage().newText({}, TextOptions{"x", 0, 0, 0, 0, "", 1e9});
    EXPECT_GT(b.height(), 0);
    // Only the existence of the object is checked, since a NaN size has no meaningful measure to
    // compare with.
    auto c = h.stage().newText({}, TextOptions{"x", 0, 0, 1e12, 0, "", std::numeric_limits<double>::quiet_NaN()});
    EXPECT_TRUE(c);
    auto font = h.stage().newText({}, TextOptions{"abc", 0, 0, 0, 0, "fonts/font_1.ttf", 20});
    EXPECT_GT(font.width(), 0);
    log::setSink(nullptr);
    h.step();
}

TEST(BadInput, NonFiniteAndHugeValuesAreRefusedOrClamped) {
    Harness h;
    ASSERT_TRUE(h.ready());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Bad numbers at creation are replaced by 0, because there is no earlier value to keep.
    auto r = h.stage().newRect({}, nan, inf, nan, -5);
    EXPECT_DOUBLE_EQ(r.x(), 0);
    EXPECT_DOUBLE_EQ(r.width(), 0);
    r.setPosition(50, 50);
    // On an existing object a bad number leaves the old value in place: x stays 50 and the scale
    // stays 1. The setters still chain after a refused value.
    r.setX(nan).setY(inf).setRotation(nan).setScale(nan, inf).setAlpha(nan).setWidth(inf);
    EXPECT_DOUBLE_EQ(r.x(), 50);
    EXPECT_DOUBLE_EQ(r.xScale(), 1);
    // These values are finite, so a test for NaN and infinity alone would let them through. They
    // have to survive the drawing below.
    auto huge = h.stage().newRect({}, 1e300, -1e300, 1e300, 1e300);
    huge.setRotation(33);
    h.stage().newCircle({}, 0, 0, 1e12);
    auto line = h.stage().newLine({}, 0, 0, 1e200, 1e200);
    line.append(nan, 5);
    // A finite value out of range is clamped, not refused: 7 becomes 1, where a refusal would have
    // kept the old alpha.
    r.setAlpha(7);
    EXPECT_DOUBLE_EQ(r.alpha(), 1);
    h.step(2);  // draws without crashing
    Color c;
    EXPECT_FALSE(h.engine().readPixel(nan, 0, c));
    EXPECT_FALSE(h.engine().readPixel(-1, 0, c));
    // The touch is only queued here. The step after it has to process the position that is not a
    // number.
    h.engine().input().queueTouch(TouchPhase::Began, 0, nan, nan);
    h.step();
}

TEST(Sampling, ColorSampleCallbackAndGroupToPng) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(kBack);
    auto g = h.stage().newGroup();
    auto a = h.stage().newRect(g.handle(), 100, 100, 40, 40);
    a.setFillColor(kRed);
    auto b = h.stage().newRect(g.handle(), 160, 100, 40, 40);
    b.setFillColor(kGreen);
    bool called = false;
    Color seen;
    // The callback stores ok in called, so a sample that was delivered but failed would also fail
    // the check after the step.
    h.engine().sampleColor(160, 100, [&](bool ok, Color c) {
        called = ok;
        seen = c;
    });
    EXPECT_FALSE(called);  // delivered once a frame is drawn
    h.step();
    EXPECT_TRUE(called);
    EXPECT_TRUE(near(seen, kGreen));

    fs::path png = scratch("group.png");
    // Removes the result of an earlier run, so that loading the file proves this save wrote it.
    fs::remove(png);
    ASSERT_TRUE(h.engine().saveToPng(g.handle(), png.string()));
    SDL_Surface* s = IMG_Load(png.string().c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 100);  // 80..180
    EXPECT_EQ(s->h, 40);
    // RGBA32 fixes the byte order as red, green, blue, alpha on every platform, which the reading
    // below relies on. The conversion makes a second surface, so both are freed.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    auto at = [&](int x, int y) {
        // Rows are stepped by pitch, since a surface may pad them beyond four bytes per pixel.
        Uint8* p = static_cast<Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return Color::rgb255(p[0], p[1], p[2], p[3]);
    };
    // The picture starts at content x = 80 and y = 80, so 10 is content 90 in the red rect, 90 is
    // 170 in the green one, and 50 is 130, between their edges at 120 and 140.
    EXPECT_TRUE(near(at(10, 20), kRed));
    EXPECT_TRUE(near(at(90, 20), kGreen));
    EXPECT_EQ(at(50, 20).a, 0.f);  // the gap stays transparent
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
    // The screen itself is unchanged by the offscreen render.
    EXPECT_TRUE(near(h.pixel(100, 100), kRed));
}
