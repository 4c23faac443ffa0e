// The network table: GET and downloads answered on the frame loop under the game's owner tag, and
// links handed to the URL opener. Answers that come after the game ended must never reach it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Paths.h"
#include "engine/lua/fixture.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/services/web/FakeWeb.h"
#include "support/images.h"

using namespace engine;
using luatest::Game;

namespace {

// Puts a game host with a fake web and a fake URL opener in place of the plain one of the base
// fixture. Requests wait in web until a test calls respond, and the answer reaches the script on
// the next h.step. The config holds bare pointers to web and urls, so both must outlive game.
class Network : public Game {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        web = std::make_unique<services::web::FakeWeb>(h.engine().tasks());
        GameHostConfigured();
    }
    // The game goes first because it points at web. Left to the destructors the order would be the
    // wrong one: members of this class are destroyed before those inherited from the base, game
    // among them.
    void TearDown() override {
        game.reset();
        web.reset();
    }
    void GameHostConfigured(bool ownFolder = false, std::size_t quota = std::size_t(64) << 20) {
        // Drops the old host before the new one is built. Assignment alone would construct the new
        // host first, so two would share the engine for a moment.
        game.reset();
        lua::GameHostConfig c;
        c.ownTemporaryFolder = ownFolder;
        c.downloadQuotaBytes = quota;
        c.errorSink = [this](const std::string& m) { errors.push_back(m); };
        c.web = web.get();
        c.urlOpener = &urls;
        game = std::make_unique<lua::GameHost>(h.engine(), c);
    }

    std::unique_ptr<services::web::FakeWeb> web;
    services::FakeUrlOpener urls;
};

}  // namespace

// A 404 is an answer like any other for get: isError stays false, and the script sees the status
// and the body.
TEST_F(Network, GetAnswersOnTheFrameLoopWithHeadersAndOwner) {
    run(R"(
        got = nil
        network.get("https://example.com/a", {["User-Agent"] = "agent"}, function(e)
            got = e.status .. "|" .. e.body .. "|" .. tostring(e.isError)
        end)
    )");
    ASSERT_EQ(web->sent().size(), 1u);
    EXPECT_EQ(web->sent()[0].url, "https://example.com/a");
    // Exactly one header, the script's own: the host adds none to the request.
    ASSERT_EQ(web->sent()[0].headers.size(), 1u);
    EXPECT_EQ(web->sent()[0].headers[0].value, "agent");
    services::web::Response answer;
    answer.status = 404;
    answer.body = "missing";
    ASSERT_TRUE(web->respond(web->sent()[0].id, answer));
    EXPECT_EQ(eval("got"), "nil");  // not before the frame loop ran
    h.step(1);
    EXPECT_EQ(eval("got"), "404|missing|false");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Network, AnswersAfterTheGameEndedAreDropped) {
    run(R"(
        network.get("https://example.com/a", nil, function(e) print("late") end)
        network.download("https://example.com/i.png", nil, "late.png", function(e) print("late") end)
    )");
    ASSERT_EQ(web->sent().size(), 2u);
    // After shutdown sent() still lists both requests, so their ids can be used, but respond
    // returns false because nobody waits for them.
    game->shutdown();
    EXPECT_FALSE(web->respond(web->sent()[0].id, services::web::Response{200, "", "body", {}}));
    EXPECT_FALSE(web->respond(web->sent()[1].id, services::web::Response{200, "", "png", {}}));
    // A step gives an answer that was queued by mistake the chance to run or to write its file.
    h.step(1);
    EXPECT_EQ(web->pending(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Paths::temporaryDir() / "late.png"));
}

// Unlike get, a download counts a 500 as an error, and the body that came with it, "oops", is not
// left behind as a file.
TEST_F(Network, DownloadReportsTheFileOnlyWhenWhole) {
    run(R"(
        results = {}
        local function record(e) table.insert(results, e.fileName .. ":" .. tostring(e.isError) .. ":" .. e.status) end
        network.download("https://example.com/1.png", nil, "net_ok.png", record)
        network.download("https://example.com/2.png", nil, "net_bad.png", record)
    )");
    ASSERT_EQ(web->sent().size(), 2u);
    web->respond(web->sent()[0].id, services::web::Response{200, "", "data", {}});
    web->respond(web->sent()[1].id, services::web::Response{500, "", "oops", {}});
    h.step(1);
    EXPECT_EQ(eval("results[1]"), "net_ok.png:false:200");
    EXPECT_EQ(eval("results[2]"), "net_bad.png:true:500");
    EXPECT_TRUE(std::filesystem::exists(Paths::temporaryDir() / "net_ok.png"));
    EXPECT_FALSE(std::filesystem::exists(Paths::temporaryDir() / "net_bad.png"));
    // This host has no folder of its own, so the download went to the shared temporary folder and
    // has to be cleared by hand.
    std::filesystem::remove(Paths::temporaryDir() / "net_ok.png");
}

