// Hostile games: snippets in a `lua` block of a start script, built by the real composer and run by
// the real runner with a short watchdog. Each must end within its budget, its error must reach the
// user, memory must stay under the cap plus a fixed margin (64 MB: the engine's own growth and the
// pictures of a text while they are made), and the editor must come back usable. Snippets meant
// to end on their own get a roomier budget, so that a loaded machine cannot stop them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/core/Log.h"
#include "engine/services/audio/AudioTestFiles.h"
#include "engine/services/audio/SdlAudio.h"
#include "engine/core/Paths.h"
#include "engine/services/web/CurlWeb.h"
#include "engine/services/web/FakeWeb.h"
#include "engine/services/web/TestHttpServer.h"

namespace lurvando {
namespace {

using Clock = std::chrono::steady_clock;

// A start script whose one block is a `lua` block holding code.
std::string luaScript(const std::string& code) {
    return R"([["start",[]],["lua",[[["text",)" + nlohmann::json(code).dump() + "]]]]]";
}

// Resident memory of this process, in bytes, from /proc; -1 where it cannot be read.
long long statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long long kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}
// Starts measuring the peak from the present resident size; false where the kernel does not offer it.
bool resetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

struct HostileCase {
    const char* name;
    std::string code;
    std::string error;  // the start of the error the user is told; empty: the block fails quietly
    int budgetMs = 150;
    int memoryMb = 64;
    int frames = 3;
    const char* runsIn = "timer";  // where the snippet runs: "timer" (the start script) or "loop" (a pass)
};

std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }

const std::string kStopped = "script stopped: it ran longer than ";
const std::string kMemory = "script stopped: memory limit of ";

