#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/render/Texture.h"
#include "support/images.h"

using namespace lurvando;
using namespace lurvando::testing;

class ObjectsScreen : public BrowserTest {
protected:
    void open(bool fixture = true) {
        if (fixture) useFixture("browser");
        g.IDPROJECT = "project_1";
        g.NMPROJECT = "Игра";
        scene_objects("project_1/scene_1/objects", "Игра", "Луг", 1);
        h.step(2);
    }
    Json stored() { return json("project_1/scene_1/objects.txt"); }
    const double h0 = 720 / 3.75;
};

TEST_F(ObjectsScreen, ClosedGroupsHideTheirMembersAndFoldingRestacks) {
    open();
    EXPECT_EQ(screenTitle(), "Игра: Луг");
    EXPECT_EQ(g.IDSCENE, "project_1/scene_1");
    shot("objects");
    EXPECT_TRUE(shown("row:Пес"));
    EXPECT_FALSE(shown("row:Сова"));
    EXPECT_FALSE(shown("objects.hint"));
    double top = h.bounds(tagged("row:Кот")).y;
    tapTag("row:Звери");  // fold
    EXPECT_FALSE(shown("row:Пес"));
    // A group's entry holds its state in the place where an object's entry holds its id. Folding
    // stores it at once, without leaving the screen.
    EXPECT_EQ(stored()[2], Json::parse(R"x(["Звери", "closed"])x"));
    // The second header now stands directly under the first.
    EXPECT_NEAR(h.bounds(tagged("row:Птицы")).y, h.bounds(tagged("row:Звери")).bottom(), 1);
    EXPECT_NEAR(h.bounds(tagged("row:Кот")).y, top, 1);  // rows above do not move
    tapTag("row:Птицы");  // unfold the second
    EXPECT_TRUE(shown("row:Сова"));
    EXPECT_FALSE(shown("row:Пес"));
    tapTag("row:Звери");  // unfold the first: the members of the open second stay shown
    EXPECT_TRUE(shown("row:Пес"));
    EXPECT_TRUE(shown("row:Утка"));
    EXPECT_NEAR(h.bounds(tagged("row:Сова")).y, h.bounds(tagged("row:Птицы")).bottom(), 1);
}

