// Block benchmark: the cases games meet, each built and played headless with rendering off the way
// Play builds it (block records translated and composed), next to its floor in the same kind of
// sandboxed state on the Lua of the build (PUC Lua or LuaJIT), which the first line names.
//
//   ./build/bench_blocks [frames per round at 300 objects]
//
// Mixes, at 300 and at 3,000 objects, each object looping in `cycleForever`:
//   move:  goSteps 1, editRotateRight 3 (3 blocks a pass, the loop counted);
//   var:   move plus editVariable of an own variable (4 blocks);
//   heavy: move, turn, if x > 0 editPositionY 1 else -1, editVariable own, addElementArray own
//          (7 blocks).
// Each mix's floor is a plain Lua loop doing the same updates on plain tables. At 3,000 objects a
// round has a tenth of the frames, so both sizes run the same number of blocks (and the own lists
// grow alike). Seven rounds alternate the game and the floor, timed in the thread's processor
// time (the machine may be shared); the best round of each counts.
//
// Compute, in one start script of `for`, `if`, variable and list blocks: fill a list of N items
// from a linear congruential generator, sort it by an iterative quicksort with an explicit stack
// in a list, count the neighbours out of order (N = 20,000 and 200,000); and 10^7 passes of
// "change sum by (i mod 7) * 3, change i by 1". Each next to the same algorithm written in plain
// Lua; three rounds, the best counts, the game's start frame timed.
//
// Each case runs in a process of its own (the benchmark starts itself once per case), so that no
// case's games leave their heap to the next: a game of 3,000 objects built in a heap that earlier
// games have cut up cost up to a third more per block than the same game in a fresh one.
//
// One line per case gives the game, the floor and their ratio (floor time / game time); the last
// line is "blocks/floor <the lowest ratio of all cases>".

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "benchCommon.h"
#include "support/sortBlocks.h"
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

using lurvando::sortBlocks::formula;
std::string gv(int id) { return R"(["globalVariable",)" + std::to_string(id) + "]"; }
const std::string kOwnVar = R"(["localVariable",1])", kOwnList = R"(["localArray",1])";

// One block record.
std::string blk(const std::string& name, const std::vector<std::string>& params = {}) {
    std::string p;
    for (const auto& s : params) p += (p.empty() ? "" : ",") + s;
    return R"([")" + name + R"(",[)" + p + "]]";
}
std::string script(const std::vector<std::string>& blocks) {
    std::string s = R"([["start",[]])";
    for (const auto& b : blocks) s += "," + b;
    return s + "]";
}

// project_1 with one scene of `count` objects running `scriptText` (object 1 the background,
// without scripts), each with an own variable and list, the project with 12 variables and 2 lists.
void writeProject(const std::filesystem::path& docs, int count, const std::string& scriptText) {
    const std::filesystem::path p = docs / "project_1";
    std::filesystem::remove_all(p);
    write(p / "options.txt", R"({"orientation":"vertical","aspectRatio":false,"displayWidth":720,"displayHeight":1440})");
    write(p / "scenes.txt", R"([["bench",1]])");
    std::string vars = "[";
    for (int i = 1; i <= 12; ++i) vars += (i > 1 ? "," : "") + std::string("[") + std::to_string(i) + ",\"v" + std::to_string(i) + "\"]";
    write(p / "variables.txt", vars + "]");
    write(p / "arrays.txt", R"([[1,"data"],[2,"stack"]])");
    write(p / "counter.txt", "[1,1,0,0]");
    write(p / "scene_1/functions.txt", "[]");
    std::string objects = R"([["background",1])";
    for (int i = 2; i <= count + 1; ++i) objects += ",[\"o" + std::to_string(i) + "\"," + std::to_string(i) + "]";
    write(p / "scene_1/objects.txt", objects + "]");
    for (int i = 1; i <= count + 1; ++i) {
        auto o = p / ("scene_1/object_" + std::to_string(i));
        for (const char* f : {"images.txt", "sounds.txt"}) write(o / f, "[]");
        write(o / "variables.txt", R"([[1,"own"]])");
        write(o / "arrays.txt", R"([[1,"ownList"]])");
        write(o / "scripts.txt", i == 1 ? "[]" : scriptText);
    }
}

