#include "lurvando/frame/storage/blockNames.h"

#include <unordered_map>

namespace lurvando {
namespace {

using F = BlockFamily;

const CatalogueBlock kCatalogue[] = {
    // Event heads.
    {"start", F::events}, {"touchObject", F::events}, {"movedObject", F::events}, {"onTouchObject", F::events},
    {"touchScreen", F::events}, {"movedScreen", F::events}, {"onTouchScreen", F::events},
    {"touchBack", F::events}, {"function", F::events}, {"collision", F::events}, {"endedCollision", F::events},
    {"changeBackground", F::events}, {"startClone", F::events}, {"whenTheTruth", F::events},
    // Motion and layers.
    {"setPosition", F::motion}, {"setPositionX", F::motion}, {"setPositionY", F::motion},
    {"editPositionX", F::motion}, {"editPositionY", F::motion}, {"transitionPosition", F::motion},
    {"goSteps", F::motion}, {"setRotate", F::motion}, {"editRotateLeft", F::motion},
    {"editRotateRight", F::motion}, {"goTo", F::motion}, {"setRotateToObject", F::motion},
    {"toFrontLayer", F::motion}, {"toBackLayer", F::motion},
    // Looks and images.
    {"setSize", F::looks}, {"editSize", F::looks}, {"setAlpha", F::looks}, {"editAlpha", F::looks},
    {"setBrightness", F::looks}, {"editBrightness", F::looks}, {"setColor", F::looks}, {"editColor", F::looks},
    {"hide", F::looks}, {"show", F::looks}, {"setImageToId", F::looks}, {"setImageToName", F::looks},
    {"nextImage", F::looks}, {"previousImage", F::looks}, {"setImageBackgroundToId", F::looks},
    {"setImageBackgroundToName", F::looks}, {"getLinkImage", F::looks}, {"thinkTime", F::looks},
    {"sayTime", F::looks},
    // Sound and vibration.
    {"playSound", F::sound}, {"stopSound", F::sound}, {"stopAllSounds", F::sound}, {"setVolumeSound", F::sound},
    {"editVolumeSound", F::sound}, {"vibration", F::sound},
    // Physics.
    {"addBody", F::physics}, {"setWeight", F::physics}, {"setElasticity", F::physics},
    {"setFriction", F::physics}, {"setTextelCoarseness", F::physics}, {"setTypeRotate", F::physics},
    {"setGravityAllObjects", F::physics}, {"speedStepsToSecoond", F::physics}, {"jump", F::physics},
    {"jumpX", F::physics}, {"jumpY", F::physics}, {"jumpYIf", F::physics}, {"rotateLeftForever", F::physics},
    {"rotateRightForever", F::physics}, {"setGravityScale", F::physics}, {"showHitboxes", F::physics},
    {"hideHitboxes", F::physics},
    // Pen.
    {"stamp", F::pen}, {"clearPen", F::pen}, {"lowerPen", F::pen}, {"raisePen", F::pen}, {"setColorPen", F::pen},
    {"setSizePen", F::pen},
    // Particles.
    {"createRadialParticle", F::particles}, {"createLinearParticle", F::particles},
    {"setPositionParticle", F::particles}, {"editPositionXParticle", F::particles},
    {"editPositionYParticle", F::particles}, {"deleteParticle", F::particles},
    {"deleteAllParticles", F::particles},
    // Control flow: openers, `else`, closers and the plain blocks.
    {"if", F::control}, {"ifElse (2)", F::control}, {"else", F::control}, {"endIf", F::control},
    {"repeat", F::control}, {"repeatIsTrue", F::control}, {"endRepeat", F::control}, {"for", F::control},
    {"endFor", F::control}, {"foreach", F::control}, {"endForeach", F::control}, {"timer", F::control},
    {"endTimer", F::control}, {"cycleForever", F::control}, {"endCycleForever", F::control},
    {"waitIfTrue", F::control}, {"endWait", F::control}, {"commentary", F::control}, {"lua", F::control},
    {"openLink", F::control}, {"showToast", F::control}, {"cancelAllTimers", F::control},
    {"runScene", F::control}, {"exitGame", F::control},
    // Clones and broadcasts.
    {"clone", F::clones}, {"deleteClone", F::clones}, {"addNameClone", F::clones},
    {"broadcastFunction", F::clones}, {"broadcastFunctionAndWait", F::clones},
    {"broadcastFun>allObjects", F::clones}, {"broadcastFun>allClones", F::clones},
    {"broadcastFun>objectAndClones", F::clones}, {"broadcastFun>object", F::clones},
    {"broadcastFun>clones", F::clones}, {"broadcastFun>nameClone", F::clones}, {"blockTouch", F::clones},
    {"blockTouchScreen", F::clones},
    // Variables, lists and web requests.
    {"setVariable", F::data}, {"editVariable", F::data}, {"showVariable", F::data}, {"showVariable2", F::data},
    {"hideVariable", F::data}, {"setAnchorVariable", F::data}, {"saveVariable", F::data},
    {"readVariable", F::data}, {"addElementArray", F::data}, {"deleteElementArray", F::data},
    {"deleteAllElementsArray", F::data}, {"pasteElementArray", F::data}, {"replaceElementArray", F::data},
    {"saveArray", F::data}, {"readArray", F::data}, {"columnStorageToArray", F::data}, {"getRequest", F::data},
    // Camera and screen.
    {"focusCameraToObject", F::camera}, {"removeFocusCameraToObject", F::camera},
    {"removeObjectCamera", F::camera}, {"insertObjectCamera", F::camera}, {"removeVariableCamera", F::camera},
    {"insertVariableCamera", F::camera}, {"setBackgroundColor", F::camera}, {"setBackgroundColorHex", F::camera},
    {"setHorizontalOrientation", F::camera}, {"setVerticalOrientation", F::camera},
};

const std::unordered_map<std::string_view, BlockFamily>& familyOf() {
    static const std::unordered_map<std::string_view, BlockFamily> map = [] {
        std::unordered_map<std::string_view, BlockFamily> m;
        for (const CatalogueBlock& b : kCatalogue) m.emplace(b.name, b.family);
        return m;
    }();
    return map;
}

}  // namespace

const std::vector<CatalogueBlock>& blockCatalogue() {
    static const std::vector<CatalogueBlock> all(std::begin(kCatalogue), std::end(kCatalogue));
    return all;
}

bool isBlockName(std::string_view name) { return familyOf().count(name) != 0; }

bool isEventHeadName(std::string_view name) {
    auto it = familyOf().find(name);
    return it != familyOf().end() && it->second == BlockFamily::events;
}

}  // namespace lurvando