TEST_F(ObjectsScreen, DraggingPastAClosedGroupJoinsIt) {
    open();
    // Кот (slot 2) goes down past the open header and its members, then past the closed header.
    dragRow("Кот", rowY("Птицы") + h0 / 4 + 5);
    // The stored list keeps hidden members too, and they still take up places in it: Кот ends
    // between Сова and Утка, though neither of them is shown while it is dragged.
    auto list = stored();
    std::vector<std::string> names;
    for (auto& e : list) names.push_back(e[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Фон", "Звери", "Пес", "Еж", "Птицы", "Сова", "Кот", "Утка"}));
    EXPECT_FALSE(shown("row:Кот"));  // dropped into the closed group
    tapTag("row:Птицы");
    EXPECT_TRUE(shown("row:Кот"));
    // No row ever takes slot 1.
    dragRow("Пес", 0);
    EXPECT_EQ(stored()[0][0], "Фон");
    EXPECT_EQ(stored()[1][0], "Пес");
}

TEST_F(ObjectsScreen, RowMenusCopyDeleteRenameAndGroups) {
    open();
    rowMenu("Кот", "copy");
    EXPECT_EQ(stored().back()[0], "Кот (1)");
    // The second number of counter.txt is the last object id given out. The fixture's stands at 8,
    // so the copy gets 9 and its folder is object_9.
    EXPECT_EQ(json("project_1/counter.txt")[1], 9);
    EXPECT_TRUE(exists("project_1/scene_1/object_9/scripts.txt"));
    EXPECT_EQ(notices.back(), countText(19, 1));

    rowMenu("Еж", "rename");
    h.step(10);
    h.text("Звери");  // a group's name is taken
    EXPECT_EQ(engine::Display(&h.stage(), tagged("input.message")).text(), words(15));
    tapTag("input.cancel");
    h.step(15);
    EXPECT_EQ(stored()[4][0], "Еж");
    rowMenu("Еж", "rename");
    answerDialog("Ежик");
    EXPECT_EQ(stored()[4][0], "Ежик");

    h.wheel(-400);  // the floating buttons cover the lowest rows' menu buttons
    h.step(2);
    rowMenu("Птицы", "delete");  // the header goes, its members stay and show
    EXPECT_TRUE(shown("row:Сова"));
    // Deleting a header takes away its list entry alone, so the folder of its member stays.
    // Deleting the object Пес below removes the folder object_3 as well.
    EXPECT_TRUE(exists("project_1/scene_1/object_5"));
    rowMenu("Пес", "delete");
    EXPECT_FALSE(exists("project_1/scene_1/object_3"));
    std::vector<std::string> names;
    for (auto& e : stored()) names.push_back(e[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Фон", "Кот", "Звери", "Ежик", "Сова", "Утка", "Кот (1)"}));

    mainMenu("newGroup");
    // An empty answer types nothing and confirms the name already in the box, here the default
    // one.
    answerDialog("");
    EXPECT_EQ(stored().back(), Json::parse(R"x(["Группа", "open"])x"));
    h.wheel(400);
    h.step(2);
    tapTag("row:Кот");  // an object row opens nothing yet and says so
    EXPECT_EQ(notices.back(), "Редактор скриптов пока недоступен");
    EXPECT_EQ(g.SCENE, "objects");
}

TEST_F(ObjectsScreen, SelectionCountsOnlyShownObjectsAndEmptyListsRefuse) {
    open();
    mainMenu("copy");
    EXPECT_FALSE(tagged("rowCheck:Сова") && shown("rowCheck:Сова"));
    tapTag("topBar.menu");
    h.step(12);
    tapTag("menuItem:copyAll");
    h.step(14);
    tapTag("topBar.check");
    // "All" marks the shown objects Кот, Пес and Еж. The background, the headers and the members
    // of the closed group are left out, so the 8 entries become 11 and the id counter goes from 8
    // to 11.
    EXPECT_EQ(notices.back(), countText(19, 3));
    EXPECT_EQ(stored().size(), 11u);
    EXPECT_EQ(json("project_1/counter.txt")[1], 11);

    // A scene with its background alone: the hint, and copy is refused.
    tapTag("topBar.back");
    // The project has three scenes, so back leads to the scenes list. From a project with a single
    // scene it leads to the project list instead.
    EXPECT_EQ(g.SCENE, "scenes");
    tapTag("row:Лес");
    EXPECT_TRUE(shown("objects.hint"));
    mainMenu("copy");
    EXPECT_EQ(notices.back(), words(12));
    // The plain title shows that the refused copy did not enter the selection mode.
    EXPECT_EQ(screenTitle(), "Игра: Лес");
}

TEST_F(ObjectsScreen, AnObjectFromAPickedImageAndANewScene) {
    open();
    // The picture lies outside the project folder, under a name built from it, so it does not
    // count among the project's own files.
    auto picture = docs.parent_path() / (docs.filename().string() + "-cat.png");
    ASSERT_TRUE(testsupport::writePng(picture, 8, 8, 10, 200, 10, 255));
    tapTag("button.plus");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.choose(picture.string()));
    h.step(12);
    // The source is deleted before the name is confirmed, so making the object's image_1.png must
    // not depend on reading the chosen file again at that point.
    std::filesystem::remove(picture);
    answerDialog("");
    std::string name = stored().back()[0];
    EXPECT_EQ(name, docs.filename().string() + "-cat");
    EXPECT_TRUE(exists("project_1/scene_1/object_9/image_1.png"));
    // The new entry goes to the end of the list, behind the closed group Птицы, and has to show
    // all the same.
    EXPECT_TRUE(shown("row:" + name));

    mainMenu("newScene");
    answerDialog("");
    EXPECT_EQ(g.SCENE, "scenes");
    EXPECT_EQ(json("project_1/scenes.txt").back()[0], "Сцена");
    EXPECT_TRUE(exists("project_1/scene_4/objects.txt"));
}

TEST_F(ObjectsScreen, ScriptsGetTheBackArgumentsAndPlayComesBack) {
    open();
    tapTag("topBar.menu");
    h.step(12);
    shot("objectsMenu");
    tapTag("menuCatcher");
    h.step(14);
    EXPECT_FALSE(tagged("popupMenu"));  // gone once faded
    mainMenu("rename");
    shot("objectsRename");
    EXPECT_FALSE(shown("row:Фон"));
    tapTag("topBar.back");
    EXPECT_TRUE(shown("row:Фон"));

    int runs = 0;
    setPlayHandler([&](RestoreCallback r) {
        ++runs;
        EXPECT_FALSE(shown("row:Кот"));
        r();
    });
    tapTag("button.play");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shown("row:Кот"));

    std::vector<std::string> opened;
    ObjectsArgs back;
    setScriptsHandler([&](const std::string& name, const std::string& folder, const ObjectsArgs& b) {
        opened = {name, folder};
        back = b;
    });
    tapTag("row:Кот");
    EXPECT_EQ(opened, (std::vector<std::string>{"Кот", "project_1/scene_1/object_2"}));
    EXPECT_EQ(back.objectsListPath, "project_1/scene_1/objects");
    EXPECT_EQ(back.sceneId, 1);
    EXPECT_FALSE(tagged("screen.objects"));
    // A long press opens nothing.
    scene_objects(back.objectsListPath, back.projectName, back.sceneName, back.sceneId);
    h.step(2);
    opened.clear();
    auto r = h.bounds(tagged("row:Кот"));
    h.touch(engine::TouchPhase::Began, 200, r.centerY());
    h.step(20);
    h.touch(engine::TouchPhase::Ended, 200, r.centerY());
    h.step(2);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ObjectsScreen, RowMenusHangBesideTheirRowsAfterDragsCopiesAndDeletes) {
    open();
    // The list scrolled to its end, so that no row's menu button sits under the floating buttons.
    auto toEnd = [&] {
        for (int i = 0; i < 5; ++i) h.wheel(-300);
        h.step(2);
    };
    auto toTop = [&] {
        for (int i = 0; i < 5; ++i) h.wheel(300);
        h.step(2);
    };
    dragRow("Пес", rowY("Кот"));  // Фон, Пес, Кот, Звери, Еж, ...
    toEnd();
    expectMenusBesideRows({"Пес", "Кот", "Звери", "Еж", "Птицы"});
    toTop();
    rowMenu("Кот", "copy");
    toEnd();
    expectMenusBesideRows({"Кот", "Птицы", "Кот (1)"});
    toTop();
    rowMenu("Пес", "delete");
    toEnd();
    expectMenusBesideRows({"Кот", "Звери", "Еж", "Птицы", "Кот (1)"});
    toTop();
    mainMenu("delete");
    tapTag("rowCheck:Кот");
    tapTag("topBar.check");
    toEnd();
    expectMenusBesideRows({"Звери", "Еж", "Птицы", "Кот (1)"});
}

TEST_F(ObjectsScreen, ADamagedListOpensReadOnlyAndKeepsItsFile) {
    useFixture("browser");
    // The doubled comma makes the text invalid JSON. It has to be written before open(false),
    // which reads it and does not lay the fixture again.
    const std::string damaged = R"x([ ["Фон", 1], ["Кот", 2],, ["Пес", 3] ])x";
    writeFile(docs / "project_1/scene_1/objects.txt", damaged);
    open(false);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], wordsWith(476, {{"<file>", "project_1/scene_1/objects.txt"},
                                          {"<copy>", "project_1/scene_1/objects_damaged.txt"}}) +
                              "; " + words(478));
    EXPECT_EQ(file("project_1/scene_1/objects_damaged.txt"), damaged);
    tapTag("button.plus");
    EXPECT_EQ(dialogs.waiting(), 0u);  // no picker: nothing would be added
    EXPECT_EQ(notices.size(), 2u);
    tapTag("topBar.menu");
    h.step(12);
    // The entries that would change the list are missing from the menu; the options stay, since
    // they do not write this file.
    for (auto entry : {"copy", "delete", "rename", "newGroup"}) EXPECT_FALSE(tagged(std::string("menuItem:") + entry));
    EXPECT_TRUE(tagged("menuItem:options"));
    h.tap(10, h.engine().contentHeight() - 10);
    h.step(14);
    tapTag("topBar.back");  // to the scenes list and back again
    EXPECT_EQ(g.SCENE, "scenes");
    tapTag("row:Луг");
    EXPECT_EQ(g.SCENE, "objects");
    // Compared after the list was left and opened a second time: neither leaving nor reopening may
    // write the file.
    EXPECT_EQ(file("project_1/scene_1/objects.txt"), damaged);
}