struct Mix {
    const char* name;
    int blocksPerPass;
    std::vector<std::string> body;
    const char* floorBody;  // Lua on `o`, the object's table
};

std::vector<Mix> mixes() {
    const std::string move = blk("goSteps", {formula("1")}), turn = blk("editRotateRight", {formula("3")});
    const std::string own = blk("editVariable", {kOwnVar, formula("1")});
    const char* moveLua =
        "local direction = rad(o.rotation)\n"
        "o.x, o.y = o.x + sin(direction), o.y - cos(direction)\n"
        "o.rotation = o.rotation + 3\n";
    static const std::string varLua = std::string(moveLua) + "o.var_1 = o.var_1 + 1\n";
    static const std::string heavyLua = std::string(moveLua) +
                                        "if o.x > 0 then o.y = o.y - 1 else o.y = o.y + 1 end\n"
                                        "o.var_1 = o.var_1 + 1\nlocal list = o.list_1\nlist[#list + 1] = 1\n";
    return {
        {"move", 3, {move, turn}, moveLua},
        {"var", 4, {move, turn, own}, varLua.c_str()},
        {"heavy", 7,
         {move, turn, blk("ifElse (2)", {formula("positionX > 0")}), blk("editPositionY", {formula("1")}),
          blk("else"), blk("editPositionY", {formula("0 - 1")}), blk("endIf"), own,
          blk("addElementArray", {formula("1"), kOwnList})},
         heavyLua.c_str()},
    };
}

std::string mixScript(const Mix& m) {
    std::string s = R"([["start",[]],["cycleForever",[]])";
    for (const auto& b : m.body) s += "," + b;
    return s + R"(,["endCycleForever",[]]])";
}

std::string mixFloor(const Mix& m) {
    return std::string("local sin, cos, rad = math.sin, math.cos, math.rad\n"
                       "local objects = {}\n"
                       "for i = 1, ... do objects[i] = {x = 0, y = 0, rotation = 0, var_1 = 0, list_1 = {}} end\n"
                       "function runFrames(frames)\n"
                       "  for frame = 1, frames do\n"
                       "    for i = 1, #objects do\n"
                       "      local o = objects[i]\n") +
           m.floorBody + "    end\n  end\nend\n";
}

// The compute scripts: the sort (its variables and lists in support/sortBlocks.h), and the loop
// with variables 11 the sum and 12 i.
std::string sortScript(int n) { return script(lurvando::sortBlocks::quicksort(n)); }

std::string loopScript(int passes) {
    return script({
        blk("setVariable", {gv(11), formula("0")}),
        blk("setVariable", {gv(12), formula("0")}),
        blk("for", {formula("1"), formula(std::to_string(passes)), gv(2)}),
        blk("editVariable", {gv(11), formula("( modulo ( v12 , 7 ) ) * 3")}),
        blk("editVariable", {gv(12), formula("1")}),
        blk("endFor"),
    });
}

