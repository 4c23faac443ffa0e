/*
 * Writes a complete small project to disk and makes it the one entry of the project list. The
 * helpers at the top turn number texts into formula tokens and block records, sampleScripts
 * strings these into scripts, and makeSampleProject hands them to the record writers. It works in
 * a fixed order: a free number, folders, pictures, records, settings. The settings come last, so
 * the project list is not touched until every folder and record has been written.
 */
#include "lurvando/frame/storage/sampleProject.h"

#include <algorithm>
#include <set>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

// Builds the call as one flat token list, with the bracket and the comma as tokens of their own.
// randomCall("-300", "300") gives 11 tokens: "random", "(", four for -300, ",", three for 300 and
// ")".
Formula randomCall(std::string_view low, std::string_view high) {
    Formula f{functionToken("random"), functionToken("(")};
    Formula a = numberFormula(low), b = numberFormula(high);
    f.insert(f.end(), a.begin(), a.end());
    f.push_back(functionToken(","));
    f.insert(f.end(), b.begin(), b.end());
    f.push_back(functionToken(")"));
    return f;
}

BlockRecord block(std::string name, std::vector<Formula> formulas = {}) {
    BlockRecord r{std::move(name), {}, true};
    for (auto& f : formulas) r.params.emplace_back(std::move(f));
    return r;
}

BlockRecord setPosition(std::string_view x, std::string_view y) {
    return block("setPosition", {numberFormula(x), numberFormula(y)});
}
// The seconds come first in the stored parameters, before x and y; a block's parameters are told
// apart by position alone.
BlockRecord glide(std::string_view seconds, std::string_view x, std::string_view y) {
    return block("transitionPosition", {numberFormula(seconds), numberFormula(x), numberFormula(y)});
}
// Opens a body that a later block("endTimer") must close. The records are a flat list, so nesting
// shows only in the order of these two.
BlockRecord timer(std::string_view count, std::string_view seconds) {
    return block("timer", {numberFormula(count), numberFormula(seconds)});
}

// The numbers of the project_<k> entries of the documents folder, whatever they are.
std::set<std::int32_t> projectFolderNumbers() {
    std::set<std::int32_t> numbers;
    std::error_code ec;
    // The error_code forms keep the listing from throwing: an unreadable folder ends the loop and
    // leaves the numbers gathered so far. Only exact names count, so "project_7" gives 7 while
    // "project_07" is skipped.
    for (fs::directory_iterator it(engine::Paths::documentsDir(), ec), end; !ec && it != end; it.increment(ec))
        if (auto id = parseProjectFolderName(it->path().filename().string())) numbers.insert(id->value());
    return numbers;
}

// The braced list is evaluated in full, left to right, before the call. So every write in it is
// attempted even when an earlier one failed, and the first failure in list order is the one
// reported.
Result<void> firstError(std::initializer_list<Result<void>> results) {
    for (const auto& r : results)
        if (!r) return r;
    return {};
}

}  // namespace

std::vector<BlockRecord> sampleScripts(int object) {
    switch (object) {
        case 2:
            // The second timer opens inside the first, hence the two endTimer blocks at the end.
            // The first glide covers 720 in 5 seconds and the later ones 1440 in 10, both 144 a
            // second, so the speed stays the same after the jump back to 720.
            return {block("start"),       setPosition("0", "0"),       glide("5", "-720", "0"), timer("1", "5"),
                    setPosition("720", "0"), glide("10", "-720", "0"), timer("0", "10"),        setPosition("720", "0"),
                    glide("10", "-720", "0"), block("endTimer"),        block("endTimer")};
        case 3:
            // Starts at 720, one width behind object 2, and moves at the same 144 a second, so the
            // two clouds stay 720 apart.
            return {block("start"),     setPosition("720", "0"), glide("10", "-720", "0"), timer("0", "10"),
                    setPosition("720", "0"), glide("10", "-720", "0"), block("endTimer")};
        case 4: {
            // The random calls are stored as formulas, so the script holds the ranges and not
            // numbers picked while the sample is made.
            auto wander = [] {
                return block("transitionPosition", {numberFormula("1"), randomCall("-300", "300"), randomCall("-200", "200")});
            };
            // Here the first timer is closed before the second opens, so the two stand side by
            // side, unlike those of object 2.
            return {block("start"),    wander(), timer("0", "1"), wander(), block("endTimer"),
                    timer("0", "0.2"), block("nextImage"), block("endTimer")};
        }
        default: return {};
    }
}

