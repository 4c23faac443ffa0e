#include "lurvando/game/blocks.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace lurvando::game {
namespace {

// The one table of block translations. A family adds its blocks here.
const std::map<std::string, BlockEntry, std::less<>>& table() {
    static const std::map<std::string, BlockEntry, std::less<>> t = {
        // Motion (blocks_motion.cpp).
        {"setPosition", {&blocks::setPosition, {}, false}},
        {"transitionPosition", {&blocks::transitionPosition, {}, false}},
        // Looks (blocks_looks.cpp).
        {"nextImage", {&blocks::nextImage, {}, false}},
        // Control (blocks_control.cpp; `timer` is taken by blocks_flow.cpp's timerLoop).
        // Motion and layers (blocks_movement.cpp).
        {"setPositionX", {&blocks::setPositionX, {}, false}},
        {"setPositionY", {&blocks::setPositionY, {}, false}},
        {"editPositionX", {&blocks::editPositionX, {}, false}},
        {"editPositionY", {&blocks::editPositionY, {}, false}},
        {"goSteps", {&blocks::goSteps, {}, false}},
        {"setRotate", {&blocks::setRotate, {}, false}},
        {"editRotateLeft", {&blocks::editRotateLeft, {}, false}},
        {"editRotateRight", {&blocks::editRotateRight, {}, false}},
        {"goTo", {&blocks::goTo, {}, false}},
        {"setRotateToObject", {&blocks::setRotateToObject, {}, false}},
        {"toFrontLayer", {&blocks::toFrontLayer, {}, false}},
        {"toBackLayer", {&blocks::toBackLayer, {}, false}},
        // Looks and images (blocks_appearance.cpp).
        {"setSize", {&blocks::setSize, {}, false}},
        {"editSize", {&blocks::editSize, {}, false}},
        {"setAlpha", {&blocks::setAlpha, {}, false}},
        {"editAlpha", {&blocks::editAlpha, {}, false}},
        {"setBrightness", {&blocks::setBrightness, {}, false}},
        {"editBrightness", {&blocks::editBrightness, {}, false}},
        {"setColor", {&blocks::setColor, {}, false}},
        {"editColor", {&blocks::editColor, {}, false}},
        {"hide", {&blocks::hide, {}, false}},
        {"show", {&blocks::show, {}, false}},
        {"setImageToId", {&blocks::setImageToId, {}, false}},
        {"setImageToName", {&blocks::setImageToName, {}, false}},
        {"previousImage", {&blocks::previousImage, {}, false}},
        {"setImageBackgroundToId", {&blocks::setImageBackgroundToId, {}, false}},
        {"setImageBackgroundToName", {&blocks::setImageBackgroundToName, {}, false}},
        {"getLinkImage", {&blocks::getLinkImage, {}, false}},
        {"thinkTime", {&blocks::thinkTime, {}, false}},
        {"sayTime", {&blocks::sayTime, {}, false}},
        // Control flow (blocks_flow.cpp).
        {"if", {&blocks::ifBlock, "endIf", false}},
        {"ifElse (2)", {&blocks::ifBlock, "endIf", false}},
        {"repeat", {&blocks::repeatCount, "endRepeat", false}},
        {"repeatIsTrue", {&blocks::repeatIsTrue, "endRepeat", false}},
        {"for", {&blocks::forLoop, "endFor", false}},
        {"foreach", {&blocks::foreachLoop, "endForeach", false}},
        {"timer", {&blocks::timerLoop, "endTimer", false}},
        {"cycleForever", {&blocks::cycleForever, "endCycleForever", false}},
        {"waitIfTrue", {&blocks::waitIfTrue, "endWait", false}},
        {"commentary", {&blocks::commentary, {}, true}},
        {"lua", {&blocks::lua, {}, false}},
        {"openLink", {&blocks::openLink, {}, false}},
        {"showToast", {&blocks::showToast, {}, false}},
        {"cancelAllTimers", {&blocks::cancelAllTimers, {}, false}},
        {"runScene", {&blocks::runScene, {}, false}},
        {"exitGame", {&blocks::exitGame, {}, false}},
        // Variables, lists and web requests (blocks_data.cpp).
        {"setVariable", {&blocks::setVariable, {}, true}},
        {"editVariable", {&blocks::editVariable, {}, false}},
        {"showVariable", {&blocks::showVariable, {}, true}},
        {"showVariable2", {&blocks::showVariable2, {}, false}},
        {"hideVariable", {&blocks::hideVariable, {}, false}},
        {"setAnchorVariable", {&blocks::setAnchorVariable, {}, false}},
        {"saveVariable", {&blocks::saveVariable, {}, false}},
        {"readVariable", {&blocks::readVariable, {}, false}},
        {"addElementArray", {&blocks::addElementArray, {}, false}},
        {"deleteElementArray", {&blocks::deleteElementArray, {}, false}},
        {"deleteAllElementsArray", {&blocks::deleteAllElementsArray, {}, false}},
        {"pasteElementArray", {&blocks::pasteElementArray, {}, false}},
        {"replaceElementArray", {&blocks::replaceElementArray, {}, false}},
        {"saveArray", {&blocks::saveArray, {}, false}},
        {"readArray", {&blocks::readArray, {}, false}},
        {"columnStorageToArray", {&blocks::columnStorageToArray, {}, false}},
        {"getRequest", {&blocks::getRequest, {}, false}},
    };
    return t;
}

}  // namespace

const BlockEntry* findBlock(std::string_view name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}

bool isCloserName(std::string_view name) {
    return name == "endIf" || name == "endRepeat" || name == "endTimer" || name == "endCycleForever" ||
           name == "endFor" || name == "endForeach" || name == "endWait";
}

BuildError blockError(const BlockRecord& record, const BuildContext& ctx, const std::string& what) {
    return BuildError(what + " in block \"" + record.name + "\" of object " + ctx.object.object.text() + " \"" +
                      ctx.objectName + "\"");
}

std::string formulaParam(const BlockRecord& record, std::size_t index, const BuildContext& ctx) {
    if (index >= record.params.size()) throw blockError(record, ctx, "missing parameter " + std::to_string(index + 1));
    const auto* f = std::get_if<Formula>(&record.params[index]);
    if (!f) throw blockError(record, ctx, "parameter " + std::to_string(index + 1) + " is not a formula");
    try {
        return translateFormula(*f, ctx.target);
    } catch (const BuildError& e) {
        throw blockError(record, ctx, e.what());
    }
}

const ChoiceParam* choiceParam(const BlockRecord& record, std::size_t index) {
    if (index >= record.params.size()) return nullptr;
    return std::get_if<ChoiceParam>(&record.params[index]);
}

std::string luaNumber(double value) {
    if (!std::isfinite(value)) throw BuildError("a number that is not finite");
    char buf[40];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(value));
    else
        std::snprintf(buf, sizeof buf, "%.17g", std::fabs(value));
    // A negative number is bracketed so that it never meets a minus before it ("- -1" would
    // start a comment).
    return value < 0 ? "(-" + std::string(buf) + ")" : std::string(buf);
}

}  // namespace lurvando::game
