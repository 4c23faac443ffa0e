/*
 * Builds the fixed table of block templates once, on first use, and answers lookups from it.
 * buildTemplates lists the blocks section by section through head, opener and block, which all end
 * in make; make works out the picture size and file name from the rows, so a change of layout also
 * changes which picture file a block needs. allBlocks keeps the finished list for the rest of the
 * program, and templateIndex, findTemplate and blockPictures read from it. The order of the list
 * is the order of the push_back calls, and the order of rows and items inside a template is the
 * order of its parameters.
 */
#include "lurvando/frame/storage/blockCatalogue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace lurvando {
namespace {

// The family of the section being entered (buildTemplates sets it before each section).
BlockFamily sectionFamily = BlockFamily::events;

// T, F and X each fill in the type and the one value that type uses, leaving the others zero or
// empty, so code reading an item has to look at its type first.
LayoutItem T(int word) { return {LayoutType::Text, word, 0, {}}; }
LayoutItem F(double width) { return {LayoutType::Cell, 0, width, {}}; }
LayoutItem X(std::string_view kind) { return {LayoutType::Choice, 0, 0, kind}; }

// How tall the rows stand on the block, in units of a 720-wide content area, as the drawing lays
// them out: rows W/10 apart, a choice row W/20 less, captions about 40 high, cells W/15 with their
// underline, choice boxes W/15.
double contentHeight(const std::vector<LayoutRow>& rows) {
    double y = 0, top = 0, bottom = 0;
    bool any = false;
    auto grow = [&](double a, double b) {
        // The first item sets both edges; starting from the zeros above would wrongly include y =
        // 0 in the span.
        if (!any) top = a, bottom = b, any = true;
        top = std::min(top, a), bottom = std::max(bottom, b);
    };
    for (const auto& row : rows) {
        for (const auto& item : row) {
            switch (item.type) {
                case LayoutType::Text: grow(y - 20, y + 20); break;
                case LayoutType::Cell: grow(y - 24, y + 26.4); break;
                case LayoutType::Choice:
                    // Taking 18 before and 18 after puts the box 54 units from the rows on either
                    // side instead of 72: after a row at 0 the box is centred at 54 and the next
                    // row at 108. The shift is made per item, so a choice has to stand alone in
                    // its row; a second one beside it would be measured 36 units higher.
                    y -= 18;
                    grow(y - 24, y + 24);
                    y -= 18;
                    break;
            }
        }
        y += 72;
    }
    // With no items at all the height is that of a single caption, so the picture height stays
    // sensible.
    return any ? bottom - top : 40;
}

// Pixel height of a picture for its rows: drawn 1.4 times taller than its pixel aspect at the
// width the drawing gives it (W / 1.75 for a head at 412 pixels, 109/412 of that for any other
// block at 109 pixels: one pixel is 720 / 412 / 1.75 units across either way). A head keeps room
// for its cap above the rows; any other block a margin above and below.
constexpr double kUnitsPerPixelHigh = 1.4 * 720.0 / 412.0 / 1.75;
int pictureHeightFor(const std::vector<LayoutRow>& rows, bool event) {
    // A single caption is 40 units high. As a head it gives (40 + 175) / 1.398 = 153.8, rounded to
    // 154 pixels; as any other block (40 + 80) / 1.398 = 85.8, rounded to 86.
    double units = contentHeight(rows) + (event ? 175 : 80);
    return int(std::lround(units / kUnitsPerPixelHigh));
}

// The one place where a template is filled in, apart from the closer that opener adds. The picture
// name is made of shape, colour and pixel height, so blocks that agree in these three share one
// file.
BlockTemplate make(std::string_view name, bool event, std::string_view colour, std::vector<LayoutRow> rows,
                   Nesting nesting = Nesting::Plain) {
    BlockTemplate t;
    t.name = name;
    t.event = event;
    t.colour = colour;
    t.nesting = nesting;
    t.family = sectionFamily;
    // False for this one template only; findTemplate still finds it and blockPictures still counts
    // its picture.
    t.stored = name != "if (2)";
    t.pictureWidth = event ? 412 : 109;
    // Has to come before rows is moved into the template below, since the height is measured from
    // it.
    t.pictureHeight = pictureHeightFor(rows, event);
    if (event)
        t.picture = t.pictureHeight == 154 ? "blocks/event_" + std::string(colour) + "_1.png"
                                           : "blocks/event_" + std::string(colour) + "_h" +
                                                 std::to_string(t.pictureHeight) + ".png";
    else
        t.picture = "blocks/block_" + std::string(colour) + "_h" + std::to_string(t.pictureHeight) + ".png";
    t.rows = std::move(rows);
    return t;
}

// The closer is stored as a name, not a link, so it has to match the name of a block pushed with
// Nesting::Closes exactly. Several openers may name the same closer, as repeat and repeatIsTrue do
// with endRepeat.
BlockTemplate opener(std::string_view name, std::string_view closer, std::vector<LayoutRow> rows) {
    BlockTemplate t = make(name, false, "orange", std::move(rows), Nesting::Opens);
    t.closer = closer;
    return t;
}

BlockTemplate head(std::string_view name, std::vector<LayoutRow> rows) {
    return make(name, true, "brown", std::move(rows));
}
BlockTemplate block(std::string_view name, std::string_view colour, std::vector<LayoutRow> rows,
                    Nesting nesting = Nesting::Plain) {
    return make(name, false, colour, std::move(rows), nesting);
}

// The rows of an emitter parameter: its caption, then its cell.
void emitterRows(std::vector<LayoutRow>& rows, std::initializer_list<int> words, double width = 2) {
    for (int w : words) {
        rows.push_back({T(w)});
        rows.push_back({F(width)});
    }
}

// Both particle blocks share this frame: title, name cell and image choice first, then the emitter
// cells, four wider cells and two GL choices. Inserting a row in the middle shifts the position of
// all later parameters in both blocks.
std::vector<LayoutRow> particleRows(int title, std::initializer_list<int> emitterWords) {
    std::vector<LayoutRow> rows{{T(title)}, {T(392), F(3)}, {T(396)}, {X("images")}};
    emitterRows(rows, emitterWords);
    emitterRows(rows, {428, 429, 430, 431}, 3);
    rows.push_back({T(432)});
    rows.push_back({X("GL")});
    rows.push_back({T(433)});
    rows.push_back({X("GL")});
    return rows;
}

std::vector<BlockTemplate> buildTemplates() {
    // One row with two cells, reused wherever a block takes a pair of values; each use adds two
    // parameters next to each other.
    const LayoutRow xy{T(136), F(2), T(137), F(2)};
    // These are colours, not families, and they overlap: looks and particles are both green, and
    // clones shares brown with the heads. A block's family comes from sectionFamily alone.
    const std::string_view control = "orange", clones = "brown", looks = "green", sound = "violet",
                           physic = "blue", data = "red", device = "gold", pen = "darkgreen",
                           particles = "green";
    std::vector<BlockTemplate> t;
    // Event heads.
    sectionFamily = BlockFamily::events;
    // Every head without a choice box has the same single-caption layout, so all of them draw on
    // blocks/event_brown_1.png.
    t.push_back(head("start", {{T(57)}}));
    t.push_back(head("touchObject", {{T(58)}}));
    t.push_back(head("movedObject", {{T(59)}}));
    t.push_back(head("onTouchObject", {{T(60)}}));
    t.push_back(head("touchScreen", {{T(61)}}));
    t.push_back(head("movedScreen", {{T(62)}}));
    t.push_back(head("onTouchScreen", {{T(63)}}));
    t.push_back(head("touchBack", {{T(64)}}));
    t.push_back(head("function", {{T(65)}, {X("function")}}));
    t.push_back(head("collision", {{T(76)}, {X("objects")}}));
    t.push_back(head("endedCollision", {{T(77)}, {X("objects")}}));
    t.push_back(head("changeBackground", {{T(78)}, {X("backgrounds")}}));
    t.push_back(head("startClone", {{T(80)}}));
    t.push_back(head("whenTheTruth", {{T(81)}}));

    // Control: the openers with their closers, `else`, and the plain blocks.
    sectionFamily = BlockFamily::control;
    // An opener and its closer are separate templates, tied by the closer's name. Renaming endIf
    // means changing it both here and in its own entry below.
    t.push_back(opener("if", "endIf", {{T(100), F(4)}}));
    t.push_back(block("else", control, {{T(101)}}, Nesting::Middle));
    t.push_back(block("endIf", control, {{T(102)}}, Nesting::Closes));
    // Unlike if, this block and the next are plain: they open no nesting and carry no closer,
    // although their rows are the same as those of if.
    t.push_back(block("ifElse (2)", control, {{T(100), F(4)}}));
    t.push_back(block("if (2)", control, {{T(100), F(4)}}));
    t.push_back(opener("repeat", "endRepeat", {{T(103), F(2), T(104)}}));
    t.push_back(opener("repeatIsTrue", "endRepeat", {{T(105), F(3)}}));
    t.push_back(block("endRepeat", control, {{T(106)}}, Nesting::Closes));
    // Its parameters in order are two cells and then the variable choice; the captions between
    // them do not count.
    t.push_back(opener("for", "endFor", {{T(107), F(2), T(108), F(2)}, {T(109)}, {X("variables")}}));
    t.push_back(block("endFor", control, {{T(110)}}, Nesting::Closes));
    t.push_back(opener("foreach", "endForeach", {{T(111)}, {X("arrays")}, {T(109)}, {X("variables")}}));
    t.push_back(block("endForeach", control, {{T(112)}}, Nesting::Closes));
    t.push_back(opener("timer", "endTimer", {{T(113), F(2), T(104)}, {T(459), F(2), T(118)}}));
    t.push_back(block("endTimer", control, {{T(119)}}, Nesting::Closes));
    t.push_back(opener("cycleForever", "endCycleForever", {{T(120)}}));
    t.push_back(block("endCycleForever", control, {{T(121)}}, Nesting::Closes));
    t.push_back(opener("waitIfTrue", "endWait", {{T(122), F(4)}}));
    t.push_back(block("endWait", control, {{T(125)}}, Nesting::Closes));
    t.push_back(block("commentary", control, {{T(439), F(4)}}));
    // Gold but filed under control: colour and family are set independently, so moving this line
    // to another section would change its family and keep its picture.
    t.push_back(block("lua", device, {{T(126)}, {F(6)}}));
    t.push_back(block("openLink", device, {{T(127)}, {T(443), F(4)}}));
    t.push_back(block("showToast", device, {{T(128)}, {T(446), F(4)}}));
    t.push_back(block("cancelAllTimers", control, {{T(129)}}));
    t.push_back(block("runScene", control, {{T(130)}, {X("scenes")}}));
    t.push_back(block("exitGame", control, {{T(131)}}));

    // Clones and scene functions.
    sectionFamily = BlockFamily::clones;
    t.push_back(block("clone", clones, {{T(82)}, {X("objects")}}));
    t.push_back(block("deleteClone", clones, {{T(83)}}));
    t.push_back(block("addNameClone", clones, {{T(84), F(3)}}));
    t.push_back(block("broadcastFunction", clones, {{T(86)}, {X("function")}}));
    t.push_back(block("broadcastFunctionAndWait", clones, {{T(88)}, {X("function")}}));
    // The > is part of the name. findTemplate compares whole names, so spaces, signs and letter
    // case all matter.
    t.push_back(block("broadcastFun>allObjects", clones, {{T(89)}, {T(97)}, {X("function")}}));
    t.push_back(block("broadcastFun>allClones", clones, {{T(91)}, {X("function")}}));
    t.push_back(block("broadcastFun>objectAndClones", clones, {{T(92)}, {X("objects")}, {T(97)}, {X("function")}}));
    t.push_back(block("broadcastFun>object", clones, {{T(93)}, {X("objects")}, {T(97)}, {X("function")}}));
    t.push_back(block("broadcastFun>clones", clones, {{T(94)}, {X("objects")}, {T(97)}, {X("function")}}));
    t.push_back(block("broadcastFun>nameClone", clones, {{T(96)}, {T(445), F(3)}, {T(97)}, {X("function")}}));
    t.push_back(block("blockTouch", device, {{T(98)}}));
    t.push_back(block("blockTouchScreen", device, {{T(99)}}));

    // Motion.
    sectionFamily = BlockFamily::motion;
    // The caption reaches up to -20 and the cells down to 98.4, so the height is 118.4 units and
    // the picture blocks/block_green_h142.png.
    t.push_back(block("setPosition", looks, {{T(132)}, xy}));
    t.push_back(block("setPositionX", looks, {{T(138), F(2)}}));
    t.push_back(block("editPositionX", looks, {{T(139), F(2)}}));
    t.push_back(block("setPositionY", looks, {{T(140), F(2)}}));
    t.push_back(block("editPositionY", looks, {{T(141), F(2)}}));
    t.push_back(block("transitionPosition", looks, {{T(142), F(1.5)}, {T(143)}, xy}));
    t.push_back(block("goSteps", looks, {{T(144), F(2), T(145)}}));
    t.push_back(block("setRotate", looks, {{T(146)}, {F(2), T(147)}}));
    t.push_back(block("editRotateLeft", looks, {{T(148)}, {F(2), T(147)}}));
    t.push_back(block("editRotateRight", looks, {{T(149)}, {F(2), T(147)}}));
    t.push_back(block("goTo", looks, {{T(150)}, {X("goTo")}}));
    t.push_back(block("setRotateToObject", looks, {{T(151)}, {X("objects")}}));
    t.push_back(block("toFrontLayer", looks, {{T(152)}}));
    t.push_back(block("toBackLayer", looks, {{T(153)}}));

    // Looks.
    sectionFamily = BlockFamily::looks;
    t.push_back(block("setSize", looks, {{T(154), F(1.5), T(155)}}));
    t.push_back(block("editSize", looks, {{T(156), F(1.5), T(155)}}));
    t.push_back(block("setAlpha", looks, {{T(157)}, {F(2), T(155)}}));
    t.push_back(block("editAlpha", looks, {{T(158)}, {F(2), T(155)}}));
    t.push_back(block("setBrightness", looks, {{T(159), F(1.5)}}));
    t.push_back(block("editBrightness", looks, {{T(160), F(1.5)}}));
    t.push_back(block("setColor", looks, {{T(161), F(1.5)}}));
    t.push_back(block("editColor", looks, {{T(162), F(1.5)}}));
    t.push_back(block("hide", looks, {{T(163)}}));
    t.push_back(block("show", looks, {{T(164)}}));
    t.push_back(block("nextImage", looks, {{T(165)}}));
    t.push_back(block("previousImage", looks, {{T(166)}}));
    // Carries the same caption, 169, as setImageToName below. The two differ in name and
    // parameter, a cell here and a choice there, so a caption cannot serve to identify a block.
    t.push_back(block("setImageToId", looks, {{T(169)}, {T(449), F(2)}}));
    t.push_back(block("setImageBackgroundToId", looks, {{T(168), F(1.5)}}));
    t.push_back(block("setImageToName", looks, {{T(169)}, {X("images")}}));
    t.push_back(block("setImageBackgroundToName", looks, {{T(170)}, {X("backgrounds")}}));
    t.push_back(block("getLinkImage", looks, {{T(171)}, {T(443), F(4)}}));
    t.push_back(block("thinkTime", looks, {{T(172), F(4)}, {T(174), F(1.5), T(118)}}));
    t.push_back(block("sayTime", looks, {{T(173), F(4)}, {T(174), F(1.5), T(118)}}));

    // Sound.
    sectionFamily = BlockFamily::sound;
    t.push_back(block("playSound", sound, {{T(175)}, {X("sounds")}}));
    t.push_back(block("stopSound", sound, {{T(176)}, {X("sounds")}}));
    t.push_back(block("stopAllSounds", sound, {{T(177)}}));
    t.push_back(block("setVolumeSound", sound, {{T(180), F(1.5), T(155)}}));
    // Keeping the cell on a second row makes this picture 142 pixels high, while setVolumeSound
    // above, with everything in one row, needs 93.
    t.push_back(block("editVolumeSound", sound, {{T(181)}, {F(2), T(155)}}));
    t.push_back(block("vibration", sound, {{T(182), F(1.5), T(118)}}));

    // Physics.
    sectionFamily = BlockFamily::physics;
    t.push_back(block("addBody", physic, {{T(185)}, {X("typeBody")}}));
    t.push_back(block("setWeight", physic, {{T(186), F(2)}}));
    t.push_back(block("setElasticity", physic, {{T(187), F(1.5), T(155)}}));
    t.push_back(block("setFriction", physic, {{T(188), F(1.5), T(155)}}));
    t.push_back(block("setTextelCoarseness", physic, {{T(189)}, {T(469), F(2)}}));
    t.push_back(block("setGravityScale", physic, {{T(190)}, {F(2), T(155)}}));
    t.push_back(block("setTypeRotate", physic, {{T(191)}, {X("typeRotate")}}));
    t.push_back(block("setGravityAllObjects", physic, {{T(192)}, xy}));
    // The name is a lookup key and has to keep exactly this spelling; with another one here, a
    // search for this name would return nullptr.
    t.push_back(block("speedStepsToSecoond", physic, {{T(193)}, xy}));
    t.push_back(block("jump", physic, {{T(194)}, xy}));
    t.push_back(block("jumpX", physic, {{T(195), F(2)}}));
    t.push_back(block("jumpY", physic, {{T(196), F(2)}}));
    t.push_back(block("jumpYIf", physic, {{T(197)}, {T(448), F(2)}}));
    t.push_back(block("rotateLeftForever", physic, {{T(198)}, {F(2), T(440)}}));
    t.push_back(block("rotateRightForever", physic, {{T(199)}, {F(2), T(440)}}));
    t.push_back(block("showHitboxes", physic, {{T(200)}}));
    t.push_back(block("hideHitboxes", physic, {{T(201)}}));

    // Variables, lists and web requests.
    sectionFamily = BlockFamily::data;
    t.push_back(block("setVariable", data, {{T(202)}, {X("variables")}, {T(203), F(4)}}));
    t.push_back(block("editVariable", data, {{T(204)}, {X("variables")}, {T(205), F(4)}}));
    t.push_back(block("showVariable", data, {{T(206)}, {X("variables")}, xy}));
    t.push_back(block("setAnchorVariable", data, {{T(475)}, {X("variables")}, xy}));
    // Six parameters: the variable, the two cells of xy, two more cells and the alignment. The
    // seven rows span 422 units, which gives a picture 359 pixels high.
    t.push_back(block("showVariable2", data,
                      {{T(207)}, {X("variables")}, xy, {T(208), F(2)}, {T(209), F(3)}, {T(213)}, {X("alignText")}}));
    t.push_back(block("hideVariable", data, {{T(214)}, {X("variables")}}));
    t.push_back(block("saveVariable", data, {{T(215)}, {X("variables")}}));
    t.push_back(block("readVariable", data, {{T(216)}, {X("variables")}}));
    t.push_back(block("getRequest", data, {{T(217)}, {T(443), F(4)}, {T(218)}, {X("variables")}}));
    t.push_back(block("addElementArray", data, {{T(219), F(4)}, {T(220)}, {X("arrays")}}));
    t.push_back(block("deleteElementArray", data, {{T(221)}, {X("arrays")}, {T(224), F(2)}}));
    t.push_back(block("deleteAllElementsArray", data, {{T(225)}, {X("arrays")}}));
    t.push_back(block("saveArray", data, {{T(226)}, {X("arrays")}}));
    t.push_back(block("readArray", data, {{T(227)}, {X("arrays")}}));
    // The order of parameters differs between similar blocks: here it is cell, list, cell, while
    // replaceElementArray below has list, cell, cell. Code that reads parameters by position
    // cannot treat the two alike.
    t.push_back(block("pasteElementArray", data, {{T(228), F(4)}, {T(220)}, {X("arrays")}, {T(229), F(2)}}));
    t.push_back(block("replaceElementArray", data, {{T(230)}, {X("arrays")}, {T(224), F(2)}, {T(448), F(4)}}));
    t.push_back(block("columnStorageToArray", data, {{T(231), F(2)}, {T(232), F(4)}, {T(220)}, {X("arrays")}}));

    // Camera.
    sectionFamily = BlockFamily::camera;
    t.push_back(block("focusCameraToObject", device, {{T(233)}, {T(441), F(2)}, {T(442), F(2)}}));
    t.push_back(block("removeFocusCameraToObject", device, {{T(234)}}));
    t.push_back(block("removeObjectCamera", device, {{T(235)}}));
    t.push_back(block("insertObjectCamera", device, {{T(236)}}));
    t.push_back(block("removeVariableCamera", device, {{T(237)}, {X("variables")}}));
    t.push_back(block("insertVariableCamera", device, {{T(238)}, {X("variables")}}));

    // Pen.
    sectionFamily = BlockFamily::pen;
    t.push_back(block("stamp", pen, {{T(239)}}));
    t.push_back(block("clearPen", pen, {{T(240)}}));
    t.push_back(block("lowerPen", pen, {{T(241)}}));
    t.push_back(block("raisePen", pen, {{T(242)}}));
    // Same layout as setBackgroundColor further down, so both are 245 pixels high, but the colours
    // differ and each needs its own picture file.
    t.push_back(block("setColorPen", pen, {{T(243)}, {T(245), F(2)}, {T(246), F(2)}, {T(247), F(2)}}));
    t.push_back(block("setSizePen", pen, {{T(244)}, {T(470), F(2)}}));

    // Particles.
    sectionFamily = BlockFamily::particles;
    // Twenty emitter words make 56 rows and 28 parameters. The rows span 3914 units, so the
    // picture comes out 2857 pixels high.
    t.push_back(block("createRadialParticle", particles,
                      particleRows(390, {397, 398, 399, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411,
                                         412, 413, 414, 415, 416})));
    // Replaces the six words 401 to 406 of the radial block with the ten words 417 to 426, which
    // adds eight rows and four parameters. From the fifth emitter cell on, the same position means
    // something else in the two blocks.
    t.push_back(block("createLinearParticle", particles,
                      particleRows(391, {397, 398, 399, 400, 417, 418, 419, 420, 421, 422, 423, 424, 425, 426, 407,
                                         408, 409, 410, 411, 412, 413, 414, 415, 416})));
    t.push_back(block("setPositionParticle", particles, {{T(434)}, {T(392), F(3)}, xy}));
    t.push_back(block("editPositionXParticle", particles, {{T(435)}, {T(392), F(3)}, {T(205), F(2)}}));
    t.push_back(block("editPositionYParticle", particles, {{T(436)}, {T(392), F(3)}, {T(205), F(2)}}));
    t.push_back(block("deleteParticle", particles, {{T(437)}, {T(392), F(3)}}));
    t.push_back(block("deleteAllParticles", particles, {{T(438)}}));

    // Screen.
    sectionFamily = BlockFamily::camera;
    t.push_back(block("setBackgroundColor", device, {{T(248)}, {T(245), F(2)}, {T(246), F(2)}, {T(247), F(2)}}));
    t.push_back(block("setBackgroundColorHex", device, {{T(387)}, {T(209), F(3)}}));
    t.push_back(block("setHorizontalOrientation", device, {{T(388)}}));
    t.push_back(block("setVerticalOrientation", device, {{T(389)}}));
    return t;
}

const std::unordered_map<std::string_view, std::size_t>& templateIndex() {
    // Built on the first lookup, which also builds the list through allBlocks. The keys and
    // positions stay valid because that list is constant and lives until the program ends. On a
    // repeated name emplace keeps the first entry, so a later template with that name could not be
    // found.
    static const std::unordered_map<std::string_view, std::size_t> index = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        const auto& all = allBlocks();
        for (std::size_t i = 0; i < all.size(); ++i) m.emplace(all[i].name, i);
        return m;
    }();
    return index;
}

}  // namespace