std::vector<HostileCase> hostileCases() {
    return {
        {"EndlessLoop", "while true do end", kStopped},
        {"Recursion", "local function f(n) return f(n + 1) + 1 end f(1)", "", 1000},
        {"RecursionThroughPcall", "local function f() pcall(f) end f()", "", 1000},
        {"MemoryGrowth", "local t, s = {}, string.rep('x', 2^20) while true do t[#t + 1] = s .. #t end", kMemory, 1000},
        {"BacktrackingPattern", "string.find(string.rep('a', 40), string.rep('a*', 30) .. 'b')", kStopped},
        // A pass of twenty thousand statements ran 155 s before the watchdog's first check.
        {"LongStraightLineBody",
         [] {
             std::string s = "local x = 0 while true do ";
             for (int i = 0; i < 20000; ++i) s += "x = x + 1 ";
             return s + "end";
         }(),
         kStopped},
        {"PcallLoop", "while true do pcall(function() while true do end end) end", kStopped},
        {"CoroutineLoop",
         "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) while true do co() end",
         kStopped},
        // C functions that call back into Lua, nested until the nesting bound refuses.
        {"NestedCoroutines", "local function f() local co = coroutine.create(f) coroutine.resume(co) end f()", "", 1000},
        {"NestedWraps", "local function f() coroutine.wrap(f)() end f()", "", 1000},
        {"GsubInGsub", "local function f() return (string.gsub('a', 'a', f)) end f()", "", 1000},
        {"Utf8GsubInUtf8Gsub", "local function f() return (utf8.gsub('я', 'я', f)) end f()", "", 1000},
        {"SortInSort", "local function f() table.sort({1, 2}, function() f() return false end) end f()", "", 1000},
        // Thirty thousand nested groups made over thirty frames: refused past the depth cap, and what
        // was made is drawn and removed.
        {"DeepGroupsOverFrames",
         "local last = gfx.group() timer.start(0, function() for i = 1, 1000 do local g = gfx.group() last:insert(g) "
         "last = g end end, 30)",
         "", 150, 64, 32},
        {"XpcallLoopingHandler", "xpcall(function() while true do end end, function() while true do end end)", kStopped},
        {"XpcallErrorLoopingHandler", "xpcall(function() error('x') end, function() while true do end end)", kStopped},
        {"XpcallInCoroutine",
         "coroutine.wrap(function() xpcall(function() while true do end end, function() while true do end end) end)()",
         kStopped},
        {"PlainFind",
         "local s, p = string.rep('a', 2^21), string.rep('a', 2^15) .. 'b' while true do string.find(s, p, 1, true) end",
         kStopped},
        {"Utf8PlainFind",
         "local s, p = string.rep('я', 2^20), string.rep('я', 2^14) .. 'b' while true do utf8.find(s, p, 1, true) end",
         kStopped, 150, 256},  // each call decodes the text anew: room for the garbage
        // Four million numbers made over forty frames (small passes, so that even a slow, instrumented
        // build fills them inside the budget), then sorted in one call.
        {"SortOfMillions",
         "local t, n, id = {}, 0 id = timer.start(0, function() for i = n + 1, n + 100000 do t[i] = (i * 7919) % 1000003 end "
         "n = n + 100000 if n >= 4000000 then timer.cancel(id) timer.start(0, function() table.sort(t) sorted = true end) end "
         "end, 0)",
         kStopped, 150, 256, 50},
        {"JsonEncodeOfRepeatedText",
         "local s = string.rep('x', 1000) local t = {} for i = 1, 60000 do t[i] = s end encoded = json.encode(t)", "",
         1000},
        // Empty arrays: LuaJIT's numbers take half the room of PUC Lua's, and four million of them fit
        // under the cap, while a text of millions of tables does not on either.
        {"JsonDecodeOfMillions", "decoded = json.decode('[' .. string.rep('[],', 2700000) .. '1]')", kMemory, 1000},
        {"WrappedTextAtTheLargestSize",
         "local w = {} for i = 1, 1000 do w[i] = 'слово' end "
         "label = gfx.text{text = table.concat(w, ' '), width = 720, height = 190, size = 512}",
         "", 1000},
        {"OneLongLine", "label = gfx.text{text = string.rep('Ш', 6000), size = 512}", "", 1000},
        // Each text renders up to its pixel cap; together they would take gigabytes.
        {"ManyLargeTexts", "for i = 1, 200 do gfx.text{text = string.rep('Ш ', 3000) .. i, width = 720, size = 512} end",
         kMemory, 1000},
        // Passes that each do much work: checked once per thousand passes, these ran for seconds to
        // minutes before their first check.
        {"CollectionPerPass", "local t = {} for i = 1, 500000 do t[i] = {} end while true do collectgarbage() end",
         kStopped, 150, 256},
        {"CollectionStepPerPass", "local t = {} for i = 1, 500000 do t[i] = {} end while true do collectgarbage('step', 1e6) end",
         kStopped, 150, 256},
        {"RepPerPass", "while true do local s = string.rep('x', 2^25) end", kStopped, 150, 256},
        {"RepWithSeparatorPerPass", "while true do local s = string.rep('x', 2^22, 'yyy') end", kStopped, 150, 256},
        {"UpperPerPass", "local s = string.rep('x', 2^23) while true do local u = s:upper() end", kStopped, 150, 256},
        {"ReversePerPass", "local s = string.rep('xy', 2^23) while true do local u = s:reverse() end", kStopped, 150, 256},
        {"FormatPerPass", "local s = string.rep('x', 2^23) while true do local u = string.format('%s%s', s, s) end",
         kStopped, 150, 256},
        {"TableConcatPerPass",
         "local t = {} for i = 1, 2^17 do t[i] = string.rep('x', 128) end while true do local s = table.concat(t) end",
         kStopped, 150, 256},
        {"JoinPerPass", "local s = string.rep('x', 2^24) while true do local u = s .. s end", kStopped, 150, 256},
        {"LoadstringPerPass",
         "local src = 'local x = 1 ' .. string.rep('x = x + 1 ', 100000) while true do loadstring(src) end", kStopped,
         150, 256},
        {"PrintPerPass", "local s = string.rep('x', 2^24) while true do print(s) end", kStopped, 150, 256},
        // Engine objects a game makes, each charged to its cap while the engine holds it.
        {"TimersWithoutEnd", "while true do timer.start(1e9, function() end) end", kMemory, 1000},
        {"LoopsWithoutEnd", "while true do timer.loop(1e9, function() end) end", kMemory, 1000},
        {"TransitionsWithoutEnd", "local g = gfx.group() while true do transition.to(g, {time = 1e9, x = 1}) end",
         kMemory, 1000},
        {"LinePointsWithoutEnd", "local l = gfx.line(0, 0, 1, 1) while true do l:append(1, 2) end", kMemory, 1000},
        // Two thousand bodies on one point took a gigabyte and 16 s a frame: past the world's bound
        // they are refused, and the thousand it holds step within the budget.
        {"PileOfBodiesOnOnePoint",
         "physics.start() for i = 1, 2000 do physics.addBody(gfx.rect(360, 300, 20, 20), 'dynamic') end", "", 150, 64, 10},
        // Timers that end give their charge back: 400,000 over twenty frames, twice what the cap holds at once.
        {"TimersThatEnd",
         "timer.start(0, function() for i = 1, 20000 do timer.start(0, function() end) end end, 20)", "", 1000, 64, 22},
        // The same inside a pass of the game's loops, where the stop ends the pass's loop.
        {"EndlessLoopInAPass", "timer.loop(0, function() while true do end end, 0)", kStopped, 150, 64, 3, "loop"},
        {"PcallLoopInAPass", "timer.loop(0, function() while true do pcall(function() while true do end end) end end, 0)",
         kStopped, 150, 64, 3, "loop"},
        {"XpcallLoopingHandlerInAPass",
         "timer.loop(0, function() xpcall(function() error('x') end, function() while true do end end) end, 0)", kStopped,
         150, 64, 3, "loop"},
        {"CoroutineLoopInAPass",
         "timer.loop(0, function() local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) "
         "while true do co() end end, 0)",
         kStopped, 150, 64, 3, "loop"},
        {"MemoryGrowthInAPass",
         "timer.loop(0, function() local t, s = {}, string.rep('x', 2^20) while true do t[#t + 1] = s .. #t end end, 0)",
         kMemory, 1000, 64, 3, "loop"},
        {"LoopsWithoutEndInAPass", "timer.loop(0, function() while true do timer.loop(1e9, function() end) end end, 0)",
         kMemory, 1000, 64, 3, "loop"},
        {"RecursionInAPass", "timer.loop(0, function() local function f(n) return f(n + 1) + 1 end f(1) end, 0)", "", 1000,
         64, 3, "loop"},
    };
}

