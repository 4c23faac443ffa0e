#pragma once
// The script editor's screens: the editor of one object (scene_scripts) with its tabs, and the
// block categories and palette shown over it. They need the engine made current.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/scripts/createBlock.h"
#include "lurvando/scripts/mediaTabs.h"

namespace lurvando {

// Opens the editor of the object in objectFolder ("project_1/scene_1/object_4"), titled with its
// name; Back hands `back` to the objects handler (frame/handlers.h), and stays while none is set.
// Sets IDOBJECT. IDPROJECT and IDSCENE must be set.
void scene_scripts(const std::string& objectName, const std::string& objectFolder, const ObjectsArgs& back);

using BlockPick = std::function<void(const BlockRecord&)>;
// The block categories over the hidden editor; onPick receives the palette's chosen block.
void scene_categoriesScripts(BlockPick onPick);
// The palette of one category (its key and its title's words index).
void scene_categoryScripts(const std::string& categoryKey, int titleIndex, BlockPick onPick);

namespace scripts {

// What the editor is doing: Back (the column answers touches and Back leaves), StartMenu (the top
// menu is open), Delete and Off (a selection marks blocks to delete or to switch), Block (a tab's
// menu or a dialog stands over the editor).
enum class EditorMode { Back, StartMenu, Delete, Off, Block };
// The mode's text ("back", "startmenu", "delete", "off", "block"): the top menu's action names.
std::string_view name(EditorMode mode);

// The press on a block of the column:
//   Idle     none the column acts on (no press, a press on a block that cannot be lifted, or one
//            the scroll view took over);
//   Pending  a block that can be lifted is held, waiting for the long press;
//   Lifted   the block is lifted over a shade and follows its finger until the release drops it.
enum class Press { Idle, Pending, Lifted };

// A finger may wander this far (content units, up or down) and still be a press; past it the
// press is a move: the column scrolls, or the lifted block follows.
constexpr double kPressSlop = 20;
// How long a block is held before it lifts (ms).
constexpr double kLongPressMs = 200;
// How long a neighbour glides to its new place while a lifted block passes it (ms).
constexpr double kGlideMs = 200;
// Neighbouring blocks of the column overlap by W / kOverlapDivisor.
constexpr double kOverlapDivisor = 60;
// The room under the column's last block, W / kTailRoomDivisor, where a block can be dropped last.
constexpr double kTailRoomDivisor = 1.5;
// A lifted block scrolls the column once it stands more than Vh / kScrollBandDivisor (Vh: the
// view's height) from the view's middle, each frame by 1 / kAutoScrollDivisor of the excess.
constexpr double kScrollBandDivisor = 4;
constexpr double kAutoScrollDivisor = 5;

// The editor's state, shared by its tabs and overlays; lives as long as the screen. It stands in
// the screen shell: `outer` is the screen group, `content` the shown tab's group inside the scroll
// view (SCENES.scripts lists them in that order), the scroll view starts under the tab bar.
struct Editor : ScreenShell {
    explicit Editor(engine::Engine& e) : ScreenShell(e, "scripts") {}
    std::string objectName, objectFolder;
    std::optional<ObjectRef> object;
    ObjectsArgs back;

    std::vector<BlockRecord> scriptList;
    std::vector<BlockView> blockViews;
    bool scriptsReadable = true;  // false: scripts.txt could not be read; nothing is written to it
    std::string readOnlyNotice;   // why the column is read-only, shown on it and at a refused pick
    EditorMode editorMode = EditorMode::Back;
    bool isBusy = false;
    int currentTab = 0;

    engine::Display tabBar, indicator;
    std::vector<engine::Display> tabCaptions;
    double indicatorGoalX = 0;
    engine::Display plus, play;

    // The column's resting centre of each view (yGoalPos) and the column's bottom.
    std::vector<double> yGoalPos;
    double columnBottom = 0;
    // The views [shownBegin, shownEnd) are visible: those within a screen's height of the view.
    // The others are hidden, so a long column costs neither drawing nor hit testing.
    std::size_t shownBegin = 0, shownEnd = 0;

    // The block touch handler's state (onBlockTouch): a pressed block waits for its long press,
    // then is lifted and dragged over a shade, with a timer that scrolls the column at its edges.
    struct Drag {
        Press press = Press::Idle;
        std::uint64_t dragTimer = 0;  // the long-press timer while Pending, the auto-scroll while Lifted
        double lastTouchY = 0;
        std::int64_t touchId = -1;  // the press's touch; -1 after a synthetic press
        // The press is the editor's own (an added or copied block, which already carries its
        // companions): the block lifts on the next frame and folds no body.
        bool autoMove = false;
        engine::Handle pressed;     // the view pressed or lifted
        engine::Display shade;
        double shadeHeight = 0;
    } drag;
    // Function uses that a waiting copy adds to functions.txt when it is dropped.
    std::vector<Id> pendingFunctionUses;
    // The block menu while it is shown.
    engine::Display blockMenuShade, blockMenuPanel;

    // True while a block is lifted.
    bool isDragging() const { return drag.press == Press::Lifted; }

    // The images or sounds tab while one is shown, and the sounds preview, kept across its builds.
    std::shared_ptr<MediaTab> mediaTab;
    std::shared_ptr<PreviewState> preview = std::make_shared<PreviewState>();
};

// Shows the views near the scroll view's window and hides the rest (see Editor::shownBegin).
void updateShownBlocks(Editor& ed);

// The editor on screen, or null.
Editor* currentEditor();
std::weak_ptr<Editor> currentEditorWeak();

// Builds the scripts tab from scriptList.
void buildScriptsTab(Editor& ed);
// Makes the shown tab's content group anew, empty, at the top of the scroll view.
void newContent(Editor& ed);
// The tab index of a release at content x on the tab bar: the nearest third, 0..2.
int tabAt(double x);
// Shows the hidden editor again (its screen group back in place, SCENE "scripts", the wheel on its
// view); the categories and the palette call it when they return.
void showEditorAgain();
// Adds a picked palette block (with its companions, and a `start` head in front of a first block
// that is no head): as the column's second block or its only head at once (scripts.txt written),
// otherwise near the view's middle, lifted and waiting for the user to drop it.
void addBlock(Editor& ed, const BlockRecord& picked);

// The touch handler of every block view in the column (press, long press, drag, drop, tap).
// `autoMove` marks a synthetic press, which lifts the block at once.
void onBlockTouch(Editor& ed, const engine::TouchEvent& ev, bool autoMove = false);
// Attaches onBlockTouch to a view of the editor.
void attachBlockTouch(Editor& ed, BlockView& view);
// The block menu of the block at index i: its actions, as the menu's entries run them.
void openBlockMenu(Editor& ed, std::size_t i);
void copyBlock(Editor& ed, std::size_t i);
void deleteBlock(Editor& ed, std::size_t i);
void switchBlock(Editor& ed, std::size_t i);
// The top menu and the selection modes "delete" and "off".
void openTopMenu(Editor& ed);
void startSelection(Editor& ed);
void toggleMark(Editor& ed, std::size_t i);
void finishSelection(Editor& ed);
void cancelSelection(Editor& ed);
// Lays the column out from index k by the column rule (each block under the one above, W/60 of
// overlap), renumbering and re-tagging the views; stops their glides.
void layoutFrom(Editor& ed, std::size_t k);
// The content height: the column's bottom + W/60 (0 for an empty column).
double columnHeight(const Editor& ed);
// True for a block the user can lift, open a menu on, or mark: a plain block, a head or an opener.
bool isDraggableRecord(const BlockRecord& record);

}  // namespace scripts
}  // namespace lurvando
