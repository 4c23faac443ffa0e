// Script editor benchmark: opens an object of N blocks in the editor and scrolls its column,
// headless on the offscreen video driver with the GLES2 renderer (Mesa's software GL here).
//
//   ./build/bench_editor [scroll frames]
//
// The object's scripts are a realistic mix: heads, openers with bodies (repeat, if with else, for
// over a variable, timer), blocks with formulas (numbers, random calls, variables) and with
// choices (variables, sounds, objects, go-to). For N = 2,000 and 10,000 it prints the time from
// the call of scene_scripts to the first rendered frame, then the median and worst frame time
// while the column scrolls by 40 units a frame. Each frame is waited for (a pixel is read back),
// so the times include the drawing; beside them the main thread's processor time per frame, the
// engine's own share, which the machine's load does not stretch. The last line is "editor-open-ms <ms at N = 2,000>".

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "engine/Engine.h"
#include "engine/EngineSdl.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/scripts/screens.h"

using Clock = std::chrono::steady_clock;

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string digits(int v) {
    std::string s;
    if (v < 0) s += R"(["-","-"],)";
    std::string n = std::to_string(std::abs(v));
    for (std::size_t i = 0; i < n.size(); ++i) s += std::string(i ? "," : "") + "[\"number\"," + n[i] + "]";
    return "[" + s + "]";
}

// One script of about 24 records; `k` varies the numbers.
std::vector<std::string> script(int k) {
    const std::string random = R"x([["function","random"],["function","("],["-","-"],["number",3],["number",0],)x"
                               R"x(["number",0],[",",","],["number",3],["number",0],["number",0],[")",")"]])x";
    const char* heads[] = {R"(["start",[],"on"])", R"(["touchObject",[],"on"])", R"(["touchScreen",[],"on"])",
                           R"(["function",[["function",1]],"on"])"};
    return {
        heads[k % 4],
        R"(["setPosition",[)" + digits(k % 300) + "," + digits(-(k % 200)) + R"(],"on"])",
        R"(["setVariable",[["globalVariable",1],)" + digits(k) + R"(],"on"])",
        R"(["repeat",[)" + digits(10 + k % 7) + R"(],"on"])",
        R"(["transitionPosition",[[["number",1]],)" + random + "," + random + R"(],"on"])",
        R"(["editRotateRight",[)" + digits(15) + R"(],"on"])",
        R"(["playSound",[["sounds",1]],"on"])",
        R"(["endRepeat",[],"on"])",
        R"(["if",[[["globalVariable",1],["function",">"],["number",5]]],"on"])",
        R"(["sayTime",[[["text","Привет!"]],[["number",2]]],"on"])",
        R"(["else",[],"on"])",
        R"(["goTo",[["goTo","random"]],"on"])",
        R"(["endIf",[],"on"])",
        R"(["for",[[["number",1]],)" + digits(5 + k % 5) + R"(,["globalVariable",1]],"on"])",
        R"(["editSize",[[["number",1],["number",0]]],"on"])",
        R"(["setRotateToObject",[["objects",1]],"on"])",
        R"(["endFor",[],"on"])",
        R"(["timer",[[["number",5]],[["number",0],["number","."],["number",2]]],"on"])",
        R"(["nextImage",[],"off"])",
        R"(["endTimer",[],"on"])",
        R"(["addElementArray",[[["globalVariable",1],["+","+"],["number",1]],["globalArray",1]],"on"])",
        R"(["hide",[],"on"])",
        R"(["commentary",[[["text","конец"]]],"on"])",
        R"(["show",[],"on"])",
    };
}

void writeProject(const std::filesystem::path& docs, int blocks) {
    const std::filesystem::path p = docs / "project_1";
    write(p / "options.txt", "[]");
    write(p / "scenes.txt", R"([["Сцена",1]])");
    write(p / "variables.txt", R"([[1,"очки"]])");
    write(p / "arrays.txt", R"([[1,"рекорды"]])");
    write(p / "counter.txt", "[1,2,0,1]");
    write(p / "scene_1/functions.txt", R"([[1,"прыжок",1]])");
    write(p / "scene_1/objects.txt", R"([["Фон",1],["Кот",2]])");
    for (int o = 1; o <= 2; ++o) {
        auto dir = p / ("scene_1/object_" + std::to_string(o));
        for (const char* f : {"images.txt", "variables.txt", "arrays.txt"}) write(dir / f, "[]");
        write(dir / "sounds.txt", R"([["мяу",1]])");
        write(dir / "scripts.txt", "[]");
    }
    std::string text = "[";
    int n = 0;
    for (int k = 0; n < blocks; ++k)
        for (const auto& r : script(k)) {
            if (n == blocks) break;
            text += (n++ ? ",\n" : "") + r;
        }
    write(p / "scene_1/object_2/scripts.txt", text + "]");
}