// A failed folder or record step returns at once and leaves on disk what was already made. The
// next run then finds that number taken and moves on to another.
Result<SampleProject> makeSampleProject() {
    const fs::path& docs = engine::Paths::documentsDir();
    std::set<std::int32_t> taken = projectFolderNumbers();
    // Finds the smallest unused number, not the one after the highest: with folders 1, 2 and 5 on
    // disk, n becomes 3.
    std::int32_t n = 1;
    while (taken.count(n)) ++n;
    auto projectId = Id::make(n);
    if (!projectId) return refusedError("no free project folder number");
    Id p = *projectId;
    // Id::make gives nothing for a number out of range; the constants used here and below are
    // small and positive, so the results can be dereferenced unchecked.
    Id s1 = *Id::make(1);
    SceneRef scene{p, s1};
    auto object = [&](int o) { return ObjectRef{p, s1, *Id::make(o)}; };

    // 1. Folders.
    if (auto r = funsL::makeFolder(projectFolder(p)); !r) return r.error();
    if (auto r = funsL::makeFolder(sceneFolder(scene)); !r) return r.error();
    for (int o = 1; o <= 4; ++o)
        if (auto r = funsL::makeFolder(objectFolder(object(o))); !r) return r.error();

    // 2. Pictures, copied byte for byte from the resources.
    SampleProject made{p, true};
    const fs::path sprites = engine::Paths::resourceDir() / "sprites";
    // Targets are relative to the documents folder. Image ids run on from 1 to 5 across the
    // objects and do not restart in each, and they must agree with the ids in the images table
    // below.
    const std::pair<const char*, std::string> pictures[] = {
        {"sprite_1.png", projectFolder(p) + "/icon.png"},
        {"sprite_1.png", sceneFolder(scene) + "/icon.png"},
        {"sprite_2.png", imageFile(object(1), *Id::make(1))},
        {"sprite_3.png", imageFile(object(2), *Id::make(2))},
        {"sprite_3.png", imageFile(object(3), *Id::make(3))},
        {"sprite_4.png", imageFile(object(4), *Id::make(4))},
        {"sprite_5.png", imageFile(object(4), *Id::make(5))},
    };
    for (const auto& [source, target] : pictures)
        if (!copyFileAtomically(sprites / source, docs / target, docs)) made.picturesCopied = false;

    // 3. Records.
    const std::vector<VariableEntry> none;
    const std::vector<NamedId> noSounds;
    ProjectOptions options;
    options.orientation = Orientation::Vertical;
    options.aspectRatio = false;
    options.displayWidth = 720;
    options.displayHeight = 1420;
    auto named = [](const char* name, int id) { return NamedId{name, *Id::make(id)}; };
    std::vector<ObjectsEntry> objects{named("Фон", 1), named("Облака1", 2), named("Облака2", 3), named("Животное", 4)};
    // Row o - 1 belongs to object o, as the loop over the objects reads it.
    const std::vector<NamedId> images[4] = {
        {named("Фон", 1)}, {named("Облака", 2)}, {named("Облака", 3)}, {named("Крылья вверх", 4), named("Крылья вниз", 5)}};

    if (auto r = firstError({
            funsL::writeCounters(p, ProjectCounters{1, 4, 5, 0}),
            funsL::writeScenes(p, {NamedId{words(28), s1}}),
            funsL::writeObjects(scene, objects),
            funsL::writeOptions(p, options),
            funsL::writeFunctions(scene, {}),
            funsL::writeVariables(p, DataFile::Variables, none),
            funsL::writeVariables(p, DataFile::Arrays, none),
        });
        !r)
        return r.error();
    for (int o = 1; o <= 4; ++o) {
        if (auto r = firstError({
                funsL::writeImages(object(o), images[o - 1]),
                funsL::writeScripts(object(o), sampleScripts(o)),
                funsL::writeSounds(object(o), noSounds),
                funsL::writeVariables(object(o), DataFile::Variables, none),
                funsL::writeVariables(object(o), DataFile::Arrays, none),
            });
            !r)
            return r.error();
    }

    // 4. Settings: the sample alone in the list.
    auto settings = funsL::readSettings();
    // Only a missing settings file is replaced by defaults. Any other read error stops here, so a
    // damaged file is not overwritten.
    if (!settings) {
        if (!settings.missing()) return settings.error();
        settings = AppSettings{};
    }
    settings->index = ProjectIndex{{ProjectListEntry{words(43), p}}, {1}, {1}};
    // rbegin is the largest number because the set is sorted, and it may be read only when the set
    // is not empty. With folders 1, 2 and 5 the result is 5 although n is 3; with folder 1 alone
    // it is 2, which is n.
    std::int32_t highest = taken.empty() ? n : std::max(n, *taken.rbegin());
    settings->counterProjects = highest;
    if (auto r = funsL::writeSettings(*settings); !r) return r.error();
    return made;
}

}  // namespace lurvando