// A file dialog that cannot open says so, on every screen that asks for a file.
TEST_F(ObjectsScreen, AFileDialogThatFailsSaysSo) {
    open();
    tapTag("button.plus");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.fail("zenity: not found"));
    h.step(2);
    // Comparing the whole vector also proves that there was one notice and no more. The dialog's
    // own error text is not passed on: the different reason given further down leads to the same
    // words(479).
    EXPECT_EQ(notices, (std::vector<std::string>{words(479)}));
    EXPECT_EQ(g.SCENE, "objects");
    tapTag("button.plus");  // the list works on: the picker asks again
    EXPECT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.cancel());
    h.step(2);
    EXPECT_EQ(notices.size(), 1u);  // a cancel is no failure

    scene_projects();
    h.step(2);
    mainMenu("import");
    ASSERT_TRUE(dialogs.fail("no display"));
    h.step(2);
    EXPECT_EQ(notices.back(), words(479));
}

// The round "+" and Play buttons float over the list: scrolled to its end, the lowest row and its
// menu button stand wholly above them, so a tap meant for the menu never starts Play or the import.
TEST_F(ObjectsScreen, TheLastRowScrollsClearOfTheFloatingButtons) {
    useFixture("browser");
    std::string list = R"([["Фон", 1])";
    for (int i = 2; i <= 6; ++i) list += R"(, ["Копия )" + std::to_string(i) + R"(", )" + std::to_string(i) + "]";
    for (int i = 1; i <= 12; ++i) list += R"(, ["Папка )" + std::to_string(i) + R"(", "open"])";
    writeFile(docs / "project_1/scene_1/objects.txt", list + "]");
    open(false);
    for (int i = 0; i < 20; ++i) h.wheel(-400);
    h.step(30);
    auto row = h.bounds(tagged("row:Папка 12")), menu = h.bounds(tagged("rowMenu:Папка 12"));
    ASSERT_FALSE(row.empty());
    EXPECT_LE(row.bottom(), h.engine().contentHeight());  // the list really reached its end
    for (const char* button : {"button.plus", "button.play"}) {
        auto b = h.bounds(tagged(button));
        ASSERT_FALSE(b.empty()) << button;
        EXPECT_LE(menu.bottom(), b.y) << button;
        EXPECT_LE(row.bottom(), b.y) << button;
    }
}