class HostileGame : public testing::GameFixture, public ::testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        engine::log::setSink([this](engine::log::Level, const std::string& m) { logged.push_back(m); });
    }
    void TearDown() override {
        engine::log::setSink(nullptr);
        GameFixture::TearDown();
    }

    void useLimits(int budgetMs, int memoryMb) {
        runner.reset();
        engine::lua::Limits limits;
        limits.callTime = std::chrono::milliseconds(budgetMs);
        limits.memoryBytes = std::size_t(memoryMb) << 20;
        runner = std::make_unique<game::GameRunner>(harness->engine(), limits);
    }
    bool loggedWith(const std::string& text) const {
        for (const auto& m : logged)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    // After a hostile game: Back leaves it, the calling screen is back, and a plain game runs.
    void expectTheEditorUsable() {
        runner->leave();
        EXPECT_LE(restored, 1);
        EXPECT_FALSE(runner->running());
        EXPECT_TRUE(editor.alive());
        EXPECT_EQ(harness->stage().numChildren(harness->stage().root()), 1u) << "only the editor is on the stage";
        writeSimpleProject({{1, "[]"}, {2, luaScript("fine = 42")}});
        ASSERT_TRUE(runner->run([this] { ++restored; }).started);
        harness->step(2);
        EXPECT_EQ(number("fine"), 42);
        runner->leave();
    }

    std::string lastLines() const {
        std::string out;
        for (const auto& m : logged)
            if (m.rfind("game program", 0) != 0) out += "\n  " + m.substr(0, 300);
        return out;
    }

    std::vector<std::string> logged;
    int restored = 0;
};

