// Memory benchmark: a project of one scene with N = 3,000 objects, each a copy of the sample's
// bird with its own 200x170 picture file and a forever loop of move and turn, driven through the
// app as a user would: the project list, the scene's objects list, Play for 300 frames, Back,
// Play and Back again, then back to the project list.
//
//   ./build/bench_memory [objects]
//
// At each step it prints the resident memory (VmRSS of /proc/self/status) and the anonymous part
// of it, beside the sum of the pictures' RGBA sizes and the RGBA size of the distinct pictures.
// Targets: the objects list at most 100 MB over the start; the game at most the start plus one
// RGBA copy of each distinct picture plus 20 kB an object; the project list at the end at most
// 1.2 times the start. The last line is "memory/start <resident on the project list at the end /
// resident on the project list at the start>".

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "engine/core/Paths.h"
#include "engine/testing/Harness.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/startup.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/sampleProject.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/game/runner.h"

namespace fs = std::filesystem;

namespace {

struct Resident {
    double totalMb = 0, anonMb = 0;
};

// VmRSS and RssAnon of this process, in MB.
Resident resident() {
    std::ifstream in("/proc/self/status");
    Resident r;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        double kb = 0;
        s >> key >> kb;
        if (key == "VmRSS:") r.totalMb = kb / 1024;
        if (key == "RssAnon:") r.anonMb = kb / 1024;
    }
    return r;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample project, grown to `n` copies of its bird in its one scene. Each copy has its own
// picture file (the bird's bytes) and the script: start, forever { move 5 steps, turn 3 degrees }.
bool writeProject(int n, const lurvando::Id& project) {
    using namespace lurvando;
    const fs::path docs = engine::Paths::documentsDir();
    const fs::path bird = engine::Paths::resourceDir() / "sprites" / "sprite_4.png";
    if (!fs::is_regular_file(bird)) {
        std::fprintf(stderr, "no bird picture at %s\n", bird.string().c_str());
        return false;
    }
    SceneRef scene{project, *Id::make(1)};
    auto block = [](std::string name, std::vector<Formula> formulas = {}) {
        BlockRecord r{std::move(name), {}, true};
        for (auto& f : formulas) r.params.emplace_back(std::move(f));
        return r;
    };
    const std::vector<BlockRecord> script = {block("start"), block("cycleForever"),
                                             block("goSteps", {numberFormula("5")}),
                                             block("editRotateRight", {numberFormula("3")}), block("endCycleForever")};
    std::vector<ObjectsEntry> objects{NamedId{"Фон", *Id::make(1)}};
    const std::vector<VariableEntry> none;
    for (int k = 2; k <= n + 1; ++k) {
        ObjectRef o{project, scene.scene, *Id::make(k)};
        objects.push_back(NamedId{"Птица " + std::to_string(k - 1), o.object});
        std::error_code ec;
        fs::create_directories(docs / objectFolder(o), ec);
        fs::copy_file(bird, docs / imageFile(o, *Id::make(1)), fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
        bool ok = funsL::writeImages(o, {NamedId{"Крылья вверх", *Id::make(1)}}).ok() &&
                  funsL::writeScripts(o, script).ok() && funsL::writeSounds(o, {}).ok() &&
                  funsL::writeVariables(o, DataFile::Variables, none).ok() &&
                  funsL::writeVariables(o, DataFile::Arrays, none).ok();
        if (!ok) return false;
    }
    return funsL::writeObjects(scene, objects).ok() &&
           funsL::writeCounters(project, ProjectCounters{1, n + 1, 5, 0}).ok();
}

struct Pictures {
    double allRgbaMb = 0, distinctRgbaMb = 0;
    std::size_t files = 0, distinct = 0;
};

// The RGBA sizes of the objects' pictures: all of them, and those with distinct bytes.
Pictures measurePictures(int n, const lurvando::Id& project) {
    using namespace lurvando;
    Pictures p;
    std::set<std::string> seen;
    for (int k = 2; k <= n + 1; ++k) {
        ObjectRef o{project, *Id::make(1), *Id::make(k)};
        fs::path file = engine::Paths::documentsDir() / imageFile(o, *Id::make(1));
        SDL_Surface* s = IMG_Load(file.string().c_str());
        if (!s) continue;
        double mb = double(s->w) * s->h * 4 / (1024.0 * 1024.0);
        SDL_FreeSurface(s);
        ++p.files;
        p.allRgbaMb += mb;
        if (seen.insert(readBytes(file)).second) p.distinctRgbaMb += mb;
    }
    p.distinct = seen.size();
    return p;
}

// Prints the resident memory at a step; startMb < 0: this is the start.
Resident report(const char* step, double startMb) {
    Resident r = resident();
    std::printf("%-28s resident %7.1f MB (anonymous %7.1f MB)", step, r.totalMb, r.anonMb);
    if (startMb >= 0) std::printf(", %+7.1f MB over the start", r.totalMb - startMb);
    std::printf("\n");
    std::fflush(stdout);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_setenv("SDL_RENDER_DRIVER", "opengles2", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);

    const auto scratch = bench::scratchDocuments("memory");
    if (!scratch) return 1;
    if (!lurvando::funsL::load().ok()) return 1;
    auto sample = lurvando::makeSampleProject();
    if (!sample || !writeProject(n, sample->project)) {
        std::fprintf(stderr, "the project could not be written\n");
        return 1;
    }
    const Pictures pictures = measurePictures(n, sample->project);

    double endRatio = 0;
    {
        engine::testing::Harness h;
        if (!h.ready()) return 1;
        lurvando::game::GameRunner runner(h.engine());
        lurvando::setPlayHandler([](lurvando::RestoreCallback restore) {
            auto result = lurvando::game::scene_run_game(std::move(restore));
            if (!result.started) std::fprintf(stderr, "the game did not start: %s\n", result.error.c_str());
        });
        lurvando::setObjectsHandler([](const lurvando::ObjectsArgs& back) {
            lurvando::scene_objects(back.objectsListPath, back.projectName, back.sceneName, back.sceneId);
        });
        std::printf("renderer %s, %d objects, pictures: %zu files, RGBA %.1f MB; %zu distinct, RGBA %.2f MB\n",
                    h.engine().rendererName().c_str(), n, pictures.files, pictures.allRgbaMb, pictures.distinct,
                    pictures.distinctRgbaMb);
        auto app = lurvando::startApp(h.engine(), [] { lurvando::scene_projects(); });
        h.step(30);
        const double startMb = report("project list", -1).totalMb;

        auto tap = [&h](const std::string& tag) {
            engine::Handle x = h.findByTag(tag);
            if (!x) std::fprintf(stderr, "nothing tagged %s\n", tag.c_str());
            else h.tap(x);
        };
        tap("row:Мой проект");
        h.step(30);
        const double listMb = report("objects list", startMb).totalMb;

        auto play = [&](const char* during, const char* after) {
            tap("button.play");
            h.step(300);
            double gameMb = report(during, startMb).totalMb;
            h.pressKey("deleteBack");
            h.step(30);
            if (runner.running()) {
                std::fprintf(stderr, "Back did not leave the game\n");
                runner.leave();
                h.step(2);
            }
            report(after, startMb);
            return gameMb;
        };
        const double game1 = play("game, 300 frames", "objects list after Back");
        const double game2 = play("game again, 300 frames", "objects list after Back");

        h.pressKey("deleteBack");
        h.step(30);
        const double endMb = report("project list at the end", startMb).totalMb;

        const double gameBudget = startMb + pictures.distinctRgbaMb + n * 20.0 / 1024;
        std::printf("targets: objects list %.1f MB over the start (at most 100); game %.1f / %.1f MB (at most %.1f); "
                    "end %.2f of the start (at most 1.2)\n",
                    listMb - startMb, game1, game2, gameBudget, endMb / startMb);
        endRatio = endMb / startMb;
        lurvando::setPlayHandler(nullptr);
        lurvando::setObjectsHandler(nullptr);
        lurvando::g.funBack.reset();
        h.stage().clear();
    }
    std::filesystem::remove_all(*scratch);
    std::printf("memory/start %.3f\n", endRatio);
    return 0;
}