// The row icons of one scene: copies of a picture are one small texture, and leaving the list
// lets every one of them go.
TEST_F(ObjectsScreen, RowIconsShareOneSmallTextureThatGoesWithTheList) {
    useFixture("browser");
    const std::string scene = "project_1/scene_1/";
    ASSERT_TRUE(testsupport::writePng(docs / (scene + "object_2/image_1.png"), 200, 170, 200, 40, 40, 255));
    std::filesystem::copy_file(docs / (scene + "object_2/image_1.png"), docs / (scene + "object_3/image_1.png"));
    ASSERT_TRUE(testsupport::writePng(docs / (scene + "object_4/image_1.png"), 200, 170, 40, 200, 40, 255));
    for (int o : {2, 3, 4}) writeFile(docs / (scene + "object_" + std::to_string(o) + "/images.txt"), R"([["a",1]])");
    open(false);

    // The icon is the picture in the row's clipping box, the rectangle's second sibling.
    auto icon = [&](const std::string& name) -> std::shared_ptr<engine::Texture> {
        const engine::DisplayObject* rect = h.stage().get(tagged("row:" + name));
        if (!rect || !rect->parent || rect->parent->children.size() < 2) return nullptr;
        const engine::DisplayObject* box = rect->parent->children[1];
        return box->children.empty() ? nullptr : box->children[0]->fill.texture;
    };
    std::shared_ptr<engine::Texture> cat = icon("Кот"), dog = icon("Пес"), hedgehog = icon("Еж");
    ASSERT_TRUE(cat && dog && hedgehog);
    EXPECT_EQ(cat, dog);
    EXPECT_NE(cat, hedgehog);
    // Drawn in a frame of 192 / 1.3 x 192 / 1.4 units: that many pixels, not 200 x 170.
    EXPECT_EQ(cat->surface()->h, 138);
    EXPECT_LT(cat->surface()->w, 170);
    EXPECT_EQ(cat->width(), 200);

    std::weak_ptr<engine::Texture> goneCat = cat, goneHedgehog = hedgehog;
    cat.reset(), dog.reset(), hedgehog.reset();
    tapTag("topBar.back");
    h.step(30);
    EXPECT_FALSE(tagged("row:Кот"));
    EXPECT_TRUE(goneCat.expired());
    EXPECT_TRUE(goneHedgehog.expired());
}