TEST_P(HostileGame, EndsWithinItsBudgetUnderTheCapAndTheEditorComesBack) {
    const HostileCase& c = GetParam();
    useLimits(c.budgetMs, c.memoryMb);
    writeSimpleProject({{1, "[]"}, {2, luaScript(c.code)}});
    // The address sanitizer holds freed memory in quarantine and adds shadow memory, so resident
    // memory says nothing about the game there; the Lua cap below is checked on every build.
    bool peakReadable = resetPeakResident() && !kAddressSanitizer;
    long long before = statusBytes("VmRSS:");
    auto t0 = Clock::now();
    auto r = runner->run([this] { ++restored; });
    ASSERT_TRUE(r.started) << r.error;
    for (int i = 0; i < c.frames; ++i) {
        auto f0 = Clock::now();
        harness->step(1);
        // One frame never runs much past the budget (generous for slow, instrumented builds).
        EXPECT_LT(Clock::now() - f0, std::chrono::milliseconds(3 * c.budgetMs + 1500)) << "frame " << i;
    }
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(c.frames * (3 * c.budgetMs) + 3000));
    if (std::string(c.name) == "SortOfMillions") {
        EXPECT_TRUE(loggedWith("in function 'sort'")) << "stopped in the sort";
    }
    if (c.error.empty()) {
        // Refused or done in C within the cap (a slow, instrumented build may still run out of time).
        for (const auto& m : logged) EXPECT_EQ(m.find(kMemory), std::string::npos) << m.substr(0, 300);
    } else {
        EXPECT_TRUE(loggedWith("game: " + std::string(c.runsIn) + ": " + c.error))
            << "the error must be reported; logged " << logged.size() << ": " << lastLines();
    }
    // A game's log is bounded, whatever it prints.
    std::size_t loggedBytes = 0;
    for (const auto& m : logged) loggedBytes += m.size();
    EXPECT_LT(loggedBytes, std::size_t(4) << 20);
    long long peak = statusBytes("VmHWM:");
    if (peakReadable && before > 0 && peak > 0) {
        long long grown = peak - before;
        EXPECT_LT(grown, (long long)(c.memoryMb + 64) << 20) << "resident memory grew by " << (grown >> 20) << " MB";
    }
    if (runner->host()) {
        EXPECT_LE(runner->host()->state().memoryUsed(), std::size_t(c.memoryMb) << 20);
    }
    expectTheEditorUsable();
}

INSTANTIATE_TEST_SUITE_P(Snippets, HostileGame, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

// Sound files of a shared project, played on the real mixer: each is refused before the decoder
// sees it or charged to the game's cap once loaded, never a crash. Two sounds loaded and played
// again and again were decoded whole, each copy outside the cap, to 5 GB in one call.
TEST_F(HostileGame, SoundFilesAreRefusedOrChargedNeverACrash) {
    engine::services::audio::SdlAudio audio(harness->engine().tasks());
    if (!audio.hasOutput()) GTEST_SKIP() << "no audio device, not even SDL's disk driver";
    const std::string kLoadOne =
        "local ok, e = pcall(function() audio.play(audio.loadStream('project_1/s.mp3', 'documents')) end) "
        "refusal = tostring(e)";
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string code;   // loads 'project_1/s.mp3' (and 't.mp3', a copy)
        std::string error;  // a part of the error the game caught (in `refusal`) or the log shows
    } cases[] = {
        {"a long MP3 at the lowest rate (1 MB, 1000 s)", audiotest::makeLowRateMp3(1000), kLoadOne,
         "longer than a sound may (300 s)"},
        {"a WAV of a day at 1 Hz", audiotest::makeWav(86400, 1), kLoadOne, "longer than a sound may (300 s)"},
        {"a WAV of 0 channels", audiotest::wavWith(audiotest::kChannels, 0, 2), kLoadOne, "cannot decode WAV"},
        // The cap stops the call: no pcall sees it, the log does.
        {"two sounds loaded and played again and again", audiotest::makeLowRateMp3(120),
         "for i = 1, 200 do audio.play(audio.loadStream(i % 2 == 0 and 'project_1/s.mp3' or 'project_1/t.mp3', "
         "'documents')) end",
         kMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        restored = 0;
        useLimits(2000, 64);
        runner->setDevices(&audio, nullptr);
        writeSimpleProject({{1, "[]"}, {2, luaScript(c.code)}});
        for (const char* name : {"s.mp3", "t.mp3"})
            std::ofstream(docs / "project_1" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        ASSERT_TRUE(runner->run([this] { ++restored; }).started);
        harness->step(2);
        std::string refusal;
        if (runner->host()) {
            lua_State* L = runner->host()->state().L();
            lua_getglobal(L, "refusal");
            if (lua_isstring(L, -1)) refusal = lua_tostring(L, -1);
            lua_pop(L, 1);
            EXPECT_LE(runner->host()->state().memoryUsed(), std::size_t(64) << 20);
        }
        EXPECT_TRUE(refusal.find(c.error) != std::string::npos || loggedWith(c.error)) << refusal << lastLines();
        expectTheEditorUsable();
        runner->setDevices(nullptr, nullptr);
    }
}

// Requests hold their own copies of the address and headers until they end: a long one is refused
// by the call that makes it, naming it.
TEST_F(HostileGame, LongWebAddressesAndHeadersAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"network.get('http://a/' .. string.rep('a', 2^22), nil, function() end)", "network.get (url): an address of at most "},
        {"network.download('http://a/' .. string.rep('a', 2^22), nil, 'f.txt', function() end)",
         "network.download (url): an address of at most "},
        {"network.get('http://a/', {x = string.rep('a', 2^23)}, function() end)", "network.get (headers): headers of at most "},
        {"network.get('http://a/', {x = string.rep('a', 9000), y = string.rep('a', 9000)}, function() end)",
         "network.get (headers): headers of at most "},
    };
    for (const auto& [call, error] : cases) {
        SCOPED_TRACE(call);
        nlohmann::json text = error;
        writeSimpleProject({{1, "[]"}, {2, luaScript("local ok, e = pcall(function() " + call +
                                                      " end) refused = (not ok and string.find(e, " + text.dump() +
                                                      ", 1, true)) and 1 or 0")}});
        ASSERT_TRUE(runner->run([this] { ++restored; }).started);
        harness->step(2);
        EXPECT_EQ(number("refused"), 1);
        runner->leave();
    }
}

