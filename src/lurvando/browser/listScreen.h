#pragma once
// The machinery the project, scenes and objects lists share, on the screen shell (groups, title
// bar, scroll view, registration, kept state and leaving): the mode text with `menuModes` and
// `modeActions`; rows with their touch rules (press colour, long press, drag, hand-over to the
// scroll view), made only near the view in a long list; popup menus with their catcher and fade;
// the copy and delete selection with checkboxes; the pieces of rename mode; and the floating
// circle buttons with Play.
//
// A screen makes one ListScreen when it is built, keeps its own state in it (keep), fills the
// hooks it needs and leaves through it; the display objects' listeners hold it only weakly.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/unreadableNotice.h"
#include "lurvando/frame/storage/result.h"

namespace lurvando::browser {

// One row of a list: the row record's fields on the display side, plus the element it shows. In a
// lazy list (ListScreen::makeLazy) the display fields, group to triangle, are null while the row
// is away from the view, and the fields after them still hold the row; every call below takes
// such a row.
struct Row {
    engine::Display group;      // myGroup: its y is the row's centre in list units
    engine::Display rect;       // the full-width rectangle that takes the row's touches
    engine::Display stroke;     // icon frame (strokeIcon)
    engine::Display container;  // icon clipping box (containerIcon)
    engine::Display name;       // the name text
    engine::Display menu;       // the row menu button
    engine::Display menu2;      // handle picture, or the checkbox in a selection
    engine::Display triangle;   // group headers: the fold arrow
    int idSlot = 0;
    double height = 0;
    double aimPosY = 0;       // resting centre, also the anchor of the row menu
    bool isCopySlot = false;  // marked in a selection
    bool header = false;      // a group header (objects list)
    bool open = true;         // a header's state
    bool background = false;  // the background row (objects list)
    bool hidden = false;      // a member of a closed group
    std::string elementName;  // the element's name (scenes, objects, headers, projects)
    int elementId = 0;        // scene or object id; projects: the project number
    double menu2RestX = 0;
    double nameWidth = 0;  // the name's line: a longer name ends with "…"
    std::uint64_t checkListener = 0;
    bool selectable = false;  // takes part in the selection in progress
    double renameY = 0;       // its centre while the objects list is in rename mode
    bool made() const { return bool(group); }
};
using RowPtr = std::shared_ptr<Row>;

// One mode's menu: the mode to return to on dismissal, the mode while open, the entries.
struct MenuRecord {
    std::string back, open;
    std::vector<std::pair<int, std::string>> entries;  // words index, action name
};

class ListScreen : public ScreenShell, public std::enable_shared_from_this<ListScreen> {
public:
    ListScreen(engine::Engine& e, std::string screenName);

    std::string mode = "back";
    std::string title;
    std::map<std::string, std::shared_ptr<MenuRecord>> menuModes;
    std::map<std::string, std::function<void()>> modeActions;
    std::vector<RowPtr> rows;
    double W = 720, h = 192;  // content width and row height W / 3.75

    // --- hooks the screen fills --------------------------------------------------------------
    std::function<bool(const RowPtr&)> canLongPress;       // draggable rows (in "back")
    std::function<void(const RowPtr&, bool quick)> onRowEnd;  // quick: long press pending, no drag
    std::function<void(const RowPtr&, double listY)> onDragMove;
    std::function<void(const RowPtr&)> onDrop;
    std::function<void(const RowPtr&)> onRename;           // rename mode: a release on a row
    std::function<void(const RowPtr&, const std::string& action)> onRowMenu;
    std::function<std::vector<std::pair<int, std::string>>(const RowPtr&)> rowMenuEntries;
    std::function<std::vector<RowPtr>()> selectionRows;    // rows that take part in a selection
    double selectionShift = 0;
    std::function<void()> backTarget;                      // leave in "back"
    std::function<void()> endRename;                       // the back button in "rename"
    std::function<bool(std::optional<std::string>)> backFilter;  // false: the back cell does nothing

    // The shell with this title; the wheel scrolls the list.
    void build(const std::string& title);
    // The mode menus (main entries, then the select-all entry of copy and delete), the actions
    // every list shares, and the bar's cells that dispatch on the mode; screens add their own
    // actions afterwards.
    void installActions(std::vector<std::pair<int, std::string>> mainEntries);

    double listY(double displayY) const;  // a display y in list units

    // A row in the content group at list centre y with the given height. The icon frame is
    // centred iconX from the left edge; iconPath (documents folder) fills it when given; the name
    // starts at the frame's centre plus its width / 1.5. menuButton adds the row menu button;
    // menu2 picks the handle (images/menu2.png), a hidden checkbox, or nothing.
    enum class Menu2 { None, Handle, HiddenCheckbox };
    RowPtr makeRow(double y, double iconX, double nameWidth, const std::string& name,
                   const std::optional<std::string>& iconPath, bool withIcon, bool menuButton, Menu2 menu2);
    // The same display objects for a row that has none (elementName and height as the row holds
    // them), its group at y.
    void buildRowView(const RowPtr& row, double y, double iconX, double nameWidth,
                      const std::optional<std::string>& iconPath, bool withIcon, bool menuButton, Menu2 menu2);

