/*
 * Shows a pad over the formula editor, where a pressed row puts its tokens into the open formula.
 * The data pad has a row for each stored variable and list of the open project and object; the
 * other pads take their rows from fixedPadSections. The formula belongs to the caller and is
 * edited in place, so it must outlive the pad. An insertion passes the new cursor to the refresh
 * callback and then closes the pad. Deleting or renaming a data row rewrites that row's file,
 * keeps the pad open and refreshes without a cursor.
 */
#include "lurvando/formula/arrayFormulas.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/frame/formulaText.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createBannerQuestion.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/oneLine.h"
#include "lurvando/frame/ui/popupMenu.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/unreadableNotice.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {

using namespace engine;

namespace {

// A pressed row, a shade apart from the lists' pressed row.
const Color kRowPressed = Color::rgb255(22, 92, 114);

// Snippet notation: fn("sinus") a token of kind "function", digits("2.5") one number token per
// character, text("x") a text token.
FormulaToken fn(const char* value) { return {"function", std::string(value)}; }
// Digits become int32 values and the point a string: "2.5" gives the three tokens 2, "." and 5.
// The text may hold nothing but digits and points; a minus sign would come out as the number -3,
// so it has to be added as a function token.
Formula digits(std::string_view n) {
    Formula out;
    for (char c : n) {
        if (c == '.') out.push_back({"number", std::string(".")});
        else out.push_back({"number", std::int32_t(c - '0')});
    }
    return out;
}
FormulaToken text(const char* t) { return {"text", std::string(t)}; }

// A snippet from pieces: tokens and runs of tokens in order.
struct Piece {
    Formula tokens;
    // Both constructors are implicit, which lets a braced argument list mix single tokens with
    // runs of tokens, as in {digits("1"), L}.
    Piece(FormulaToken t) : tokens{std::move(t)} {}
    Piece(Formula f) : tokens(std::move(f)) {}
};
// Joins pieces into one run, for an argument that digits cannot make alone: snippet({fn("-"),
// digits("1")}) is the two tokens - and 1.
Formula snippet(std::initializer_list<Piece> pieces) {
    Formula out;
    for (const auto& p : pieces) out.insert(out.end(), p.tokens.begin(), p.tokens.end());
    return out;
}
// A function of the given example arguments: name ( a , b , ... ).
Formula call(const char* name, std::initializer_list<Piece> args) {
    // The brackets and commas are function tokens too. call("random", {digits("1"), digits("6")})
    // gives six tokens: random ( 1 , 6 ).
    Formula out{fn(name), fn("(")};
    bool first = true;
    for (const auto& a : args) {
        if (!first) out.push_back(fn(","));
        first = false;
        out.insert(out.end(), a.tokens.begin(), a.tokens.end());
    }
    out.push_back(fn(")"));
    return out;
}
// One section whose rows are single tokens.
PadSection singles(int title, std::initializer_list<const char*> names) {
    PadSection s{words(title), {}};
    for (const char* n : names) s.snippets.push_back({fn(n)});
    return s;
}

using Entries = std::vector<VariableEntry>;

// A file that cannot be read (not a missing one) adds the lists' read-only notice to `notices`.
Entries orEmpty(Result<Entries> r, const std::string& recordPath, std::vector<std::string>* notices) {
    if (r) return std::move(r).value();
    // A missing file is the normal state of a project without such data, so it reads as empty and
    // no notice is made.
    if (r.error().kind == ErrorKind::Missing) return {};
    std::string notice = readOnlyNotice(r.error(), recordPath);
    // notices may be null, as it is when readDataLists is called without an argument; the notice
    // is then dropped and the list is still empty.
    if (notices) notices->push_back(std::move(notice));
    return {};
}

// The four data files of the open project and object, which are all that the pads' row texts
// name; a missing or unreadable one reads as empty, and an unreadable one adds its notice.
DrawLists readDataLists(std::vector<std::string>* notices = nullptr) {
    // Project and object are looked up separately: without an open object the two local lists stay
    // empty while the global ones are still read.
    DrawLists d;
    if (auto p = openProject()) {
        d.globalVariables = orEmpty(funsL::readVariables(*p, DataFile::Variables), recordPath(*p, Record::Variables), notices);
        d.globalArrays = orEmpty(funsL::readVariables(*p, DataFile::Arrays), recordPath(*p, Record::Arrays), notices);
    }
    if (auto o = openObject()) {
        d.localVariables = orEmpty(funsL::readVariables(*o, DataFile::Variables), recordPath(*o, Record::Variables), notices);
        d.localArrays = orEmpty(funsL::readVariables(*o, DataFile::Arrays), recordPath(*o, Record::Arrays), notices);
    }
    return d;
}

// The file of a data row, by the kind of its token.
struct RowFile {
    bool project = true;
    DataFile file = DataFile::Variables;
};
// Reads the place and the file out of the token kind: a kind starting with "global" belongs to the
// project, any other to the object, and one containing "Array" goes to the arrays file. So
// "globalArray" is the project's arrays and "localVariable" the object's variables.
RowFile fileOf(const std::string& kind) {
    return {kind.rfind("global", 0) == 0, kind.find("Array") != std::string::npos ? DataFile::Arrays : DataFile::Variables};
}
// Looks up the open project or object at the time of the call. If the one the row belongs to is
// not open, the result is an error and not an empty list, so a caller cannot take it for a file
// without entries.
Result<Entries> readRowFile(const RowFile& f) {
    if (f.project) {
        if (auto p = openProject()) return funsL::readVariables(*p, f.file);
    } else if (auto o = openObject()) {
        return funsL::readVariables(*o, f.file);
    }
    return missingError("no open project or object");
}
// Replaces the whole file with list, so the caller must pass the entries it wants to keep as well
// as the changed one.
Result<void> writeRowFile(const RowFile& f, const Entries& list) {
    if (f.project) {
        if (auto p = openProject()) return funsL::writeVariables(*p, f.file, list);
    } else if (auto o = openObject()) {
        return funsL::writeVariables(*o, f.file, list);
    }
    return missingError("no open project or object");
}

// Gives nothing for a token whose value is a string, and nothing for a number that Id::make
// refuses; callers then match no entry.
std::optional<Id> tokenId(const FormulaToken& t) {
    if (const auto* n = std::get_if<std::int32_t>(&t.value)) return Id::make(*n);
    return std::nullopt;
}

// One line of the pad, either a section header or a row. Headers and rows share one list because
// their place on the pad follows from their index in it. menuArea is set only for data rows and
// stays empty for rows of the fixed pads.
struct PadItem {
    bool header = false;
    Display group;
    Display rect, label, menuArea;  // rows only
    Formula snippet;                // rows only
    std::string name;               // a data row's name (its entry's), a header's title
};
using PadItemPtr = std::shared_ptr<PadItem>;

class Pad;
// Holds the last opened pad weakly, so this static does not keep a closed pad alive.
std::weak_ptr<Pad>& openPad() {
    static std::weak_ptr<Pad> pad;
    return pad;
}

class Pad : public FormulaPad, public std::enable_shared_from_this<Pad> {
public:
    // The cursor counts from 1 and names the place before which tokens are inserted, so it may be
    // one past the end. With 4 tokens, 0 becomes 1 and 9 becomes 5; with an empty formula it is
    // always 1.
    Pad(Engine& e, std::string kind, RefreshFormula refresh, Formula& tokens, std::size_t cursor)
        : shell_(e, "arrayFormulas"), kind_(std::move(kind)), refresh_(std::move(refresh)), tokens_(&tokens),
          cursor_(std::clamp<std::size_t>(cursor, 1, tokens.size() + 1)) {}