// Downloads without end filled the shared temporary folder (1.2 GB in 25 s) and stayed after the
// game: a game's downloads now stop at its quota, in a folder of its own that goes with it.
TEST_F(HostileGame, DownloadsStopAtTheQuotaAndTheirFolderGoesWithTheGame) {
    engine::services::web::FakeWeb web(harness->engine().tasks());
    useLimits(150, 64);
    runner->setNetwork(&web, nullptr);
    writeSimpleProject({{1, "[]"},
                        {2, luaScript("failed = 0 for i = 1, 80 do network.download('https://example.com/' .. i, nil, "
                                      "'f' .. i .. '.bin', function(e) if e.isError then failed = failed + 1 end end) end")}});
    ASSERT_TRUE(runner->run([this] { ++restored; }).started);
    harness->step(1);
    ASSERT_EQ(web.sent().size(), 80u);
    for (const auto& s : web.sent()) web.respond(s.id, {200, "", std::string(1 << 20, 'x'), {}});
    harness->step(2);
    EXPECT_EQ(number("failed"), 80 - 64) << "64 MB fit, the rest are refused";
    auto gameFolders = [] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(engine::Paths::temporaryDir()))
            if (e.path().filename().string().rfind("game-", 0) == 0) ++n;
        return n;
    };
    EXPECT_EQ(gameFolders(), 1);
    runner->leave();
    EXPECT_EQ(gameFolders(), 0);
    runner->setNetwork(nullptr, nullptr);
}

// Callbacks that each loop, or each run close to the budget, used to take a budget each per frame,
// without end. Now a frame holds one budget for all of them, and after three frames used up in a
// row the runner ends the game and shows why, naming the object and the line.
TEST_F(HostileGame, AGameBusyFrameAfterFrameIsEndedWithItsObjectNamed) {
    // Five start scripts, each a counted loop of a billion passes: the program's own code.
    std::string counted;
    for (int i = 0; i < 5; ++i)
        counted += std::string(counted.empty() ? "[" : ",") +
                   R"(["start",[]],["for",[[["number",1]],[["number",1],["number",0],["number",0],["number",0],)"
                   R"(["number",0],["number",0],["number",0],["number",0],["number",0],["number",0]],["globalVariable",1]]],)"
                   R"(["endFor",[]])";
    counted += "]";
    // Name, script, the error shown (or a part of it), frames until the end.
    const std::tuple<const char*, std::string, std::string, int> cases[] = {
        {"looping timers", luaScript("for i = 1, 5 do timer.start(0, function() while true do end end, 0) end"),
         "Ошибка:scene_1/object_2:1: script stopped: the game used up its time of 150 ms per frame in 3 frames in a "
         "row (object \"obj2\") строка:1", 5},
        {"timers just under the budget",
         luaScript("for i = 1, 5 do timer.start(0, function() local t = os.clock() while os.clock() - t < 0.1 do end "
                   "end, 0) end"),
         "Ошибка:scene_1/object_2:1: script stopped: the game used up its time of 150 ms per frame in 3 frames in a "
         "row (object \"obj2\") строка:1", 5},
        // The start scripts run in the first frame, the timers above from the second; the game
        // is left at the start of the frame after the third used up.
        {"counted loops of blocks", counted, "(object \"obj2\") строка:", 4},
    };
    for (const auto& [name, script, want, endFrame] : cases) {
        SCOPED_TRACE(name);
        restored = 0;
        useLimits(150, 64);
        std::vector<std::string> shown;
        runner->setStopHandler([&](const std::string& t) { shown.push_back(t); });
        writeSimpleProject({{1, "[]"}, {2, script}});
        testing::writeFile(docs / "project_1/variables.txt", R"([[1,"a"]])");
        ASSERT_TRUE(runner->run([this] { ++restored; }).started);
        int frames = 0;
        while (runner->running() && frames < 10) {
            auto f0 = Clock::now();
            harness->step(1);
            ++frames;
            EXPECT_LT(Clock::now() - f0, std::chrono::milliseconds(3 * 150 + 1500)) << "frame " << frames;
        }
        EXPECT_FALSE(runner->running());
        EXPECT_EQ(frames, endFrame) << "three frames used up in a row";
        EXPECT_EQ(restored, 1);
        ASSERT_EQ(shown.size(), 1u);
        const std::string& t = shown[0];
        if (want.rfind("Ошибка:", 0) == 0) {
            EXPECT_EQ(t, want);
        } else {
            EXPECT_EQ(t.rfind("Ошибка:game:", 0), 0u) << t;
            EXPECT_NE(t.find(want), std::string::npos) << t;
        }
        restored = 0;
        expectTheEditorUsable();
    }
}