// A scene of many objects, each with its own one-colour picture: the list gives display objects
// only to the rows near the view, making them as they scroll in and dropping those that leave.
class LongObjectsList : public ObjectsScreen {
protected:
    static constexpr int kObjects = 60;
    static engine::Color colourOf(int k) {
        return engine::Color::rgb255(std::uint8_t(k * 12 % 256), std::uint8_t(k * 37 % 256), 90);
    }
    void SetUp() override {
        ObjectsScreen::SetUp();
        useFixture("browser");
        const std::string scene = "project_1/scene_1/";
        std::string list = R"([["Фон", 1])";
        for (int k = 1; k <= kObjects; ++k) {
            const std::string folder = scene + "object_" + std::to_string(k + 1) + "/";
            std::filesystem::create_directories(docs / folder);
            for (const char* f : {"arrays.txt", "scripts.txt", "sounds.txt", "variables.txt"})
                if (!exists(folder + f))
                    std::filesystem::copy_file(docs / (scene + "object_2/" + f), docs / (folder + f));
            engine::Color c = colourOf(k);
            ASSERT_TRUE(testsupport::writePng(docs / (folder + "image_1.png"), 8, 8, std::uint8_t(c.r * 255 + 0.5),
                                              std::uint8_t(c.g * 255 + 0.5), std::uint8_t(c.b * 255 + 0.5), 255));
            writeFile(docs / (folder + "images.txt"), R"([["a",1]])");
            list += R"(, ["Птица )" + std::to_string(k) + R"(", )" + std::to_string(k + 1) + "]";
        }
        writeFile(docs / (scene + "objects.txt"), list + "]");
        writeFile(docs / "project_1/counter.txt", "[3, " + std::to_string(kObjects + 1) + ", 0, 0]");
        open(false);
        viewTop = h.bounds(tagged("row:Фон")).y;
    }
    static std::string bird(int k) { return "Птица " + std::to_string(k); }
    // The rows that have display objects, by name.
    std::vector<std::string> madeRows() {
        std::vector<std::string> out;
        std::function<void(const engine::DisplayObject&)> walk = [&](const engine::DisplayObject& o) {
            if (o.tag.rfind("row:", 0) == 0) out.push_back(o.tag.substr(4));
            for (auto* c : o.children) walk(*c);
        };
        walk(*h.stage().get(h.stage().root()));
        return out;
    }
    double scrollY() {
        const engine::DisplayObject* view = h.stage().get(engine::Handle::fromKey(*g.select_Scroll));
        return view->children[1]->y;
    }
    // Where the centre of the k-th object row stands on the display with the list scrolled as it
    // is: each row h0 under the one before, the first from 1.5 h0.
    double birdY(int k) { return viewTop + scrollY() + 1.5 * h0 + (k - 0.5) * h0; }
    double nameX(const std::string& row) {
        const engine::DisplayObject* rect = h.stage().get(tagged("row:" + row));
        for (auto* c : rect->parent->children)
            if (c->kind == engine::Kind::Text) return h.bounds(c->handle).x;
        return -1;
    }
    std::string nameShown(const std::string& row) {
        const engine::DisplayObject* rect = h.stage().get(tagged("row:" + row));
        for (auto* c : rect->parent->children)
            if (c->kind == engine::Kind::Text) return c->text;
        return "";
    }
    // The rows made form one run of the shown rows of the stored list (group headers half as
    // high, members of closed groups hidden), each where the list puts it, with its own name and
    // picture; the rows in the view are among them and hidden rows have none.
    void expectMadeRowsInPlace() {
        struct Place {
            std::string name;
            int id = 0;  // 0: a header
            bool shown = true;
            double top = 0, height = 0;
        };
        std::vector<Place> places;
        double y = 1.5 * h0;
        bool open = true;
        const Json list = stored();
        for (std::size_t k = 1; k < list.size(); ++k) {
            const Json& e = list[k];
            Place p{e[0].get<std::string>(), e[1].is_number() ? e[1].get<int>() : 0};
            if (!p.id) open = e[1] == "open";
            p.shown = !p.id || open;
            p.height = p.id ? h0 : h0 / 2;
            p.top = y;
            if (p.shown) y += p.height;
            places.push_back(p);
        }
        const double offset = viewTop + scrollY();  // content y 0 on the display
        int first = -1, last = -1;
        for (int i = 0; i < int(places.size()); ++i) {
            const Place& p = places[std::size_t(i)];
            if (!tagged("row:" + p.name)) continue;
            EXPECT_TRUE(p.shown) << p.name << " is hidden but has display objects";
            if (first < 0) first = i;
            last = i;
        }
        ASSERT_GE(first, 0);
        for (int i = first; i <= last; ++i) {
            const Place& p = places[std::size_t(i)];
            if (!p.shown) continue;
            ASSERT_TRUE(tagged("row:" + p.name)) << p.name;
            const double centre = offset + p.top + p.height / 2;
            EXPECT_NEAR(rowY(p.name), centre, 0.5) << p.name;
            EXPECT_EQ(nameShown(p.name), p.name);
            const bool inView = centre > viewTop + 10 && centre < h.engine().contentHeight() - 10;
            if (p.id && p.id <= kObjects + 1 && inView && (i == first || i == last || i % 3 == 0)) {
                EXPECT_TRUE(engine::testing::near(h.pixel(0.9 * h0, centre), colourOf(p.id - 1), 0.03f)) << p.name;
            }
        }
        const Place &a = places[std::size_t(first)], &b = places[std::size_t(last)];
        EXPECT_LE(offset + a.top, std::max(viewTop, offset + 1.5 * h0)) << a.name;
        EXPECT_GE(offset + b.top + b.height, std::min(h.engine().contentHeight(), offset + y)) << b.name;
    }
    double viewTop = 0;
};