    // A lazy list: `rows` holds every row, and only the shown rows that reach within kRowMargin
    // rows of the view have display objects, made by makeView (with buildRowView, its group at
    // restingY) and dressed for a selection in progress. refreshRows makes and drops them; it runs
    // whenever the view moves (a drag, the wheel, a change of the scroll height) and is called
    // after any other change of the rows' places. The row under a finger keeps its objects until
    // the touch ends or goes to the scroll view. Cost: one pass over the rows a call; a list of
    // thousands of rows holds a few dozen rows' display objects and pictures.
    static constexpr double kRowMargin = 2;
    void makeLazy(std::function<void(const RowPtr&)> makeView);
    void refreshRows();
    // Removes the row's display objects (its transitions and listeners with them); the row stays.
    void dropView(const RowPtr& row);
    // The centre a row's group rests at: aimPosY unless the screen says otherwise (rename mode).
    std::function<double(const RowPtr&)> restingY;
    // The row rectangle's touch handler: press colour, long press to drag where canLongPress
    // allows, a move past 20 units hands the touch to the scroll view, the release goes to onRename
    // in rename mode and to onRowEnd (then onDrop after a drag) otherwise.
    void attachRowTouch(const RowPtr& row);
    void setRowName(const RowPtr& row, const std::string& name);
    // Every move of a row goes through these two, so its resting centre (aimPosY, where its
    // row menu hangs) is always where the row is or is going: placeRow puts it there at once,
    // glideRow moves it there in ms (ease in and out).
    void placeRow(const RowPtr& row, double y);
    void glideRow(const RowPtr& row, double y, double ms = 200);

    // A popup menu: items hang left and down from (anchorX, anchorY) on the display; a catcher
    // over the whole display dismisses it; either way it fades out.
    void openMenu(const std::vector<std::pair<int, std::string>>& entries, double anchorX, double anchorY,
                  double itemWidth, std::function<void(const std::string&)> chosen, std::function<void()> dismissed);
    void openModeMenu();  // the bar's menu button in the mode "back": the mode's menu
    void openRowMenu(const RowPtr& row);

    // The copy and delete selection: checkboxes on the rows, the check button in the bar.
    void startSelection();
    void toggleAll();
    void restoreRow(const RowPtr& row);
    void endSelectionLayout();  // title back, check button hidden, every row restored
    std::vector<RowPtr> markedRows() const;
    // The marked rows, in list order, then the selection layout ended (which clears the marks).
    std::vector<RowPtr> endSelection();
    void cancelSelection();

    // The rename dialog of a row: titleWord and labelWord from words, the row's name first, names
    // in `taken` refused. On OK `renamed` gets the new name with its line breaks made spaces;
    // `closed` runs after either answer.
    void renameRowDialog(const RowPtr& row, int titleWord, int labelWord, std::vector<std::string> taken,
                         std::function<void(const std::string&)> renamed, std::function<void()> closed);

    // Rename mode: the bar's title and menu button.
    void enterRenameTitle();
    void leaveRenameTitle();

    // The list's scrollable height for rows ending at bottom, with room under the last row;
    // clamp: let the view move back into range, otherwise keep its position where it allows.
    void setScrollHeight(double bottom, bool clamp);

    // The floating circle buttons at the bottom right: level 0 is "+", each level above it sits
    // higher (Play, or the pictures given).
    engine::Display floatingButton(int level, const std::string& tag, std::function<void()> act,
                                   const std::string& picture, bool pictureFill);
    void addPlay();

    // A list whose file could not be read opens read-only, so nothing is ever written over it:
    // it shows no rows, its main menu keeps only the entries that leave the list's file alone,
    // and "+" repeats the notice instead of adding.
    bool readOnly = false;
    std::string readOnlyNotice;
    // Shows the notice for a list file that read as an error, and makes the list read-only; a
    // damaged file is first copied aside (funsL::keepDamagedCopy). A file that only does not
    // exist is an empty list: nothing happens and false comes back.
    bool refuseUnreadable(const Error& error, const std::string& recordPath);

    // The drag state.
    bool longPending = false, dragging = false;
    std::uint64_t longTimer = 0;
    void cancelLongPress();

private:
    // The checkbox of a selection on one row, marked as the row is, and its listener.
    void showCheckbox(const RowPtr& row);
    std::function<void(const RowPtr&)> makeView_;
    std::weak_ptr<Row> held_;  // the row a touch holds
    bool selecting_ = false;
};

using lurvando::unreadableFileText;

// The notice of a copy that failed: words[488] and what the user can act on (the file that
// cannot be read, or words[485]); the reason also in the log.
void copyFailedNotice(const Error& error);

// The notice after copying or deleting count rows: words[k] with 1, words[k + 1] otherwise;
// nothing for 0.
void countNotice(int singularIndex, long long count);

}  // namespace lurvando::browser