// What a game made goes with it, also what it put into the calling screen's own groups.
TEST_F(HostileGame, ItsDisplayObjectsGoWhenItEnds) {
    useLimits(150, 64);
    engine::Display inner = harness->stage().newGroup(editor.handle());
    (void)inner;
    writeSimpleProject({{1, "[]"},
                        {2, luaScript("local editor = gfx.stage:child(1) "
                                      "hidden = gfx.text{text = 'left behind?'} editor:insert(hidden) "
                                      "editor:child(1):insert(gfx.rect(0, 0, 10, 10))")}});
    ASSERT_TRUE(runner->run([this] { ++restored; }).started);
    harness->step(2);
    ASSERT_EQ(harness->stage().numChildren(editor.handle()), 2u);
    ASSERT_EQ(harness->stage().numChildren(inner.handle()), 1u);
    runner->leave();
    EXPECT_EQ(harness->stage().numChildren(editor.handle()), 1u);
    EXPECT_EQ(harness->stage().numChildren(inner.handle()), 0u);
    EXPECT_TRUE(inner.alive());
}

// A web block's request that a server answers with a redirect to a service on this machine gets
// the refusal, never the service's answer.
TEST_F(HostileGame, ARedirectToThisMachineIsRefused) {
    int secretAsked = 0;
    webtest::TestHttpServer secret([&](const webtest::SeenRequest&) {
        ++secretAsked;
        webtest::Reply r;
        r.body = "private";
        return r;
    });
    webtest::TestHttpServer front([&](const webtest::SeenRequest&) {
        webtest::Reply r;
        r.status = 302;
        r.reason = "Found";
        r.headers = {{"Location", secret.url("/private")}};
        return r;
    });
    engine::services::web::WebOptions o;
    unsigned frontPort = unsigned(front.port());
    o.allowLocal = [frontPort](const std::string& a, unsigned port) { return a == "127.0.0.1" && port == frontPort; };
    engine::services::web::CurlWeb web(harness->engine().tasks(), o);
    useLimits(150, 64);
    runner->setNetwork(&web, nullptr);
    writeSimpleProject({{1, "[]"},
                        {2, luaScript("network.get('" + front.url("/start") +
                                      "', nil, function(e) answer = e.isError and ('error: ' .. e.error) or e.body end)")}});
    ASSERT_TRUE(runner->run([this] { ++restored; }).started);
    auto deadline = Clock::now() + std::chrono::seconds(20);
    lua_State* L = runner->host()->state().L();
    std::string answer;
    while (Clock::now() < deadline && answer.empty()) {
        harness->step(1);
        lua_getglobal(L, "answer");
        if (lua_isstring(L, -1)) answer = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    EXPECT_EQ(answer, "error: refused: 127.0.0.1 is on this machine or the local network");
    EXPECT_EQ(secretAsked, 0);
    runner->leave();
}

}  // namespace
}  // namespace lurvando