// Returns the cells and choices in reading order, row by row. The pointers lead into this
// template's own rows, so they last only as long as the template itself: use one from allBlocks or
// findTemplate, not a temporary copy.
std::vector<const LayoutItem*> BlockTemplate::parameterItems() const {
    std::vector<const LayoutItem*> out;
    for (const auto& row : rows)
        for (const auto& item : row)
            if (item.type != LayoutType::Text) out.push_back(&item);
    return out;
}

const std::vector<BlockTemplate>& allBlocks() {
    static const std::vector<BlockTemplate> all = buildTemplates();
    return all;
}

// Returns nullptr for an unknown name. A pointer it does return stays valid until the program
// ends, since the list is never changed after it is built.
const BlockTemplate* findTemplate(std::string_view name) {
    const auto& index = templateIndex();
    auto it = index.find(name);
    return it == index.end() ? nullptr : &allBlocks()[it->second];
}

// Each kind given to X in buildTemplates has to appear here in the same spelling, or
// isLayoutChoiceKind rejects it. Case counts: GL passes and gl does not.
const std::vector<std::string_view>& layoutChoiceKinds() {
    static const std::vector<std::string_view> kinds = {
        "function", "objects",  "backgrounds", "variables",      "arrays", "scenes",      "scripts",
        "goTo",     "typeRotate", "sounds",    "images",         "effectParticle", "onOrOff", "alignText",
        "isDeleteFile", "typeBody", "GL"};
    return kinds;
}