TEST_F(LongObjectsList, HoldsOnlyTheRowsNearTheViewAndScrollingMakesTheNextOnes) {
    const std::size_t atMost = std::size_t(h.engine().contentHeight() / h0) + 2 * 2 + 3;
    EXPECT_LE(madeRows().size(), atMost);
    EXPECT_TRUE(tagged("row:" + bird(1)));
    EXPECT_FALSE(tagged("row:" + bird(30)));
    expectMadeRowsInPlace();

    // The picture of the first row, to see it go once its row has left.
    const engine::DisplayObject* box = h.stage().get(tagged("row:" + bird(1)))->parent->children[1];
    std::weak_ptr<engine::Texture> firstIcon = box->children.at(0)->fill.texture;
    ASSERT_FALSE(firstIcon.expired());

    for (double step : {-100.0, -h0 * 7, -h0 * 20 + 30}) {
        h.wheel(step);
        h.step(2);
        SCOPED_TRACE(scrollY());
        EXPECT_LE(madeRows().size(), atMost);
        expectMadeRowsInPlace();
    }
    EXPECT_FALSE(tagged("row:" + bird(1)));
    EXPECT_FALSE(tagged("row:Фон"));
    EXPECT_TRUE(firstIcon.expired());
    EXPECT_TRUE(tagged("row:" + bird(30)));

    // To the end and back to the top, by dragging the list itself.
    for (int i = 0; i < 10; ++i) h.wheel(-2000);
    expectMadeRowsInPlace();
    EXPECT_TRUE(tagged("row:" + bird(kObjects)));
    h.drag({300, 300}, {300, 300 + 80 * h0}, 8);
    h.step(2);
    EXPECT_EQ(scrollY(), 0);
    EXPECT_TRUE(tagged("row:Фон"));
    expectMadeRowsInPlace();
}