    const std::string& kind() const override { return kind_; }
    const std::string& mode() const override { return mode_; }
    std::vector<Item> items() const override {
        std::vector<Item> out;
        // For a row this is the label's text as displayed, which may differ from the entry's full
        // name when that did not fit on the line.
        for (const auto& it : items_) out.push_back({it->header, it->header ? it->name : it->label.text(), it->group.y()});
        return out;
    }
    void back() override {
        // While a row's menu is open the mode is "block", and back is then ignored.
        if (mode_ == "back") close();
    }

    void open(const Title& title) {
        // The shell has to hold the pad, since scene_arrayFormulas drops its own pointer on return
        // and openPad is weak. shared_from_this works only once a shared_ptr owns the pad, so this
        // cannot move into the constructor.
        shell_.keep(shared_from_this());
        shell_.overlay = true;  // over the formula editor, which comes back when the pad closes
        shell_.outerFirst = true;
        shell_.dialogsInOuter = true;
        shell_.wheelUntouched = true;
        std::weak_ptr<Pad> weak = shared_from_this();
        shell_.backCell->slot = [weak](std::optional<std::string>) {
            if (auto p = weak.lock()) p->back();
        };
        shell_.build(title, false);
        shell_.bar.menu.setAlpha(0);
        mode_ = "back";

        std::vector<std::string> notices;
        // Read for the fixed pads too: they need the lists to choose an example list and to turn
        // its token into a name. Only the data pad shows the notices.
        lists_ = readDataLists(&notices);
        if (kind_ == "data") {
            // Variables that cannot be read are not absent ones: the pad says so.
            for (const auto& n : notices) funsL::notify(n);
            // Sections appear in this order. The kind given here goes into the row's token, and
            // fileOf later finds the row's file from it, so the spelling must suit both.
            const std::pair<int, std::pair<const Entries*, const char*>> sections[] = {
                {376, {&lists_.globalVariables, "globalVariable"}},
                {377, {&lists_.localVariables, "localVariable"}},
                {378, {&lists_.globalArrays, "globalArray"}},
                {379, {&lists_.localArrays, "localArray"}},
            };
            for (const auto& [titleWord, source] : sections) {
                const auto& [entries, tokenKind] = source;
                // An empty list gets no header; deleteRow keeps to the same rule when it removes
                // the last row of a section.
                if (entries->empty()) continue;
                addHeader(words(titleWord));
                for (const auto& entry : *entries) addDataRow(FormulaToken{tokenKind, entry.id.value()}, entry.name);
            }
        } else {
            auto sections = fixedPadSections(kind_, defaultListToken(lists_.localArrays, lists_.globalArrays));
            for (std::size_t s = 0; s < sections.size(); ++s) {
                addHeader(sections[s].title);
                // Tags count sections and rows from 1, so the third row of the first section is
                // "padRow:1.3".
                for (std::size_t r = 0; r < sections[s].snippets.size(); ++r)
                    addRow(sections[s].snippets[r], "padRow:" + std::to_string(s + 1) + "." + std::to_string(r + 1));
            }
        }
        layout();
        // Set once: deleting rows later leaves the scrollable height as it was.
        shell_.setContentHeight(double(items_.size()) * rowH() + g.W / 1.5);
    }

private:
    static double rowH() { return g.W / 8; }

