#include "lurvando/frame/storage/blockNames.h"

#include <algorithm>
#include <unordered_set>

namespace lurvando {
namespace {

constexpr std::string_view kHeads[] = {
    "start",         "touchObject", "movedObject",    "onTouchObject",    "touchScreen",
    "movedScreen",   "onTouchScreen", "touchBack",    "function",         "collision",
    "endedCollision", "changeBackground", "startClone", "whenTheTruth",
};

constexpr std::string_view kBlocks[] = {
    // Motion and layers.
    "setPosition", "setPositionX", "setPositionY", "editPositionX", "editPositionY", "transitionPosition",
    "goSteps", "setRotate", "editRotateLeft", "editRotateRight", "goTo", "setRotateToObject", "toFrontLayer",
    "toBackLayer",
    // Looks and images.
    "setSize", "editSize", "setAlpha", "editAlpha", "setBrightness", "editBrightness", "setColor", "editColor",
    "hide", "show", "setImageToId", "setImageToName", "nextImage", "previousImage", "setImageBackgroundToId",
    "setImageBackgroundToName", "getLinkImage", "thinkTime", "sayTime",
    // Sound and vibration.
    "playSound", "stopSound", "stopAllSounds", "setVolumeSound", "editVolumeSound", "vibration",
    // Physics.
    "addBody", "setWeight", "setElasticity", "setFriction", "setTextelCoarseness", "setTypeRotate",
    "setGravityAllObjects", "speedStepsToSecoond", "jump", "jumpX", "jumpY", "jumpYIf", "rotateLeftForever",
    "rotateRightForever", "setGravityScale", "showHitboxes", "hideHitboxes",
    // Pen and particles.
    "stamp", "clearPen", "lowerPen", "raisePen", "setColorPen", "setSizePen", "createRadialParticle",
    "createLinearParticle", "setPositionParticle", "editPositionXParticle", "editPositionYParticle",
    "deleteParticle", "deleteAllParticles",
    // Control flow: openers, `else`, closers and the plain blocks.
    "if", "ifElse (2)", "else", "endIf", "repeat", "repeatIsTrue", "endRepeat", "for", "endFor", "foreach", "endForeach",
    "timer", "endTimer", "cycleForever", "endCycleForever", "waitIfTrue", "endWait", "commentary", "lua",
    "openLink", "showToast", "cancelAllTimers", "runScene", "exitGame",
    // Clones and broadcasts.
    "clone", "deleteClone", "addNameClone", "broadcastFunction", "broadcastFunctionAndWait",
    "broadcastFun>allObjects", "broadcastFun>allClones", "broadcastFun>objectAndClones", "broadcastFun>object",
    "broadcastFun>clones", "broadcastFun>nameClone", "blockTouch", "blockTouchScreen",
    // Variables, lists and web requests.
    "setVariable", "editVariable", "showVariable", "showVariable2", "hideVariable", "setAnchorVariable",
    "saveVariable", "readVariable", "addElementArray", "deleteElementArray", "deleteAllElementsArray",
    "pasteElementArray", "replaceElementArray", "saveArray", "readArray", "columnStorageToArray", "getRequest",
    // Camera and screen.
    "focusCameraToObject", "removeFocusCameraToObject", "removeObjectCamera", "insertObjectCamera",
    "removeVariableCamera", "insertVariableCamera", "setBackgroundColor", "setBackgroundColorHex",
    "setHorizontalOrientation", "setVerticalOrientation",
};

const std::unordered_set<std::string_view>& nameSet() {
    static const std::unordered_set<std::string_view> set = [] {
        std::unordered_set<std::string_view> s(std::begin(kHeads), std::end(kHeads));
        s.insert(std::begin(kBlocks), std::end(kBlocks));
        return s;
    }();
    return set;
}

}  // namespace

bool isBlockName(std::string_view name) { return nameSet().count(name) != 0; }

bool isEventHeadName(std::string_view name) {
    return std::find(std::begin(kHeads), std::end(kHeads), name) != std::end(kHeads);
}

const std::vector<std::string_view>& blockNames() {
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> v(std::begin(kHeads), std::end(kHeads));
        v.insert(v.end(), std::begin(kBlocks), std::end(kBlocks));
        return v;
    }();
    return all;
}

}  // namespace lurvando