TEST_F(Network, RefusesUnplainNamesAndHandsOnlyWebLinksToTheBrowser) {
    EXPECT_NE(failure(R"(network.download("https://e.com/x", nil, "../x.png", function() end))")
                  .find("plain file name"),
              std::string::npos);
    // A link that is not for the web gives false and raises nothing, while a bad file name above
    // is an error. Only the first link reaches the opener.
    EXPECT_EQ(eval(R"(network.openURL("https://example.com"))"), "true");
    EXPECT_EQ(eval(R"(network.openURL("file:///etc/passwd"))"), "false");
    EXPECT_EQ(urls.opened(), std::vector<std::string>{"https://example.com"});
}

// Each link starts a program: a game hands on one per half second and the rest are dropped.
TEST_F(Network, LinksAreHandedOnAtMostOnePerHalfSecond) {
    // All 50 calls run within one frame, so only i = 1 is accepted and opened ends at 1.
    run("opened = 0 for i = 1, 50 do if network.openURL('https://example.com/' .. i) then opened = opened + 1 end end");
    EXPECT_EQ(eval("opened"), "1");
    // The wait is 30 steps long: refused after 29, accepted after 30. The refused call in between
    // does not start the wait anew.
    h.step(29);
    EXPECT_EQ(eval("network.openURL('https://example.com/late')"), "false");
    h.step(1);
    EXPECT_EQ(eval("network.openURL('https://example.com/next')"), "true");
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{"https://example.com/1", "https://example.com/next"}));
}

TEST_F(Network, WithoutServicesCallsAnswerNothing) {
    game.reset();
    // Makes the base fixture's plain host. The functions still exist in its network table and
    // answer nil or false, so a script need not test for them.
    start();
    EXPECT_EQ(eval(R"(network.get("https://e.com", nil, function() end))"), "nil");
    EXPECT_EQ(eval(R"(network.openURL("https://e.com"))"), "false");
}

// A game's downloads land in its own folder, where its "temporary" files are read, within its
// quota; the folder goes with the game. They filled the shared temporary folder (1.2 GB in 25 s)
// and stayed after the game.
TEST_F(Network, DownloadsLandInTheGamesOwnFolderWithinItsQuotaAndGoWithIt) {
    GameHostConfigured(true, 1000);
    auto png = Paths::temporaryDir() / "net_picture.png";
    ASSERT_TRUE(testsupport::writePng(png, 8, 8, 1, 2, 3, 255));
    std::ifstream in(png, std::ios::binary);
    std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file was only a way to get PNG bytes. It must go now, or the later check that the shared
    // folder has no net_picture.png would find this copy.
    std::filesystem::remove(png);
    // Keeps the picture well within the quota of 1000. The second body, 950 bytes, would fit alone
    // but not beside it: a PNG takes at least 57 bytes for its signature and chunk frames, and 950
    // + 57 is already 1007.
    ASSERT_LT(picture.size(), 500u);
    run(R"(
        results = {}
        local function record(e) results[#results + 1] = e.fileName .. ":" .. (e.isError and e.error or "ok") end
        network.download("https://example.com/1.png", nil, "net_picture.png", record)
        network.download("https://example.com/2.bin", nil, "net_big.bin", record)
    )");
    ASSERT_EQ(web->sent().size(), 2u);
    web->respond(web->sent()[0].id, services::web::Response{200, "", picture, {}});
    web->respond(web->sent()[1].id, services::web::Response{200, "", std::string(950, 'x'), {}});
    h.step(1);
    EXPECT_EQ(eval("results[1]"), "net_picture.png:ok");
    EXPECT_EQ(eval("results[2]"), "net_big.bin:the download folder is full (its downloads may hold 1000 bytes at once)");
    EXPECT_FALSE(std::filesystem::exists(Paths::temporaryDir() / "net_picture.png")) << "not in the shared folder";
    EXPECT_EQ(eval("gfx.rect(0, 0, 4, 4):setFillImage('net_picture.png', 'temporary')"), "true");
    // The extra parentheses keep only pcall's first result, so the error text does not show in the
    // answer.
    EXPECT_EQ(eval("(pcall(gfx.image, '../net_picture.png', 'temporary'))"), "false");
    std::filesystem::path own;
    // The folder's full name is not known here, so it is found by what it holds. For an entry that
    // is a plain file the lookup is simply false.
    for (const auto& e : std::filesystem::directory_iterator(Paths::temporaryDir()))
        if (std::filesystem::exists(e.path() / "net_picture.png")) own = e.path();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.filename().string().rfind("game-", 0), 0u);
    // Shutdown alone must remove the folder, while the host object still exists.
    game->shutdown();
    EXPECT_FALSE(std::filesystem::exists(own));
}
