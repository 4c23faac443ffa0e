#pragma once
// Drives the browser's real screens headless: a scratch documents folder with the storage loaded,
// the engine harness, the back-key listener, fake dialogs, archiver and URL opener, and the
// notices collected.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/services/archive/ZipArchiver.h"
#include "engine/services/dialogs/FakeFileDialogs.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/testing/Harness.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"
#include "lurvando/frame/ScratchDocuments.h"

namespace lurvando::testing {

class BrowserTest : public ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        ASSERT_TRUE(h.ready());
        loadStorage();
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
        h.engine().setBackgroundColor(engine::Color::rgb255(4, 34, 44));
        installBackKeyListener(h.engine().input());
        installWheelListener(h.engine().input());
        funsL::setNotifySink([this](const std::string& t) { notices.push_back(t); });
        setServices({&dialogs, &archiver, &urls});
        setPlayHandler(nullptr);
        setScriptsHandler(nullptr);
        setObjectsHandler(nullptr);
    }
    void TearDown() override {
        setServices({});
        setPlayHandler(nullptr);
        setScriptsHandler(nullptr);
        setObjectsHandler(nullptr);
        funsL::setNotifySink(nullptr);
        g.funBack.reset();
        h.stage().clear();
        ScratchDocuments::TearDown();
    }

    // Copies a fixture tree (tests/fixtures/<name>) into the documents folder.
    void useFixture(const std::string& name) {
        std::filesystem::path src = std::filesystem::path(LURVANDO_FIXTURE_DIR) / name;
        std::filesystem::copy(src, docs, std::filesystem::copy_options::recursive |
                                             std::filesystem::copy_options::overwrite_existing);
    }

    engine::Handle tagged(const std::string& tag) { return h.findByTag(tag); }
    bool shown(const std::string& tag) {
        auto x = h.findByTag(tag);
        return x && h.alpha(x) > 0.01;
    }
    void tapTag(const std::string& tag) {
        auto x = h.findByTag(tag);
        ASSERT_TRUE(x) << "no object tagged " << tag;
        h.tap(x);
        h.step(2);
    }
    // Presses a row, holds past the long press (250 ms), moves to toY in `moves` steps, releases.
    void dragRow(const std::string& name, double toY, int moves = 6) {
        auto r = h.bounds(tagged("row:" + name));
        double x = 200, y = r.centerY();
        h.touch(engine::TouchPhase::Began, x, y);
        h.step(16);
        for (int i = 1; i <= moves; ++i) h.touch(engine::TouchPhase::Moved, x, y + (toY - y) * i / moves);
        h.touch(engine::TouchPhase::Ended, x, toY);
        h.step(15);
    }
    // Opens a row's menu and picks an entry, then lets the menu fade.
    void rowMenu(const std::string& name, const std::string& action) {
        tapTag("rowMenu:" + name);
        h.step(12);
        tapTag("menuItem:" + action);
        h.step(14);
    }
    void mainMenu(const std::string& action) {
        tapTag("topBar.menu");
        h.step(12);
        tapTag("menuItem:" + action);
        h.step(14);
    }
    // Types into the dialog's box (replacing the selection) and presses OK.
    void answerDialog(const std::string& text, bool ok = true) {
        h.step(10);
        if (!text.empty()) h.text(text);  // replaces the selected initial text
        h.step(2);
        tapTag(ok ? "input.ok" : "input.cancel");
        h.step(15);
    }
    // Opens each named row's menu and checks that it hangs from the row it belongs to (its top
    // at the row's centre plus the menu button's height / 1.25), then dismisses it.
    void expectMenusBesideRows(const std::vector<std::string>& names) {
        const double side = 720 / 3.75 / 4.5;
        for (const auto& name : names) {
            tapTag("rowMenu:" + name);
            h.step(12);
            auto menu = tagged("popupMenu");
            ASSERT_TRUE(menu) << name;
            EXPECT_NEAR(h.bounds(menu).y, rowY(name) + side / 1.25, 1) << "the menu of " << name;
            h.tap(10, h.engine().contentHeight() - 10);  // the catcher, away from the menu
            h.step(14);
        }
    }
    std::string file(const std::string& relative) { return readFile(docs / relative); }
    Json json(const std::string& relative) { return Json::parse(file(relative)); }
    Json setting(const std::string& key) {
        Json s = json("settingsSave.txt");
        return s[key].is_string() && key != "наличие сортировки проектов" ? Json::parse(s[key].get<std::string>()) : s[key];
    }
    bool exists(const std::string& relative) { return std::filesystem::exists(docs / relative); }
    double rowY(const std::string& name) { return h.bounds(tagged("row:" + name)).centerY(); }
    std::string screenTitle() {
        auto t = h.findByTag("topBar.title");
        return t ? engine::Display(&h.stage(), t).text() : "";
    }
    void shot(const std::string& name) {
        h.step(30);
        // The root alone has no background colour: put the screen's behind it for the picture.
        auto bg = h.stage().newRect(h.stage().root(), 360, h.engine().contentHeight() / 2, 720, h.engine().contentHeight());
        bg.setFillColor(h.engine().backgroundColor());
        bg.toBack();
        h.engine().saveToPng(h.stage().root(), (engine::Paths::temporaryDir() / ("browser-" + name + ".png")).string());
        bg.remove();
    }

    engine::testing::Harness h;
    engine::services::FakeFileDialogs dialogs;
    engine::services::ZipArchiver archiver;
    engine::services::FakeUrlOpener urls;
    std::vector<std::string> notices;
};

}  // namespace lurvando::testing