TEST_F(LongObjectsList, ARowMadeAfterAScrollOpensItsObjectAndItsMenuActsOnIt) {
    std::vector<std::string> opened;
    setScriptsHandler([&](const std::string& name, const std::string& folder, const ObjectsArgs&) {
        opened = {name, folder};
    });
    h.wheel(-h0 * 30);
    h.step(2);
    tapTag("row:" + bird(33));
    EXPECT_EQ(opened, (std::vector<std::string>{bird(33), "project_1/scene_1/object_34"}));

    setScriptsHandler(nullptr);
    open(false);
    h.wheel(-h0 * 30);
    h.step(2);
    rowMenu(bird(32), "rename");
    answerDialog("Сокол");
    EXPECT_EQ(stored()[32][0], "Сокол");
    EXPECT_EQ(nameShown("Сокол"), "Сокол");
    rowMenu(bird(31), "delete");
    EXPECT_FALSE(exists("project_1/scene_1/object_32"));
    EXPECT_EQ(stored()[31][0], "Сокол");
    // The rows after it close up, the ones not made before the delete included.
    expectMadeRowsInPlace();
    EXPECT_NEAR(rowY("Сокол"), birdY(31), 0.5);
}

// A row held by a long press is carried down while the wheel brings rows in that had no display
// objects when the drag began; each row it passes takes the place the list gives it.
TEST_F(LongObjectsList, ADragReordersAcrossRowsMadeDuringIt) {
    const double x = 200, y0 = rowY(bird(2));
    h.touch(engine::TouchPhase::Began, x, y0);
    h.step(16);
    h.wheel(-h0 * 12);
    h.step(1);
    // One slot a counted move: small moves past 20 units, the finger slowly going down.
    for (int i = 0; i < 12; ++i) h.touch(engine::TouchPhase::Moved, x, y0 + 30 + i * 4);
    h.touch(engine::TouchPhase::Ended, x, y0 + 30 + 11 * 4);
    h.step(20);
    std::vector<std::string> names;
    for (auto& e : stored()) names.push_back(e[0]);
    ASSERT_EQ(names.size(), std::size_t(kObjects + 1));
    auto at = std::find(names.begin(), names.end(), bird(2));
    ASSERT_NE(at, names.end());
    const int slot = int(at - names.begin());
    EXPECT_GT(slot, 10);
    // The stored order is what the rows show, here and on the rows it passed out of the view.
    EXPECT_TRUE(tagged("row:" + bird(2)));
    expectMadeRowsInPlace();
    h.wheel(h0 * 20);
    h.step(2);
    EXPECT_TRUE(tagged("row:" + bird(3)));
    expectMadeRowsInPlace();
}