// The same algorithms in plain Lua; each leaves the figure the game's check reads.
const char* kPlainCompute = R"LUA(
function sort(n)
  local data, stack = {}, {}
  local seed = 12345
  for i = 1, n do
    seed = math.fmod(seed * 16807, 2147483647)
    data[#data + 1] = seed
  end
  stack[1], stack[2] = 1, n
  for pass = 1, 2 * n + 1 do
    if #stack > 0 then
      local hi = stack[#stack]; stack[#stack] = nil
      local lo = stack[#stack]; stack[#stack] = nil
      if lo < hi then
        local pivot, store = data[hi], lo
        for j = lo, hi - 1 do
          if data[j] < pivot then
            data[j], data[store] = data[store], data[j]
            store = store + 1
          end
        end
        data[hi], data[store] = data[store], pivot
        stack[#stack + 1] = lo; stack[#stack + 1] = store - 1
        stack[#stack + 1] = store + 1; stack[#stack + 1] = hi
      end
    end
  end
  local out = 0
  for i = 1, n - 1 do
    if data[i] > data[i + 1] then out = out + 1 end
  end
  return out
end
function loop(passes)
  local sum, i = 0, 0
  for k = 1, passes do
    sum = sum + (i % 7) * 3
    i = i + 1
  end
  return sum
end
)LUA";

// The processor time of this thread, in seconds.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double best(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Compute runs longer than a frame's usual budget.
engine::lua::Limits benchLimits() {
    engine::lua::Limits l;
    l.callTime = std::chrono::milliseconds(120000);
    return l;
}

double globalNumber(lurvando::game::GameRunner& runner, const char* name) {
    lua_State* L = runner.host()->state().L();
    lua_getglobal(L, name);
    double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1;
    lua_pop(L, 1);
    return v;
}

// Runs the cases in processes of their own (this program with "--case N"), prints their lines
// and the last line; 1 when a case failed.
int runEachCase(int frames, int cases) {
    std::printf("frames %d per round at 300 objects, on %s\n", frames, LURVANDO_LUAJIT ? "LuaJIT" : "PUC Lua");
    std::fflush(stdout);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    int result = 0;
    double lowest = 1e300;
    for (int c = 0; c < cases; ++c) {
        const std::string command = "'" + std::string(self) + "' " + std::to_string(frames) + " --case " + std::to_string(c);
        FILE* out = popen(command.c_str(), "r");
        if (!out) return 1;
        char line[1024];
        bool reported = false;
        while (std::fgets(line, sizeof line, out)) {
            double ratio = 0;
            if (std::sscanf(line, "case ratio %lf", &ratio) == 1) {
                lowest = std::min(lowest, ratio);
                reported = true;
            } else {
                std::fputs(line, stdout);
            }
        }
        if (pclose(out) != 0 || !reported) result = 1;
        std::fflush(stdout);
    }
    std::printf("blocks/floor %.3f\n", lowest);
    return result;
}

// One case (0-5 the mixes, 6-8 the compute cases): its line, then "case ratio <ratio>".
int runCase(int frames, int only) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);

    const auto scratch = bench::scratchDocuments("blocks");
    if (!scratch) return 1;
    const std::filesystem::path docs = *scratch;

    engine::Engine engine;
    engine::EngineConfig config;
    config.hidden = true;
    config.windowWidth = 360;
    config.windowHeight = 720;
    if (!engine.init(config)) return 1;
    engine.setRenderingEnabled(false);
    int result = 0;
    double lowest = 1e300;
    int index = -1;  // of the case about to be looked at

    auto start = [&](lurvando::game::GameRunner& runner) {
        lurvando::resetGlobals(engine.contentWidth(), engine.contentHeight());
        lurvando::g.IDPROJECT = "project_1";
        auto r = runner.run([] {});
        if (!r.started) std::fprintf(stderr, "the game did not start: %s\n", r.error.c_str());
        return r.started;
    };

    for (const Mix& m : mixes()) {
        for (int objects : {300, 3000}) {
            if (++index != only) continue;
            const int roundFrames = std::max(1, frames * 300 / objects);
            writeProject(docs, objects, mixScript(m));
            lurvando::game::GameRunner runner(engine, benchLimits());
            if (!start(runner)) {
                result = 1;
                continue;
            }
            engine.step(1);  // the start bodies run and start their loops
            engine::lua::State floor;
            const std::string floorText = mixFloor(m);
            floor.call([&](lua_State* L) {
                if (luaL_loadbuffer(L, floorText.data(), floorText.size(), "=floor") != 0) lua_error(L);
                lua_pushinteger(L, objects);
                return 1;
            });
            const double blocksPerRound = double(m.blocksPerPass) * objects * roundFrames;
            std::vector<double> game, plain;
            for (int round = 0; round < 7; ++round) {
                double t0 = cpuNow();
                engine.step(roundFrames);
                game.push_back(blocksPerRound / (cpuNow() - t0));
                double t1 = cpuNow();
                auto fr = floor.call([&](lua_State* L) {
                    lua_getglobal(L, "runFrames");
                    lua_pushinteger(L, roundFrames);
                    return 1;
                });
                if (!fr.ok()) std::fprintf(stderr, "floor: %s\n", fr.message.c_str());
                plain.push_back(blocksPerRound / (cpuNow() - t1));
            }
            const double gb = best(game), fb = best(plain);
            lowest = std::min(lowest, gb / fb);
            std::printf("%s %d: game %.1f M blocks/s (%.1f ns a block), floor %.1f M blocks/s, ratio %.2f", m.name,
                        objects, gb / 1e6, 1e9 / gb, fb / 1e6, gb / fb);
            if (objects == 3000)
                std::printf(", game memory %.1f MB", double(runner.host()->state().memoryUsed()) / (1 << 20));
            std::printf("\n");
            runner.leave();
            engine.step(1);
        }
    }

    if (only < index + 1) {
        if (lowest < 1e300) std::printf("case ratio %.6f\n", lowest);
        engine.shutdown();
        std::filesystem::remove_all(docs);
        return result;
    }
    engine::lua::State plainState(benchLimits());
    const std::string plainText = kPlainCompute;
    plainState.call([&](lua_State* L) {
        if (luaL_loadbuffer(L, plainText.data(), plainText.size(), "=plain") != 0) lua_error(L);
        return 0;
    });
    struct Compute {
        std::string name, script;
        const char* plainFunction;
        int argument;
        const char* figure;  // the game's global the check reads
    };
    const std::vector<Compute> compute = {{"sort 20000", sortScript(20000), "sort", 20000, "var_10"},
                                          {"sort 200000", sortScript(200000), "sort", 200000, "var_10"},
                                          {"loop 10^7", loopScript(10000000), "loop", 10000000, "var_11"}};
    for (const Compute& c : compute) {
        if (++index != only) continue;
        std::vector<double> game, plain;
        double gameFigure = -2, plainFigure = -3;
        for (int round = 0; round < 3; ++round) {
            writeProject(docs, 1, c.script);
            lurvando::game::GameRunner runner(engine, benchLimits());
            if (!start(runner)) {
                result = 1;
                break;
            }
            double t0 = cpuNow();
            engine.step(1);
            game.push_back(1 / (cpuNow() - t0));
            gameFigure = globalNumber(runner, c.figure);
            runner.leave();
            engine.step(1);
            double t1 = cpuNow();
            auto pr = plainState.call(
                [&](lua_State* L) {
                    lua_getglobal(L, c.plainFunction);
                    lua_pushinteger(L, c.argument);
                    return 1;
                },
                1, [&](lua_State* L) { plainFigure = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -4; });
            plain.push_back(1 / (cpuNow() - t1));
            if (!pr.ok()) std::fprintf(stderr, "%s in plain Lua: %s\n", c.name.c_str(), pr.message.c_str());
            // Every round is checked: a round that came out wrong may also be the fastest one.
            if (gameFigure != plainFigure) {
                std::fprintf(stderr, "%s, round %d: the game gives %.17g, plain Lua %.17g\n", c.name.c_str(), round + 1,
                             gameFigure, plainFigure);
                result = 1;
            }
        }
        if (game.empty()) continue;
        const double gms = 1000 / best(game), pms = 1000 / best(plain);
        lowest = std::min(lowest, pms / gms);
        std::printf("%s: game %.1f ms, plain %.1f ms, ratio %.3f\n", c.name.c_str(), gms, pms, pms / gms);
    }
    if (lowest < 1e300) std::printf("case ratio %.6f\n", lowest);
    engine.shutdown();
    std::filesystem::remove_all(docs);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    constexpr int kCases = 9;  // three mixes at two sizes, three compute cases
    if (argc > 3 && std::string(argv[2]) == "--case") return runCase(frames, std::atoi(argv[3]));
    return runEachCase(frames, kCases);
}
