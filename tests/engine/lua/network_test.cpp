// The network table: GET and downloads answered on the frame loop under the game's owner tag, and
// links handed to the URL opener. Answers that come after the game ended must never reach it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Paths.h"
#include "engine/lua/fixture.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/services/web/FakeWeb.h"

using namespace engine;
using luatest::Game;

namespace {

// Gives each test a game wired to a fake web service and a fake URL opener. Requests wait in web
// until the test answers them with respond, and the answer reaches Lua when h.step runs the frame
// loop.
class Network : public Game {
protected:
    // The web service is made before the game because the game's config takes a raw pointer to it.
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        web = std::make_unique<services::web::FakeWeb>(h.engine().tasks());
        GameHostConfigured();
    }
    // Reverse order of SetUp: the game was given web.get(), so it has to go while that object
    // still exists.
    void TearDown() override {
        game.reset();
        web.reset();
    }
    void GameHostConfigured() {
        lua::GameHostConfig c;
        // Lua errors are collected instead of lost, so a test can demand that there were none.
        c.errorSink = [this](const std::string& m) { errors.push_back(m); };
        c.web = web.get();
        c.urlOpener = &urls;
        game = std::make_unique<lua::GameHost>(h.engine(), c);
    }

    std::unique_ptr<services::web::FakeWeb> web;
    services::FakeUrlOpener urls;
};

}  // namespace

TEST_F(Network, GetAnswersOnTheFrameLoopWithHeadersAndOwner) {
    run(R"(
        got = nil
        network.get("https://example.com/a", {["User-Agent"] = "agent"}, function(e)
            got = e.status .. "|" .. e.body .. "|" .. tostring(e.isError)
        end)
    )");
    // An ASSERT, because the lines below index sent()[0] and would read past the end of an empty
    // list.
    ASSERT_EQ(web->sent().size(), 1u);
    EXPECT_EQ(web->sent()[0].url, "https://example.com/a");
    ASSERT_EQ(web->sent()[0].headers.size(), 1u);
    EXPECT_EQ(web->sent()[0].headers[0].value, "agent");
    services::web::Response answer;
    // A 404 is still a complete answer: for network.get the script sees isError false and has to
    // look at the status itself.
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
    game->shutdown();
    // The false shows that shutdown already withdrew the request, so there is nobody left to
    // answer.
    EXPECT_FALSE(web->respond(web->sent()[0].id, services::web::Response{200, "", "body", {}}));
    EXPECT_FALSE(web->respond(web->sent()[1].id, services::web::Response{200, "", "png", {}}));
    // One more frame gives a wrongly queued callback or file write its chance to show up before
    // the checks.
    h.step(1);
    EXPECT_EQ(web->pending(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Paths::temporaryDir() / "late.png"));
}

TEST_F(Network, DownloadReportsTheFileOnlyWhenWhole) {
    run(R"(
        results = {}
        local function record(e) table.insert(results, e.fileName .. ":" .. tostring(e.isError) .. ":" .. e.status) end
        network.download("https://example.com/1.png", nil, "net_ok.png", record)
        network.download("https://example.com/2.png", nil, "net_bad.png", record)
    )");
    ASSERT_EQ(web->sent().size(), 2u);
    web->respond(web->sent()[0].id, services::web::Response{200, "", "data", {}});
    // Unlike network.get above, a download treats status 500 as an error, and the body "oops" must
    // not be left on disk under the requested name.
    web->respond(web->sent()[1].id, services::web::Response{500, "", "oops", {}});
    h.step(1);
    EXPECT_EQ(eval("results[1]"), "net_ok.png:false:200");
    EXPECT_EQ(eval("results[2]"), "net_bad.png:true:500");
    EXPECT_TRUE(std::filesystem::exists(Paths::temporaryDir() / "net_ok.png"));
    EXPECT_FALSE(std::filesystem::exists(Paths::temporaryDir() / "net_bad.png"));
    // The temporary folder outlives the test, and a leftover file would make the exists check pass
    // on the next run without a download.
    std::filesystem::remove(Paths::temporaryDir() / "net_ok.png");
}

TEST_F(Network, RefusesUnplainNamesAndHandsOnlyWebLinksToTheBrowser) {
    EXPECT_NE(failure(R"(network.download("https://e.com/x", nil, "../x.png", function() end))")
                  .find("plain file name"),
              std::string::npos);
    EXPECT_EQ(eval(R"(network.openURL("https://example.com"))"), "true");
    EXPECT_EQ(eval(R"(network.openURL("file:///etc/passwd"))"), "false");
    EXPECT_EQ(urls.opened(), std::vector<std::string>{"https://example.com"});
}

// Each link starts a program: a game hands on one per half second and the rest are dropped.
TEST_F(Network, LinksAreHandedOnAtMostOnePerHalfSecond) {
    run("opened = 0 for i = 1, 50 do if network.openURL('https://example.com/' .. i) then opened = opened + 1 end end");
    EXPECT_EQ(eval("opened"), "1");
    // Thirty frames make the half second. After 29 the link is still refused, and that refusal
    // does not restart the wait: one frame later the next link passes.
    h.step(29);
    EXPECT_EQ(eval("network.openURL('https://example.com/late')"), "false");
    h.step(1);
    EXPECT_EQ(eval("network.openURL('https://example.com/next')"), "true");
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{"https://example.com/1", "https://example.com/next"}));
}

TEST_F(Network, WithoutServicesCallsAnswerNothing) {
    // Replaces the game from SetUp, which was given the fakes, by the one the base fixture starts.
    // Calls then answer nil or false instead of raising an error.
    game.reset();
    start();
    EXPECT_EQ(eval(R"(network.get("https://e.com", nil, function() end))"), "nil");
    EXPECT_EQ(eval(R"(network.openURL("https://e.com"))"), "false");
}