bool isLayoutChoiceKind(std::string_view kind) {
    const auto& k = layoutChoiceKinds();
    return std::find(k.begin(), k.end(), kind) != k.end();
}

// A colour used for a new block belongs in this list too, because blockPictures takes its band
// pictures from here and not from the templates.
const std::vector<std::string_view>& bandColours() {
    static const std::vector<std::string_view> colours = {"orange", "brown", "blue",     "violet",
                                                          "green",  "darkgreen", "red", "gold"};
    return colours;
}

// Lists each picture file once, in the order the templates first use it, followed by one band
// picture per colour. Skipping repeats by path loses nothing, since blocks that share a path also
// share colour, shape and size.
std::vector<BlockPicture> blockPictures() {
    std::vector<BlockPicture> out;
    std::set<std::string> seen;
    for (const auto& t : allBlocks())
        if (seen.insert(t.picture).second)
            out.push_back({t.picture, t.pictureWidth, t.pictureHeight, t.colour, t.event, false});
    for (auto colour : bandColours()) {
        std::string path = "blocks/block_" + std::string(colour) + "_2.png";
        // The band has a fixed size of 109 by 142 pixels, the height also worked out for a caption
        // above a row of cells, and its last field is true to tell it from the template pictures.
        if (seen.insert(path).second) out.push_back({path, 109, 142, colour, false, true});
    }
    return out;
}

}  // namespace lurvando
