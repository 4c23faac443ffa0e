// Build benchmark: a project of 10,000 blocks (every built family: motion, looks, control, data,
// clones, camera, over 20 objects of one scene) built as Play does, next to its floor.
//
//   ./build/bench_build [rounds]
//
// The build reads the project's files through the record readers, translates every block and
// compiles the finished text in a fresh sandboxed state. The floor only parses the same JSON files
// and compiles the same text. Rounds alternate the two, timed in the thread's processor time (the
// machine may be shared); the best round of each counts. The last
// line is "build/floor <build time / floor time>". With BENCH_BUILD_PROGRAM=<file> the program
// text is written to that file.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include "benchCommon.h"
#include "engine/lua/State.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/settings.h"
#include "lurvando/game/composer.h"

namespace {

// The processor time of this thread, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A formula of one number written digit by digit, as the keypad stores it.
std::string num(const std::string& n) {
    std::string out = "[";
    for (char ch : n) {
        if (out.size() > 1) out += ",";
        if (ch == '.') out += R"(["number","."])";
        else out += R"(["number",)" + std::string(1, ch) + "]";
    }
    return out + "]";
}

// One stretch of a script, balanced: every opener meets its closer.
const std::vector<std::string>& stretch() {
    static const std::vector<std::string> blocks = {
        // Motion.
        R"(["setPosition",[)" + num("10") + "," + num("20") + "]]",
        R"(["goSteps",[)" + num("5") + "]]",
        R"(["editRotateRight",[)" + num("3") + "]]",
        R"(["setPositionX",[)" + num("1") + "]]",
        R"(["editPositionY",[)" + num("2") + "]]",
        R"(["transitionPosition",[)" + num("1") + "," + num("100") + "," + num("0") + "]]",
        // Looks.
        R"(["setSize",[)" + num("50") + "]]",
        R"(["editAlpha",[)" + num("10") + "]]",
        R"(["setBrightness",[)" + num("120") + "]]",
        R"(["hide",[]])",
        R"(["show",[]])",
        R"(["nextImage",[]])",
        // Data.
        R"(["setVariable",[["globalVariable",1],)" + num("1") + "]]",
        R"(["editVariable",[["globalVariable",1],)" + num("2") + "]]",
        R"(["addElementArray",[)" + num("3") + R"(,["globalArray",1]]])",
        R"(["showVariable",[["globalVariable",2],)" + num("0") + "," + num("0") + "]]",
        // Control.
        R"(["if",[[["globalVariable",1],[">",">"],["number",0]]]])",
        R"(["setPositionY",[)" + num("4") + "]]",
        R"(["else",[]])",
        R"(["editPositionX",[)" + num("1") + "]]",
        R"(["endIf",[]])",
        R"(["repeat",[)" + num("3") + "]]",
        R"(["editRotateLeft",[)" + num("2") + "]]",
        R"(["endRepeat",[]])",
        R"(["for",[)" + num("1") + "," + num("3") + R"(,["globalVariable",3]]])",
        R"(["editVariable",[["globalVariable",4],)" + num("1") + "]]",
        R"(["endFor",[]])",
        R"(["cycleForever",[]])",
        R"(["goSteps",[)" + num("1") + "]]",
        R"(["endCycleForever",[]])",
        R"(["timer",[)" + num("2") + "," + num("0.5") + "]]",
        R"(["setAlpha",[)" + num("50") + "]]",
        R"(["endTimer",[]])",
        R"(["waitIfTrue",[[["true","true"]]]])",
        R"(["setRotate",[)" + num("90") + "]]",
        R"(["endWait",[]])",
        R"(["repeatIsTrue",[[["globalVariable",1],["<","<"],["number",5]]]])",
        R"(["editSize",[)" + num("1") + "]]",
        R"(["endRepeat",[]])",
        R"(["commentary",[[["text","a note"]]]])",
        // Clones and broadcasts.
        R"(["clone",[["objects"]]])",
        R"(["addNameClone",[[["text","a"]]]])",
        R"(["broadcastFunctionAndWait",[["function",1]]])",
        R"(["broadcastFun>clones",[["objects",2],["function",1]]])",
        // Camera and screen.
        R"(["focusCameraToObject",[)" + num("50") + "," + num("50") + "]]",
        R"(["setBackgroundColor",[)" + num("10") + "," + num("20") + "," + num("30") + "]]",
        R"(["removeObjectCamera",[]])",
    };
    return blocks;
}

constexpr int kObjects = 20;
constexpr int kBlocks = 10000;

// project_1: one scene, the background and kObjects objects sharing kBlocks records (heads
// included): each script is a start or touch head followed by whole stretches.
int writeProject(const std::filesystem::path& docs) {
    const std::filesystem::path p = docs / "project_1";
    write(p / "options.txt", R"({"orientation":"vertical","aspectRatio":false,"displayWidth":720,"displayHeight":1440})");
    write(p / "scenes.txt", R"([["bench",1]])");
    write(p / "variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"]])");
    write(p / "arrays.txt", R"([[1,"l"]])");
    write(p / "counter.txt", "[1,1,0,0]");
    write(p / "scene_1/functions.txt", "[]");
    std::string objects = R"([["background",1])";
    for (int i = 2; i <= kObjects + 1; ++i) objects += ",[\"o" + std::to_string(i) + "\"," + std::to_string(i) + "]";
    write(p / "scene_1/objects.txt", objects + "]");
    const auto& s = stretch();
    const int perObject = kBlocks / kObjects;
    int total = 0;
    for (int i = 1; i <= kObjects + 1; ++i) {
        auto o = p / ("scene_1/object_" + std::to_string(i));
        for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"}) write(o / f, "[]");
        if (i == 1) {
            write(o / "scripts.txt", "[]");
            continue;
        }
        std::string scripts = "[";
        int n = 0;
        bool touch = false;
        while (n + int(s.size()) + 1 <= perObject) {
            scripts += std::string(n ? "," : "") + (touch ? R"(["touchObject",[]])" : R"(["start",[]])");
            touch = !touch;
            ++n;
            for (const auto& b : s) scripts += "," + b;
            n += int(s.size());
        }
        while (n < perObject) scripts += std::string(n++ ? "," : "") + R"(["hide",[]])";
        write(o / "scripts.txt", scripts + "]");
        total += n;
    }
    return total;
}