    void addHeader(const std::string& title) {
        Stage& st = shell_.e.stage();
        auto item = std::make_shared<PadItem>();
        item->header = true;
        item->name = title;
        item->group = st.newGroup(shell_.content.handle());
        item->group.setTag("padHeader:" + title);
        TextOptions to;
        to.text = title;
        to.width = g.W - g.W / 10;
        to.fontSize = g.fontSize1 / 1.1;
        Display t = st.newText(item->group.handle(), to);
        t.setAnchor(0, 0.5).setPosition(g.W / 20, 0);
        t.setFillColor({1, 1, 1, 1});
        items_.push_back(item);
    }

    // Makes the part that both kinds of row share and appends it to items_. The label is still
    // empty, for addRow or addDataRow to fill, and the group gets its height on the pad only in
    // layout.
    PadItemPtr makeRow(Formula snippet, const std::string& tag) {
        Stage& st = shell_.e.stage();
        auto item = std::make_shared<PadItem>();
        item->snippet = std::move(snippet);
        item->group = st.newGroup(shell_.content.handle());
        item->group.setTag(tag);
        item->rect = st.newRect(item->group.handle(), g.W / 2, 0, g.W, rowH());
        item->rect.setFillColor(colors::kRow);
        TextOptions to;
        to.fontSize = g.fontSize1 / 1.1;
        item->label = st.newText(item->group.handle(), to);
        item->label.setAnchor(0, 0.5).setPosition(g.W / 20, 0);
        item->label.setFillColor(colors::kAccent);
        attachRowTouch(item);
        items_.push_back(item);
        return item;
    }

