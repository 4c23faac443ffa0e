#pragma once
// The global state that the screens share, and the layout constants.
//
// Everything lives in one struct, `lurvando::g`, under the names the screens use, so that a test
// can put it back to its state after loading with resetGlobals(). Display groups and scroll views
// are held as opaque engine handle values (std::uint64_t), never as pointers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/storePaths.h"

namespace lurvando {

// The content area as the platform reports it, in content units.
struct ScreenMetrics {
    double contentWidth = 720;    // the configured width
    double contentHeight = 1280;  // the configured height (follows the window's aspect ratio)
    double visibleWidth = 720;    // the actual content width; letterboxing makes it >= contentWidth
    double visibleHeight = 1280;
    double originX = 0;           // the screen origin (top left of the visible area)
    double originY = 0;
};

// A one-slot holder for a callback, filled once the screen's actions exist. The back cell's
// callback gets "systemBack" from the device key and nothing from the on-screen button.
struct CallbackCell {
    std::function<void(std::optional<std::string>)> slot;
};
using CallbackCellPtr = std::shared_ptr<CallbackCell>;

// Font sizes and corner radius for a content width W.
struct LayoutConstants {
    double fontSize1 = 0;  // min(W / 20, 32.5)
    double fontSize2 = 0;  // min(W / 24, 25)
    double fontSize0 = 0;  // fontSize1 * 1.125
    double roundedRect = 0;  // fontSize1 / 8
};
LayoutConstants layoutFor(double W);

struct Globals {
    // Folder paths under the documents folder, nothing until a screen sets them.
    std::optional<std::string> IDPROJECT;  // "project_<n>"
    std::optional<std::string> NMPROJECT;  // the open project's display name
    std::optional<std::string> IDSCENE;    // IDPROJECT + "/scene_<id>"
    std::optional<std::string> IDOBJECT;   // IDSCENE + "/object_<id>"

    std::optional<std::string> SCENE;  // name of the screen that registered last
    std::map<std::string, std::vector<std::uint64_t>> SCENES;  // screen name -> its display groups
    // screen name -> the group its dialogs go into, for a screen whose shell set one (dialogHost)
    std::map<std::string, std::uint64_t> dialogHosts;
    std::optional<std::uint64_t> select_Scroll;  // the wheel's scroll view; nothing is the empty text

    CallbackCellPtr funBack;         // back cell of the screen on top, or none
    CallbackCellPtr oldBackScripts;  // the script editor's back cell while its overlays show

    bool isWin = true;   // the desktop build: every platform but the phone
    bool isSim = false;  // no desktop simulator here

    double W = 720;  // the content width as the system reads it: the visible width
    double H = 1280; // the content height
    double CENTER_X = 360;
    double CENTER_Y = 640;
    double fontSize0 = 36.5625;
    double fontSize1 = 32.5;
    double fontSize2 = 25;
    double roundedRect = 4.0625;
};

extern Globals g;

// Puts g back to its state right after loading, for the given screen: the folder paths, SCENE and
// select_Scroll to nothing, SCENES and dialogHosts empty, no back cells; W the visible width, CENTER_X the content
// centre (not moved by the wider visible width), CENTER_Y the origin's y plus half the content
// height; the fonts and the corner radius from W.
void resetGlobals(const ScreenMetrics& metrics);
// The same for a content area of width x height that is all visible, origin at 0, 0.
void resetGlobals(double contentWidth = 720, double contentHeight = 1280);

// The open project, scene and object as typed references, read from IDPROJECT, IDSCENE and
// IDOBJECT: nothing while the text is unset or is not exactly a folder of that level
// ("project_<n>", "project_<n>/scene_<s>", "project_<n>/scene_<s>/object_<o>"). Each text is
// parsed once and the reference kept until the text changes (resetGlobals drops them). Cost: a
// compare of the text; a parse after a change.
std::optional<Id> openProject();
std::optional<SceneRef> openScene();
std::optional<ObjectRef> openObject();

// The device's language as the `language` formula token gives it, in games and in the formula
// check alike: the code, a hyphen and the code in upper case ("ru" gives "ru-RU"). Only letters are
// kept (at most 8), and a code without any gives "en"; set at start-up from the system information,
// "en-EN" until then.
void setDeviceLanguage(std::string_view code);
const std::string& deviceLanguageTag();

}  // namespace lurvando