struct Figures {
    double openMs = 0, medianMs = 0, worstMs = 0;
    double cpuMedianMs = 0, cpuWorstMs = 0;  // the main thread's processor time per scroll frame
    std::size_t blocks = 0;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Waits until the frame is drawn: reading a pixel of the window does (its value does not matter;
// the engine's readPixel would draw the frame once more, through the content target).
void finishFrame(engine::Engine& e) {
    SDL_Renderer* r = engine::EngineSdl::renderer(e);
    SDL_Rect one{0, 0, 1, 1};
    Uint8 px[4];
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
}

Figures run(engine::Engine& e, int blocks, int scrollFrames) {
    writeProject(engine::Paths::documentsDir(), blocks);
    lurvando::resetGlobals(e.contentWidth(), e.contentHeight());
    lurvando::g.IDPROJECT = "project_1";
    lurvando::g.NMPROJECT = "bench";
    lurvando::g.IDSCENE = "project_1/scene_1";
    Figures f;
    auto t0 = Clock::now();
    lurvando::scene_scripts("Кот", "project_1/scene_1/object_2", {"project_1/scene_1/objects", "bench", "Сцена", 1});
    e.step(1);
    finishFrame(e);
    f.openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    auto* ed = lurvando::scripts::currentEditor();
    if (!ed) return f;
    f.blocks = ed->blockViews.size();
    std::vector<double> times, cpu;
    for (int i = 0; i < scrollFrames; ++i) {
        auto s0 = Clock::now();
        double c0 = threadCpuMs();
        ed->scroll->setScrollY(ed->scroll->scrollY() - 40);
        e.step(1);
        finishFrame(e);
        cpu.push_back(threadCpuMs() - c0);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    f.medianMs = times.empty() ? 0 : times[times.size() / 2];
    f.worstMs = times.empty() ? 0 : times.back();
    f.cpuMedianMs = cpu.empty() ? 0 : cpu[cpu.size() / 2];
    f.cpuWorstMs = cpu.empty() ? 0 : cpu.back();
    e.stage().clear();
    lurvando::resetGlobals(e.contentWidth(), e.contentHeight());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int scrollFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 240;
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_setenv("SDL_RENDER_DRIVER", "opengles2", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);

    const auto scratch = bench::scratchDocuments("editor");
    if (!scratch) return 1;
    const std::filesystem::path docs = *scratch;
    if (!lurvando::funsL::load().ok()) return 1;

    engine::Engine engine;
    engine::EngineConfig config;
    config.hidden = true;
    config.windowWidth = 360;
    config.windowHeight = 720;
    if (!engine.init(config)) return 1;
    // The frame times are wall-clock times of a software renderer: on a shared machine they follow
    // its load, which is printed with them.
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("renderer %s, content %gx%g, %d scroll frames, load average %s\n", engine.rendererName().c_str(),
                engine.contentWidth(), engine.contentHeight(), scrollFrames, load.c_str());
    // A short column first: it warms the caches (fonts, pictures, shaders) and shows the cost of a
    // frame that draws a screenful of blocks whatever the column's length.
    Figures w = run(engine, 24, 60);
    std::printf("N 24: open %.1f ms, scroll frame median %.2f ms, worst %.2f ms (main thread %.2f / %.2f ms)\n",
                w.openMs, w.medianMs, w.worstMs, w.cpuMedianMs, w.cpuWorstMs);
    double open2000 = 0;
    for (int n : {2000, 10000}) {
        Figures f = run(engine, n, scrollFrames);
        std::printf("N %d (%zu drawn): open to first frame %.1f ms, scroll frame median %.2f ms, worst %.2f ms "
                    "(main thread %.2f / %.2f ms)\n",
                    n, f.blocks, f.openMs, f.medianMs, f.worstMs, f.cpuMedianMs, f.cpuWorstMs);
        if (n == 2000) open2000 = f.openMs;
    }
    engine.shutdown();
    std::filesystem::remove_all(docs);
    std::printf("editor-open-ms %.1f\n", open2000);
    return 0;
}