    void addRow(Formula snippet, const std::string& tag) {
        auto item = makeRow(std::move(snippet), tag);
        // lists_ must have been read by now, because loadFormula is given it to name the variables
        // and lists in the snippet.
        item->label.setText(loadFormula(item->snippet, std::nullopt, lists_));
        // A long snippet is made smaller so that it stays on its row.
        const double room = g.W - g.W / 10;
        // Both directions shrink alike, so the letters keep their shape. With W = 720 the room is
        // 648, and a text 810 wide is scaled by 0.8.
        if (double w = item->label.width(); w > room) item->label.setScale(room / w, room / w);
    }

    void addDataRow(const FormulaToken& token, const std::string& name) {
        // Kind and id together make the key, as in "globalVariable:7", because the same id can
        // occur in more than one of the four files. The token's value must be an int32, as it is
        // when built from an entry's id.
        const std::string key = token.kind + ":" + std::to_string(std::get<std::int32_t>(token.value));
        auto item = makeRow({token}, "padRow:" + key);
        item->name = name;
        Stage& st = shell_.e.stage();
        const double side = rowH() / 2.75, areaW = side + g.W / 10;
        item->menuArea = st.newRect(item->group.handle(), g.W - areaW / 2, 0, areaW, rowH());
        item->menuArea.setFillColor(colors::kRow).setTag("padMenu:" + key);
        Display icon = st.newImage(item->group.handle(), "images/menu.png", BaseDir::Resource, side, side);
        // If the picture cannot be made, a plain square of the same size takes its place.
        if (!icon) icon = st.newRect(item->group.handle(), 0, 0, side, side);
        icon.setPosition(g.W - g.W / 20 - side / 2, 0).setFillColor(colors::kAccent);
        // Comes after menuArea is made, since showName works out the room for the text from it.
        showName(*item);
        attachMenuTouch(item);
    }

    // A data row shows its name on one line, up to its menu area.
    void showName(PadItem& item) {
        // The text starts at W / 20 and ends W / 40 before the menu area. With W = 720 the area is
        // about 104.7 wide and begins near 615.3, which leaves about 561 for the name.
        const double room = item.menuArea.x() - item.menuArea.width() / 2 - g.W / 20 - g.W / 40;
        showOneLine(item.label, item.name, room);
    }

    void layout() {
        // Places items by index alone, so calling it again after items are removed closes the
        // gaps. With rows 90 high the first centre is at 45 and the second at 135.
        for (std::size_t n = 1; n <= items_.size(); ++n) items_[n - 1]->group.setPosition(0, rowH() * (double(n) - 0.5));
    }

    void setRowColour(PadItem& item, const Color& c) {
        item.rect.setFillColor(c);
        if (item.menuArea) item.menuArea.setFillColor(c);
    }

    // A press is held by focus until the finger moves; from then on the touch belongs to the
    // scroll view and the row no longer inserts. The listener holds pad and item weakly, as the
    // item owns the rectangle that the listener is attached to.
    void attachRowTouch(const PadItemPtr& item) {
        std::weak_ptr<Pad> weak = shared_from_this();
        std::weak_ptr<PadItem> wi = item;
        item->rect.addTouchListener([weak, wi](const TouchEvent& ev) {
            auto p = weak.lock();
            auto it = wi.lock();
            // Once the pad has started to close, touches are still taken but do nothing, so a
            // second tap cannot insert the snippet again.
            if (!p || !it || p->closed_) return true;
            Input& in = p->shell_.e.input();
            switch (ev.phase) {
                case TouchPhase::Began:
                    p->setRowColour(*it, kRowPressed);
                    in.setFocus(ev.target, ev.id);
                    break;
                case TouchPhase::Moved:
                    p->setRowColour(*it, colors::kRow);
                    in.setFocus({}, ev.id);
                    p->shell_.scroll->takeFocus(ev);
                    break;
                case TouchPhase::Ended:
                    in.setFocus({}, ev.id);
                    p->insert(it->snippet);
                    break;
                case TouchPhase::Cancelled:
                    p->setRowColour(*it, colors::kRow);
                    in.setFocus({}, ev.id);
                    break;
            }
            return true;
        });
    }

