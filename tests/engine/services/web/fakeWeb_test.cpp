/*
 * Exercises FakeWeb by hand: a test issues a get or a download, answers it through respond with
 * the returned id, and then runs the frame tasks, at which point the callback sees the result. The
 * fixture gives the web object and the test one shared task queue, so nothing is delivered until
 * the test runs it. It also points the engine's temporary directory at a fresh folder, where
 * downloads land unless they name a place of their own.
 */
#include "engine/services/web/FakeWeb.h"

#include "engine/core/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace engine::services::web;

namespace {

class FakeWebTest : public ::testing::Test {
protected:
    // The old directory is saved before the ASSERT because TearDown runs even when SetUp fails,
    // and it restores whatever saved_ holds. mkdtemp writes the final name into the string's own
    // buffer, so temp_ may only be taken from it after the call.
    void SetUp() override {
        saved_ = engine::Paths::temporaryDir();
        std::string tmpl = (fs::temp_directory_path() / "lurvando-fakeweb-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        temp_ = tmpl;
        engine::Paths::setTemporaryDir(temp_);
    }
    void TearDown() override {
        engine::Paths::setTemporaryDir(saved_);
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

    // Must stay declared before web: members are built in this order and destroyed in reverse, so
    // the queue exists for as long as the web object that was given it.
    engine::FrameTasks tasks;
    FakeWeb web{tasks};
    fs::path temp_;

private:
    fs::path saved_;
};

}  // namespace

TEST_F(FakeWebTest, RecordsRequestsAndAnswersByHand) {
    std::optional<Response> got;
    RequestId id = web.get({"https://example.test/a", {{"User-Agent", "UA"}}, 1}, [&](const Response& r) { got = r; });
    ASSERT_EQ(web.sent().size(), 1u);
    EXPECT_EQ(web.sent()[0].url, "https://example.test/a");
    EXPECT_EQ(web.sent()[0].headers, (Headers{{"User-Agent", "UA"}}));
    EXPECT_TRUE(web.respond(id, {200, "", "body", {}}));
    // respond has accepted the answer but only queued it; the callback runs inside tasks.run().
    EXPECT_FALSE(got);
    tasks.run();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "body");
    EXPECT_FALSE(web.respond(id, {200, "", "again", {}})) << "answered once only";
}

TEST_F(FakeWebTest, DownloadSavesTheBodyUnderItsName) {
    std::optional<DownloadResult> got;
    RequestId id = web.download({"http://example.test/i.png", {}, "objectImage_3.png", 1},
                                [&](const DownloadResult& r) { got = r; });
    web.respond(id, {200, "", "PNGDATA", {}});
    tasks.run();
    ASSERT_TRUE(got && got->ok()) << (got ? got->error : "no answer");
    std::ifstream in(temp_ / "objectImage_3.png", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "PNGDATA");
}

TEST_F(FakeWebTest, CancelledOwnerIsNeverAnswered) {
    int calls = 0;
    // The last field of a request is its owner: a and b belong to 5, c to 6. When owner 5 ends, a
    // is still unanswered and b is answered but not delivered, so both stages of a request are
    // covered.
    RequestId a = web.get({"http://example.test/a", {}, 5}, [&](const Response&) { ++calls; });
    RequestId b = web.download({"http://example.test/b", {}, "b.png", 5}, [&](const DownloadResult&) { ++calls; });
    RequestId c = web.get({"http://example.test/c", {}, 6}, [&](const Response&) { ++calls; });
    web.respond(b, {200, "", "data", {}});  // already on the frame loop when the owner ends
    web.cancelOwner(5);
    EXPECT_FALSE(web.respond(a, {200, "", "late", {}}));
    EXPECT_TRUE(web.respond(c, {200, "", "ok", {}}));
    tasks.run();
    // Only c counts. The answer to b was accepted earlier, yet it is dropped when the tasks run,
    // and its file is not written either.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(FakeWebTest, RefusesWhatTheRealServiceRefuses) {
    std::optional<std::string> error;
    // No respond is needed here: the refusal reaches the same callback as an error once the tasks
    // have run, and the request is not listed in sent().
    web.download({"file:///etc/passwd", {}, "x.png", 1}, [&](const DownloadResult& r) { error = r.error; });
    tasks.run();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(web.sent().empty());
}

// Downloads into a folder of their own share one quota: a body past what is left fails and leaves
// no file; a failed download, and a file replaced by a newer one of its name, give their bytes back.
TEST_F(FakeWebTest, DownloadsIntoTheirFolderStayWithinTheirQuota) {
    // With 16 bytes: a.png takes 6; b.png would need 6 + 12 = 18 and fails; the new a.png fits
    // beside the old one, 6 + 8 = 14, and leaves 8 in use; c.png fills the quota exactly, 8 + 8 =
    // 16; one more byte for d.png fails.
    auto quota = std::make_shared<DownloadQuota>(16);
    DownloadPlace place{temp_ / "game-1", quota};
    std::vector<DownloadResult> got;
    // Runs one download from request to result. respond returns true even for a 404 or a body that
    // is too large, since those failures show up in the result. got.back() relies on the callback
    // having run by then.
    auto fetch = [&](const std::string& name, int status, const std::string& body) {
        RequestId id = web.download({"http://example.test/" + name, {}, name, 1},
                                    [&](const DownloadResult& r) { got.push_back(r); }, place);
        EXPECT_TRUE(web.respond(id, {status, "", body, {}}));
        tasks.run();
        return got.back();
    };
    EXPECT_TRUE(fetch("a.png", 200, "123456").ok());
    EXPECT_EQ(fs::file_size(temp_ / "game-1" / "a.png"), 6u);
    DownloadResult full = fetch("b.png", 200, std::string(12, 'b'));
    EXPECT_EQ(full.error.rfind("the download folder is full", 0), 0u) << full.error;
    EXPECT_FALSE(fs::exists(temp_ / "game-1" / "b.png"));
    EXPECT_FALSE(fetch("b.png", 404, "1234").ok());
    EXPECT_EQ(quota->used(), 6u) << "a failure gives its bytes back";
    // While it comes, the new file is there beside the one it replaces; then that one's bytes return.
    EXPECT_TRUE(fetch("a.png", 200, "12345678").ok());
    EXPECT_EQ(quota->used(), 8u);
    EXPECT_TRUE(fetch("c.png", 200, "12345678").ok());
    EXPECT_FALSE(fetch("d.png", 200, "1").ok());
    std::vector<std::string> names;
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    for (const auto& e : fs::directory_iterator(temp_ / "game-1")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "c.png"})) << "no part file is left";
}
