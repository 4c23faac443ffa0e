// Block benchmark: a project of 300 objects, each running `cycleForever` around `goSteps` and
// `editRotateRight`, built and played headless for 600 frames with rendering off.
//
//   ./build/bench_blocks [frames]
//
// Prints the script time per frame and the blocks executed per second, counting three blocks per
// pass (the loop, the move and the turn); the last line is "blocks/s <number>".

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Engine.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const int objects = 300;
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);

    char tmpl[] = "/tmp/lurvando-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::filesystem::path docs = tmpl;
    engine::Paths::setDocumentsDir(docs);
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
            auto t0 = std::chrono::steady_clock::now();
            engine.step(frames);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            double blocks = 3.0 * objects * frames;
            std::printf("objects %d, frames %d\n", objects, frames);
            std::printf("script time per frame %.3f ms\n", seconds * 1000 / frames);
            std::printf("blocks/s %.0f\n", blocks / seconds);
            runner.leave();
        }
    }
    engine.shutdown();
    std::filesystem::remove_all(docs);
    return result;
}