    void attachMenuTouch(const PadItemPtr& item) {
        std::weak_ptr<Pad> weak = shared_from_this();
        std::weak_ptr<PadItem> wi = item;
        item->menuArea.addTouchListener([weak, wi](const TouchEvent& ev) {
            auto p = weak.lock();
            auto it = wi.lock();
            if (!p || !it || p->closed_) return true;
            Input& in = p->shell_.e.input();
            switch (ev.phase) {
                case TouchPhase::Began: in.setFocus(ev.target, ev.id); break;
                case TouchPhase::Moved:
                    in.setFocus({}, ev.id);
                    p->shell_.scroll->takeFocus(ev);
                    break;
                case TouchPhase::Ended:
                    in.setFocus({}, ev.id);
                    // The menu opens on release, and only if no other row's menu is open, since
                    // openRowMenu sets the mode to "block".
                    if (p->mode_ == "back") p->openRowMenu(it);
                    break;
                case TouchPhase::Cancelled: in.setFocus({}, ev.id); break;
            }
            return true;
        });
    }

    // The snippet's tokens at the cursor, in order; the editor then shows the cursor after them.
    void insert(const Formula& snippet) {
        for (const auto& t : snippet) {
            // begin() is asked for anew on each turn because an insertion may move the vector's
            // storage. Inserting x y at cursor 2 into a b gives a x y b, with the cursor then at
            // 4.
            tokens_->insert(tokens_->begin() + static_cast<std::ptrdiff_t>(cursor_ - 1), t);
            ++cursor_;
        }
        if (refresh_) refresh_(cursor_);
        close();
    }

    void close() {
        if (closed_) return;
        // Set before leave, so a further call, or a touch or dialog answer that comes in
        // meanwhile, finds the pad closed and does nothing.
        closed_ = true;
        shell_.leave(nullptr);
    }

    void openRowMenu(const PadItemPtr& item) {
        // Both ways out of the menu, chosen and dismissed, must set the mode to "back" again;
        // otherwise the back button and the row menus would stay dead.
        mode_ = "block";
        std::weak_ptr<Pad> weak = shared_from_this();
        std::weak_ptr<PadItem> wi = item;
        PopupMenuOptions o;
        o.entries = {{5, "delete"}, {6, "rename"}};
        o.rightX = g.W;
        // Under the row's centre as the row stands on the screen now.
        o.topY = shell_.viewTop() + item->group.y() + shell_.scroll->scrollY() + g.W / 24;
        o.itemWidth = g.W / 1.8;
        o.chosen = [weak, wi](const std::string& action) {
            auto p = weak.lock();
            auto it = wi.lock();
            if (!p || !it || p->closed_) return;
            p->mode_ = "back";
            // Only data rows have a menu, and their snippet is exactly one token, so front() is
            // that token.
            const FormulaToken& token = it->snippet.front();
            RowFile f = fileOf(token.kind);
            // The file is read again instead of using lists_, which dates from the opening of the
            // pad; otherwise writing the list back would undo the changes stored since.
            auto list = readRowFile(f);
            if (!list) {
                log::warning("formula pad: the row's file cannot be read: " + list.error().message);
                return;
            }
            if (action == "delete") p->askDelete(it, f, std::move(list).value());
            else p->askRename(it, f, std::move(list).value());
        };
        o.dismissed = [weak] {
            if (auto p = weak.lock()) p->mode_ = "back";
        };
        openPopupMenu(shell_.e, std::move(o));
    }

    void askDelete(const PadItemPtr& item, RowFile f, Entries list) {
        std::weak_ptr<Pad> weak = shared_from_this();
        std::weak_ptr<PadItem> wi = item;
        newBannerQuestion(
            shell_.e, words(382),
            [weak, wi, f, list](QuestionResult r) mutable {
                auto p = weak.lock();
                auto it = wi.lock();
                if (!r.isOk || !p || !it || p->closed_) return;
                p->deleteRow(it, f, std::move(list));
            },
            words(289), words(383), shell_.outer.handle());
    }