// A selection reaches the rows that are made after it starts: a mark stays with its row while
// the row is away from the view, and every marked row is copied.
TEST_F(LongObjectsList, ASelectionKeepsItsMarksOnRowsThatLeaveAndComeBack) {
    const double restX = nameX(bird(1));
    mainMenu("copy");
    tapTag("rowCheck:" + bird(1));
    h.wheel(-h0 * 40);
    h.step(2);
    ASSERT_TRUE(tagged("rowCheck:" + bird(42)));
    EXPECT_TRUE(shown("rowCheck:" + bird(42)));
    EXPECT_EQ(h.alpha(tagged("rowMenu:" + bird(42))), 0);
    EXPECT_NEAR(nameX(bird(42)), restX + 720 / 20.0, 0.5);  // moved over for the checkbox
    tapTag("rowCheck:" + bird(42));
    auto mark = [&](int k) { return h.stage().get(tagged("rowCheck:" + bird(k)))->fill.texture; };
    EXPECT_NE(mark(42), mark(43));
    h.wheel(h0 * 60);
    h.step(2);
    ASSERT_TRUE(tagged("rowCheck:" + bird(1)));
    EXPECT_EQ(mark(1), h.stage().get(tagged("rowCheck:" + bird(1)))->fill.texture);
    EXPECT_NE(mark(1), mark(2));
    tapTag("topBar.check");
    EXPECT_EQ(notices.back(), countText(19, 2));
    std::vector<std::string> names;
    for (auto& e : stored()) names.push_back(e[0]);
    EXPECT_EQ(names.back(), bird(42) + " (1)");
    EXPECT_EQ(names[names.size() - 2], bird(1) + " (1)");
    // The layout is back: menus shown on every made row, the made rows where the list puts them.
    EXPECT_EQ(h.alpha(tagged("rowMenu:" + bird(1))), 1);
    EXPECT_NEAR(nameX(bird(1)), restX, 0.5);
    expectMadeRowsInPlace();
}

// Rename mode stacks the rows from the top of the list; rows made in it stand there too, and
// leaving it puts every row back.
TEST_F(LongObjectsList, RenameModeLaysOutTheRowsItMakes) {
    const double restX = nameX(bird(1));
    mainMenu("rename");
    h.wheel(-h0 * 25);
    h.step(2);
    const double top = viewTop + scrollY();
    ASSERT_TRUE(tagged("row:" + bird(30)));
    EXPECT_NEAR(rowY(bird(30)), top + 29.5 * h0, 0.5);
    EXPECT_EQ(h.alpha(tagged("rowMenu:" + bird(30))), 0);
    EXPECT_NEAR(nameX(bird(30)), restX - 720 / 11.0, 0.5);
    tapTag("row:" + bird(30));
    answerDialog("Сокол");
    EXPECT_EQ(stored()[30][0], "Сокол");
    EXPECT_EQ(screenTitle(), "Игра: Луг");
    expectMadeRowsInPlace();
    EXPECT_EQ(h.alpha(tagged("rowMenu:Сокол")), 1);
    EXPECT_NEAR(nameX("Сокол"), restX, 0.5);
}

// Folding a group far up the list brings the rows under it into the view, and they are made where
// the folded list puts them; its members lose their display objects, and unfolding gives them back.
TEST_F(LongObjectsList, FoldingAGroupMakesTheRowsThatComeUp) {
    std::string list = file("project_1/scene_1/objects.txt");
    auto header = [](const std::string& name, const char* state) {
        return R"([")" + name + R"(", ")" + state + R"("], )";
    };
    list.insert(list.find(R"(["Птица 3")"), header("Стая", "open"));
    list.insert(list.find(R"(["Птица 50")"), header("Поздние", "closed"));
    writeFile(docs / "project_1/scene_1/objects.txt", list);
    tapTag("topBar.back");  // and in again, to the list with its groups
    ASSERT_EQ(g.SCENE, "scenes");
    open(false);
    expectMadeRowsInPlace();
    for (int i = 0; i < 10; ++i) h.wheel(-2000);
    EXPECT_TRUE(tagged("row:Поздние"));
    EXPECT_FALSE(tagged("row:" + bird(55)));
    expectMadeRowsInPlace();
    for (int i = 0; i < 10; ++i) h.wheel(2000);
    tapTag("row:Стая");  // fold: birds 3 to 49 go, the closed header and the rows near it come up
    EXPECT_FALSE(tagged("row:" + bird(3)));
    EXPECT_TRUE(tagged("row:Поздние"));
    expectMadeRowsInPlace();
    tapTag("row:Поздние");  // unfold the second
    expectMadeRowsInPlace();
    EXPECT_TRUE(tagged("row:" + bird(50)));
    tapTag("row:Стая");
    EXPECT_TRUE(tagged("row:" + bird(3)));
    EXPECT_FALSE(tagged("row:Поздние"));
    expectMadeRowsInPlace();
}