// Compiles the text in a fresh sandboxed state, as the game host does; false when it fails.
bool compile(const std::string& text) {
    engine::lua::State state;
    bool ok = false;
    state.protect([&](lua_State* L) { ok = luaL_loadbuffer(L, text.data(), text.size(), "=game") == 0; });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto scratch = bench::scratchDocuments("build");
    if (!scratch) return 1;
    const std::filesystem::path docs = *scratch;
    const int blocks = writeProject(docs);
    lurvando::resetGlobals(720, 1280);
    lurvando::g.IDPROJECT = "project_1";

    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(docs))
        if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());

    lurvando::game::BuildEnv env;
    env.contentWidth = 720;
    env.contentHeight = 1280;
    std::string program;
    double bestRead = 1e9, bestCompile = 1e9, bestBuild = 1e9, bestParse = 1e9, bestFloorCompile = 1e9,
           bestFloor = 1e9;
    for (int r = 0; r < rounds; ++r) {
        double t0 = cpuMs();
        lurvando::game::composeProgram(*lurvando::Id::make(1), env, program);
        double readTranslate = cpuMs() - t0;
        double t1 = cpuMs();
        if (!compile(program)) {
            std::fprintf(stderr, "the program does not compile\n");
            return 1;
        }
        double compileMs = cpuMs() - t1;
        bestRead = std::min(bestRead, readTranslate);
        bestCompile = std::min(bestCompile, compileMs);
        bestBuild = std::min(bestBuild, readTranslate + compileMs);

        double t2 = cpuMs();
        std::size_t values = 0;
        for (const auto& f : files) values += nlohmann::json::parse(read(f)).size();
        double parse = cpuMs() - t2;
        double t3 = cpuMs();
        compile(program);
        double floorCompile = cpuMs() - t3;
        if (values == 0) return 1;
        bestParse = std::min(bestParse, parse);
        bestFloorCompile = std::min(bestFloorCompile, floorCompile);
        bestFloor = std::min(bestFloor, parse + floorCompile);
    }
    std::printf("blocks %d over %d objects, %zu files, program text %zu bytes (%.0f per block)\n", blocks, kObjects,
                files.size(), program.size(), double(program.size()) / blocks);
    std::printf("build: read and translate %.2f ms, compile %.2f ms, total %.2f ms\n", bestRead, bestCompile,
                bestBuild);
    std::printf("floor: parse JSON %.2f ms, compile %.2f ms, total %.2f ms\n", bestParse, bestFloorCompile, bestFloor);
    if (const char* out = std::getenv("BENCH_BUILD_PROGRAM")) std::ofstream(out, std::ios::binary) << program;
    std::filesystem::remove_all(docs);
    std::printf("build/floor %.2f\n", bestBuild / bestFloor);
    return 0;
}