    void deleteRow(const PadItemPtr& item, RowFile f, Entries list) {
        auto at = std::find(items_.begin(), items_.end(), item);
        if (at == items_.end()) return;
        const auto id = tokenId(item->snippet.front());
        // Entries are matched by id, not by name. If the id is no longer in the file, the list is
        // written back unchanged and the row is still taken off the pad.
        auto entry = std::find_if(list.begin(), list.end(), [&](const VariableEntry& v) { return id && v.id == *id; });
        if (entry != list.end()) list.erase(entry);
        // A deletion that was not stored leaves the row shown, with the notice.
        if (!funsL::landed(writeRowFile(f, list))) return;
        // The index is taken before the erase makes the iterator invalid; afterwards it points at
        // the item that followed the row.
        std::size_t index = std::size_t(at - items_.begin());
        items_.erase(at);
        // The section's last row takes its header with it.
        if (list.empty() && index > 0 && items_[index - 1]->header) {
            // Each section shows one file, so an empty list means that no row is left under the
            // header. With the header at index 4 and its only row at 5, the item at index - 1 is
            // that header.
            items_[index - 1]->group.remove();
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index - 1));
        }
        item->group.remove();
        layout();
        // No cursor is passed, because the formula's tokens were not changed; only the names they
        // are shown with may have.
        if (refresh_) refresh_(std::nullopt);
    }

    void askRename(const PadItemPtr& item, RowFile f, Entries list) {
        std::weak_ptr<Pad> weak = shared_from_this();
        std::weak_ptr<PadItem> wi = item;
        // Every name the pad shows, variables and lists alike, this row's own included.
        Validator check = [weak](const std::string& t) {
            std::vector<std::string> taken;
            // The names are gathered at each check rather than once, so they follow the rows the
            // pad has at that moment.
            if (auto p = weak.lock())
                for (const auto& it : p->items_)
                    if (!it->header) taken.push_back(it->name);
            return checkName(t, taken);
        };
        newInputLine(shell_.e, words(6), words(250), check, item->name,
                     [weak, wi, f, list](InputResult r) mutable {
                         auto p = weak.lock();
                         auto it = wi.lock();
                         // The answer may come when the pad has closed or the row is gone, so
                         // alive is asked before anything is written.
                         if (!r.isOk || !p || !p->alive(it)) return;
                         std::string name = replaceLineBreaks(r.value);
                         const auto id = tokenId(it->snippet.front());
                         for (auto& v : list)
                             if (id && v.id == *id) {
                                 v.name = name;  // a saved value stays as it is
                                 break;
                             }
                         // A name that was not stored leaves the row as it was, with the notice.
                         if (!funsL::landed(writeRowFile(f, list))) return;
                         // The row's name changes only after the file is stored. The check in
                         // askRename reads it from here, so the next rename already sees the new
                         // name.
                         it->name = name;
                         p->showName(*it);
                         if (p->refresh_) p->refresh_(std::nullopt);
                     });
    }

    // A null item, a closed pad or a row no longer in items_ all count as not alive. closed_ is
    // looked at too because a closed pad still has its items.
    bool alive(const PadItemPtr& item) const {
        return item && !closed_ && std::find(items_.begin(), items_.end(), item) != items_.end();
    }

    ScreenShell shell_;
    std::string kind_, mode_ = "back";
    RefreshFormula refresh_;
    // Points at the caller's formula and does not own it; insert changes that formula directly.
    Formula* tokens_;
    std::size_t cursor_;
    std::vector<PadItemPtr> items_;
    DrawLists lists_;  // the data files as read at opening
    bool closed_ = false;
};

}  // namespace

std::optional<FormulaToken> defaultListToken(const std::vector<VariableEntry>& objectArrays,
                                             const std::vector<VariableEntry>& projectArrays) {
    // The object's own lists come before the project's, and the last entry is taken: with object
    // lists 3 and 8 the token is localArray 8, whatever the project has. With no list at all the
    // result is empty.
    if (!objectArrays.empty()) return FormulaToken{"localArray", objectArrays.back().id.value()};
    if (!projectArrays.empty()) return FormulaToken{"globalArray", projectArrays.back().id.value()};
    return std::nullopt;
}

