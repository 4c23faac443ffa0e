#pragma once
// A headless engine, a scratch documents folder and a game runner, with helpers to write small
// projects and to look into a running game.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lurvando/frame/ScratchDocuments.h"
#include "engine/testing/Harness.h"
#include "lurvando/frame/settings.h"
#include "lurvando/game/runner.h"

namespace lurvando::testing {

class GameFixture : public ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        harness = std::make_unique<engine::testing::Harness>();
        ASSERT_TRUE(harness->ready());
        resetGlobals(harness->engine().contentWidth(), harness->engine().contentHeight());
        engine::lua::Limits limits;
        runner = std::make_unique<game::GameRunner>(harness->engine(), limits);
        editor = harness->stage().newGroup();
    }
    void TearDown() override {
        runner.reset();
        harness.reset();
        ScratchDocuments::TearDown();
    }

    // A project folder from files given as path -> text, under project_<n>.
    void writeProject(int n, const std::map<std::string, std::string>& files) {
        std::string p = "project_" + std::to_string(n) + "/";
        for (const auto& [path, text] : files) writeFile(docs / (p + path), text);
        g.IDPROJECT = "project_" + std::to_string(n);
    }

    // A one-scene project: scene 1, objects from `objects` (id -> scripts.txt text), object 1 first.
    // Every other file holds "[]"; no images unless `images` names some for an object.
    void writeSimpleProject(const std::map<int, std::string>& scripts, const std::string& options =
                                R"({"orientation":"vertical","aspectRatio":false,"displayWidth":720,"displayHeight":1440})") {
        std::map<std::string, std::string> files = {
            {"options.txt", options},   {"scenes.txt", R"([["Сцена",1]])"}, {"variables.txt", "[]"},
            {"arrays.txt", "[]"},       {"counter.txt", "[1,9,0,0]"},       {"scene_1/functions.txt", "[]"}};
        std::string objects = "[";
        for (const auto& [id, text] : scripts) {
            std::string o = "scene_1/object_" + std::to_string(id) + "/";
            objects += std::string(objects.size() > 1 ? "," : "") + "[\"obj" + std::to_string(id) + "\"," +
                       std::to_string(id) + "]";
            files[o + "scripts.txt"] = text;
            for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"}) files[o + f] = "[]";
        }
        files["scene_1/objects.txt"] = objects + "]";
        writeProject(1, files);
    }

    // Runs Lua in the running game's globals (the program's locals are out of reach).
    void lua(const std::string& code) {
        ASSERT_NE(runner->host(), nullptr);
        auto r = runner->host()->run(code, "=test");
        ASSERT_TRUE(r.ok()) << r.message;
    }
    // A global of the running game as a number (NaN when it is not one).
    double number(const std::string& name) {
        lua_State* L = runner->host()->state().L();
        lua_getglobal(L, name.c_str());
        double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : std::nan("");
        lua_pop(L, 1);
        return v;
    }

    // The game's root group: the one child of the stage that is not kept.
    engine::Handle gameRoot() {
        auto& st = harness->stage();
        for (std::size_t i = 0; i < st.numChildren(st.root()); ++i) {
            engine::Handle h = st.child(st.root(), i);
            if (!runner->isKept(h)) return h;
        }
        return {};
    }
    // A Lua expression for the i-th member of the world layer after the pen layer: the scene's
    // objects (0-based, objects.txt order), then clones.
    std::string objectExpr(std::size_t i) {
        auto& st = harness->stage();
        engine::Handle root = gameRoot();
        std::size_t k = 0;
        while (k < st.numChildren(st.root()) && !(st.child(st.root(), k) == root)) ++k;
        return "gfx.stage:child(" + std::to_string(k + 1) + "):child(1):child(" + std::to_string(i + 2) + ")";
    }
    // An own field of the i-th object of the scene (0-based, objects.txt order), read in the game.
    double objectField(std::size_t i, const std::string& field) {
        lua("probe = " + objectExpr(i) + "." + field);
        return number("probe");
    }

    // The scene's objects in objects.txt order (cameraGroup's children after stampsGroup).
    std::vector<engine::Handle> gameObjects() {
        auto& st = harness->stage();
        std::vector<engine::Handle> out;
        engine::Handle root = gameRoot();
        if (!root) return out;
        engine::Handle camera = st.child(root, 0);
        for (std::size_t i = 1; i < st.numChildren(camera); ++i) out.push_back(st.child(camera, i));
        return out;
    }

    std::unique_ptr<engine::testing::Harness> harness;
    std::unique_ptr<game::GameRunner> runner;
    engine::Display editor;  // stands for the calling screen
};

}  // namespace lurvando::testing
