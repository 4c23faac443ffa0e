#pragma once
// Small projects for block tests: scripts written as JSON records with short helpers, a fake web
// service and URL opener handed to the runner, and readers of the running game's values.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../../support/images.h"
#include "GameFixture.h"
#include "engine/display/DisplayObject.h"
#include "engine/services/audio/AudioTestFiles.h"
#include "engine/services/audio/FakeAudio.h"
#include "engine/services/haptics/Haptics.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/services/web/FakeWeb.h"

namespace lurvando::testing {

// A formula of one number, digit by digit ("-2.5" -> minus, 2, ".", 5).
inline std::string num(const std::string& n) {
    std::string out = "[";
    for (char ch : n) {
        if (out.size() > 1) out += ",";
        if (ch == '-') out += R"(["-","-"])";
        else if (ch == '.') out += R"(["number","."])";
        else out += R"(["number",)" + std::string(1, ch) + "]";
    }
    return out + "]";
}
inline std::string text(const std::string& t) { return R"([["text",")" + t + R"("]])"; }
inline std::string token(const std::string& name) { return R"([[")" + name + R"(",")" + name + R"("]])"; }
inline std::string gvar(int id) { return R"(["globalVariable",)" + std::to_string(id) + "]"; }
inline std::string lvar(int id) { return R"(["localVariable",)" + std::to_string(id) + "]"; }
inline std::string garr(int id) { return R"(["globalArray",)" + std::to_string(id) + "]"; }
// A formula that reads a project variable.
inline std::string readVar(int id) { return "[" + gvar(id) + "]"; }
// One block record.
inline std::string blk(const std::string& name, const std::vector<std::string>& params = {}, bool on = true) {
    std::string p;
    for (const auto& s : params) p += (p.empty() ? "" : ",") + s;
    return R"([")" + name + R"(",[)" + p + "]" + (on ? "" : R"(,"off")") + "]";
}
// A script of a head record and the given blocks.
inline std::string script(const std::string& head, const std::vector<std::string>& blocks) {
    std::string s = "[" + head;
    for (const auto& b : blocks) s += "," + b;
    return s + "]";
}
// A start script of the given blocks.
inline std::string startScript(const std::vector<std::string>& blocks) { return script(R"(["start",[]])", blocks); }
// One scripts.txt from several scripts, in order.
inline std::string scripts(const std::vector<std::string>& lists) {
    std::string out;
    for (const auto& l : lists) out += (out.empty() ? "" : ",") + l.substr(1, l.size() - 2);
    return "[" + out + "]";
}

class BlocksFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        web = std::make_unique<engine::services::web::FakeWeb>(harness->engine().tasks());
        runner->setNetwork(web.get(), &urls);
        audio = std::make_unique<engine::services::audio::FakeAudio>(harness->engine().tasks());
        runner->setDevices(audio.get(), &haptics);
    }
    void TearDown() override {
        runner.reset();
        web.reset();
        audio.reset();
        GameFixture::TearDown();
    }

    // A new runner, with the same network and devices, whose calls into Lua have an instruction
    // budget instead of a time budget.
    void withInstructionBudget(std::uint64_t instructions) {
        runner.reset();
        engine::lua::Limits limits;
        limits.callInstructions = instructions;
        runner = std::make_unique<game::GameRunner>(harness->engine(), limits);
        runner->setNetwork(web.get(), &urls);
        runner->setDevices(audio.get(), &haptics);
    }

    // Object 1 is the background; object 2 runs `script`. Project variables 1..5 and lists 1..3.
    void project(const std::string& script, const std::string& background = "[]") {
        writeSimpleProject({{1, background}, {2, script}});
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])");
        writeFile(docs / "project_1/arrays.txt", R"([[1,"l1"],[2,"l2"],[3,"l3"]])");
    }
    // Gives object `id` images of the given sizes (ids 1..n, files image_<i>.png).
    void images(int id, const std::vector<std::pair<int, int>>& sizes) {
        std::string o = "project_1/scene_1/object_" + std::to_string(id) + "/";
        std::string list = "[";
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string n = std::to_string(i + 1);
            ASSERT_TRUE(testsupport::writePng(docs / (o + "image_" + n + ".png"), sizes[i].first, sizes[i].second,
                                              200, 50, 50, 255));
            list += (i ? "," : "") + std::string(R"(["img)") + n + R"(",)" + n + "]";
        }
        writeFile(docs / (o + "images.txt"), list + "]");
    }

    // Gives object `id` sounds with the given ids (files sound_<i>.mp3: short WAVs, or bytes that
    // are no sound for the ids in `broken`).
    void sounds(int id, const std::vector<int>& ids, const std::vector<int>& broken = {}) {
        std::string o = "project_1/scene_1/object_" + std::to_string(id) + "/";
        std::string list = "[";
        for (int s : ids) {
            std::string n = std::to_string(s);
            bool bad = std::find(broken.begin(), broken.end(), s) != broken.end();
            auto bytes = audiotest::makeWav(0.05);
            writeFile(docs / (o + "sound_" + n + ".mp3"), bad ? "no sound in here" : std::string(bytes.begin(), bytes.end()));
            list += (list.size() > 1 ? "," : "") + std::string(R"(["snd)") + n + R"(",)" + n + "]";
        }
        writeFile(docs / (o + "sounds.txt"), list + "]");
    }

    // Builds and starts the game; the start bodies run in the next frame (step(1)).
    void play() {
        auto r = runner->run([this] { ++restored; });
        ASSERT_TRUE(r.started) << r.error << "\n" << runner->lua().value_or("");
    }
    std::string buildError() {
        auto r = runner->run([this] { ++restored; });
        EXPECT_FALSE(r.started);
        return r.error;
    }

    // A Lua expression of the running game as text ("nil" when it has no value).
    std::string value(const std::string& expr) {
        lua("probeText = tostring(" + expr + ")");
        lua_State* L = runner->host()->state().L();
        lua_getglobal(L, "probeText");
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    double var(int id) { return number("var_" + std::to_string(id)); }

    const engine::DisplayObject& obj(std::size_t i) { return *harness->stage().get(gameObjects().at(i)); }

    std::unique_ptr<engine::services::web::FakeWeb> web;
    std::unique_ptr<engine::services::audio::FakeAudio> audio;
    engine::services::FakeHaptics haptics;
    engine::services::FakeUrlOpener urls;
    int restored = 0;
};

}  // namespace lurvando::testing