// Order matters here, since the pad numbers its row tags by section and row: a snippet put in the
// middle shifts the tags after it. A kind that is not known gives no sections, and so a pad
// without rows.
std::vector<PadSection> fixedPadSections(std::string_view padKind, const std::optional<FormulaToken>& list) {
    if (padKind == "functions") {
        PadSection maths{words(292),
                         {
                             call("sinus", {digits("90")}),
                             call("cosine", {digits("360")}),
                             call("tangent", {digits("45")}),
                             call("naturalLogarithm", {digits("2.718281828459")}),
                             call("decimalLogarithm", {digits("10")}),
                             {fn("pi")},
                             call("root", {digits("4")}),
                             call("random", {digits("1"), digits("6")}),
                             call("absoluteValue", {digits("1")}),
                             call("round", {digits("1.6")}),
                             call("modulo", {digits("3"), digits("2")}),
                             call("arcsine", {digits("0.5")}),
                             call("arccosine", {digits("0")}),
                             call("arctangent", {digits("1")}),
                             call("arctangent2", {snippet({fn("-"), digits("1")}), digits("0")}),
                             call("exponent", {digits("1")}),
                             call("degree", {digits("2"), digits("3")}),
                             call("roundDown", {digits("9.0")}),
                             call("roundUp", {digits("0.3")}),
                             call("maximum", {digits("5"), digits("4")}),
                             call("minimum", {digits("7"), digits("2")}),
                             call("ternaryExpression", {fn("false"), digits("2"), digits("3")}),
                         }};
        PadSection texts{words(315),
                         {
                             call("length", {text("hello world")}),
                             call("characterFromText", {digits("1"), text("hello world")}),
                             call("connect", {text("hello"), text(" world")}),
                             call("connect2", {text("hello"), text(" world"), text("!")}),
                             call("regularExpression", {text(" an? ([^ .]+)"), text("I am a panda.")}),
                         }};
        std::vector<PadSection> out{std::move(maths), std::move(texts)};
        // The list functions need a real list as their example argument. Without one, the third
        // section is still added, but as a title with no rows.
        if (list) {
            const FormulaToken& L = *list;
            // indexArray takes the list first and then the value, as the game's function does.
            out.push_back({words(321),
                           {call("lengthArray", {L}), call("elementArray", {digits("1"), L}),
                            call("containsArray", {L, digits("1")}), call("indexArray", {L, digits("1")}),
                            call("levelingArray", {L})}});
        } else {
            out.push_back({words(326), {}});
        }
        return out;
    }
    if (padKind == "properties")
        return {singles(327, {"transparency", "brightness", "color", "numberImage", "nameImage", "countImages"}),
                singles(334, {"positionX", "positionY", "size", "direction", "directionView", "touchesObject",
                              "touchesFinger", "speedX", "speedY", "angularVelocity"})};
    if (padKind == "device") {
        PadSection screen{words(347), {call("displayPositionColor", {digits("100"), digits("200")}), {fn("language")}}};
        PadSection touches = singles(350, {"touchDisplayX", "touchDisplayY", "touchDisplay"});
        // These take a number as argument, so they are built as calls with 1 as the example,
        // between the plain tokens before and after them.
        for (const char* n : {"touchDisplayXId", "touchDisplayYId", "touchDisplayId"})
            touches.snippets.push_back(call(n, {digits("1")}));
        for (const char* n : {"countTouchDisplay", "countTouch", "positionCameraX", "positionCameraY"})
            touches.snippets.push_back({fn(n)});
        return {std::move(screen), std::move(touches),
                singles(360, {"timer", "year", "month", "day", "dayWeek", "hour", "minute", "second"})};
    }
    if (padKind == "logics")
        return {singles(369, {"and", "or", "not", "true", "false"}), singles(375, {"=", "≠", "<", "≤", ">", "≥", ","})};
    return {};
}

void scene_arrayFormulas(Engine& e, const Title& title, const std::string& padKind, RefreshFormula refresh,
                         Formula& tokens, std::size_t cursor) {
    // The pad has to be owned by a shared_ptr before open runs, because open and the listeners it
    // attaches use shared_from_this.
    auto pad = std::make_shared<Pad>(e, padKind, std::move(refresh), tokens, cursor);
    // Registered before open, so currentFormulaPad already finds the pad while it is being built.
    openPad() = pad;
    pad->open(title);
}

FormulaPad* currentFormulaPad() {
    // The returned pointer does not keep the pad alive, as the lock ends with this function.
    // Callers should ask again each time rather than store it; null means that there is no pad.
    auto p = openPad().lock();
    return p ? p.get() : nullptr;
}

}  // namespace lurvando::formula
