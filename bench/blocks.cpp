// Block benchmark: a project of 300 objects, each running `cycleForever` around `goSteps` and
// `editRotateRight`, built and played headless with rendering off, next to its floor: a plain Lua
// loop in the same kind of sandboxed state doing the same updates (move along the direction, turn)
// on 300 plain tables. Both run on the Lua of the build (PUC Lua or LuaJIT, the floor then compiled
// by LuaJIT without budget counters), which the first line names.
//
//   ./build/bench_blocks [frames per round]
//
// Seven rounds alternate the game and the floor, timed in the thread's processor time (the machine
// may be shared); the best round of each counts. Blocks per second
// count three blocks per pass (the loop, the move and the turn). The last line is
// "blocks/floor <game blocks per second / floor blocks per second>".

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>

#include "benchCommon.h"
#include "engine/Engine.h"
#include "engine/lua/State.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/settings.h"
#include "lurvando/game/runner.h"

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// project_1 with one scene of `count` objects (object 1 the background, without scripts).
void writeProject(const std::filesystem::path& docs, int count) {
    const std::filesystem::path p = docs / "project_1";
    write(p / "options.txt", R"({"orientation":"vertical","aspectRatio":false,"displayWidth":720,"displayHeight":1440})");
    write(p / "scenes.txt", R"([["bench",1]])");
    write(p / "variables.txt", "[]");
    write(p / "arrays.txt", "[]");
    write(p / "counter.txt", "[1,1,0,0]");
    write(p / "scene_1/functions.txt", "[]");
    const std::string script =
        R"([["start",[]],["cycleForever",[]],["goSteps",[[["number",1]]]],["editRotateRight",[[["number",3]]]],)"
        R"(["endCycleForever",[]]])";
    std::string objects = R"([["background",1])";
    for (int i = 2; i <= count + 1; ++i) objects += ",[\"o" + std::to_string(i) + "\"," + std::to_string(i) + "]";
    write(p / "scene_1/objects.txt", objects + "]");
    for (int i = 1; i <= count + 1; ++i) {
        auto o = p / ("scene_1/object_" + std::to_string(i));
        for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"}) write(o / f, "[]");
        write(o / "scripts.txt", i == 1 ? "[]" : script);
    }
}

// The floor: the same work as the game's passes, on plain tables, one call per round.
const char* kFloor = R"LUA(
local sin, cos, rad = math.sin, math.cos, math.rad
local objects = {}
for i = 1, ... do objects[i] = {x = 0, y = 0, rotation = 0} end
function runFrames(frames)
  for frame = 1, frames do
    for i = 1, #objects do
      local o = objects[i]
      local steps = 1
      local direction = rad(o.rotation)
      o.x, o.y = o.x + sin(direction) * steps, o.y - cos(direction) * steps
      o.rotation = o.rotation + 3
    end
  end
end
)LUA";

constexpr int kRounds = 7;

// The processor time of this thread, in seconds.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double best(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int objects = 300;
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);

    const auto scratch = bench::scratchDocuments("blocks");
    if (!scratch) return 1;
    const std::filesystem::path docs = *scratch;
    writeProject(docs, objects);

    engine::Engine engine;
    engine::EngineConfig config;
    config.hidden = true;
    config.windowWidth = 360;
    config.windowHeight = 720;
    if (!engine.init(config)) return 1;
    engine.setRenderingEnabled(false);
    int result = 0;
    {
        lurvando::resetGlobals(engine.contentWidth(), engine.contentHeight());
        lurvando::g.IDPROJECT = "project_1";
        lurvando::game::GameRunner runner(engine);
        auto r = runner.run([] {});
        if (!r.started) {
            std::fprintf(stderr, "the game did not start: %s\n", r.error.c_str());
            result = 1;
        } else {
            engine.step(1);  // the start bodies run and start their loops
            engine::lua::State floor;
            const std::string floorText = kFloor;
            floor.call([&](lua_State* L) {
                if (luaL_loadbuffer(L, floorText.data(), floorText.size(), "=floor") != 0) lua_error(L);
                lua_pushinteger(L, objects);
                return 1;
            });
            const double blocksPerRound = 3.0 * objects * frames;
            std::vector<double> game, plain;
            for (int round = 0; round < kRounds; ++round) {
                double t0 = cpuNow();
                engine.step(frames);
                game.push_back(blocksPerRound / (cpuNow() - t0));
                double t1 = cpuNow();
                floor.call([&](lua_State* L) {
                    lua_getglobal(L, "runFrames");
                    lua_pushinteger(L, frames);
                    return 1;
                });
                plain.push_back(blocksPerRound / (cpuNow() - t1));
            }
            const double g = best(game), f = best(plain);
            std::printf("objects %d, frames %d per round, %d rounds, on %s\n", objects, frames, kRounds,
                        LURVANDO_LUAJIT ? "LuaJIT" : "PUC Lua");
            std::printf("game: script time per frame %.3f ms, blocks/s %.0f\n", blocksPerRound / g * 1000 / frames, g);
            std::printf("floor: blocks/s %.0f\n", f);
            std::printf("blocks/floor %.2f\n", g / f);
            runner.leave();
        }
    }
    engine.shutdown();
    std::filesystem::remove_all(docs);
    return result;
}
