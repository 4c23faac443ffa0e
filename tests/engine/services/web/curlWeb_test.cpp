// The curl web service against a local server started by each test.

#include "engine/services/web/CurlWeb.h"

#include "engine/core/Paths.h"
#include "engine/services/web/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace engine::services::web;
using webtest::Reply;
using webtest::SeenRequest;
using webtest::TestHttpServer;

namespace {

// Holds spaces, brackets, a comma and semicolons, which must all reach the server unchanged.
const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/90.0.4430.93 "
    "Safari/537.36";

// Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty string,
// so compare with non-empty text to prove that it exists.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes n predictable letters. The step of 7 alone would repeat every 26 bytes; adding i / 251
// shifts the sequence as it goes, so a lost or misplaced block is likely to show. At i = 251 the
// sum is 1757 + 1, and 1758 % 26 = 16 gives 'q'.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Returns the first header with exactly this name, case included. nullopt means absent, which
// differs from a header with an empty value.
std::optional<std::string> headerOf(const Headers& hs, const std::string& name) {
    for (const auto& h : hs)
        if (h.name == name) return h.value;
    return std::nullopt;
}

// Gives each test its own temporary folder, a frame loop and helpers that drive the loop until an
// answer comes. A test calls start() before it uses web; until then the pointer is null.
class CurlWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder is a process-wide setting, so it is saved here for TearDown to put
        // back.
        savedTemp_ = engine::Paths::temporaryDir();
        std::string tmpl = (fs::temp_directory_path() / "lurvando-web-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // folder's real name is known only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        temp_ = tmpl;
        engine::Paths::setTemporaryDir(temp_);
    }
    void TearDown() override {
        // The service goes first: its destructor joins the workers, so none can still be writing
        // into the folder when it is removed.
        web.reset();
        engine::Paths::setTemporaryDir(savedTemp_);
        // With an error code remove_all reports failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

    // The test server listens on 127.0.0.1, which the service refuses unless told otherwise.
    static WebOptions local() {
        WebOptions o;
        o.allowLocal = [](const std::string&, unsigned) { return true; };
        return o;
    }
    // Options are handed over at construction, so a test that changes them calls start() again,
    // which replaces the earlier service.
    void start(WebOptions options = local()) { web = std::make_unique<CurlWeb>(tasks, options); }

    // Runs the frame loop until done() holds, within a bound (the server and curl run for real).
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            // Answers are delivered from inside run(), on this thread, so done() may read what the
            // callbacks wrote without a lock.
            tasks.run();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Every transfer has let go and every answer has been handled.
    bool settle() {
        // Both conditions are needed: a finished transfer may have left its answer queued, so no
        // running transfers does not yet mean that everything was handled.
        return runUntil([&] { return web->transfersRunning() == 0 && tasks.pendingPosts() == 0; });
    }

    // Sends one GET under owner tag 1 and turns the callback into a return value. If no answer
    // comes in time the test is marked failed and a default Response is returned; ASSERT can't be
    // used here, as it needs a function returning void.
    Response getOnce(const std::string& url, Headers headers = {}) {
        std::optional<Response> got;
        web->get({url, std::move(headers), 1}, [&](const Response& r) { got = r; });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); })) << "no answer from " << url;
        return got.value_or(Response{});
    }

    // The download counterpart of getOnce, also under owner tag 1; name is a plain file name, not
    // a path.
    DownloadResult downloadOnce(const std::string& url, const std::string& name) {
        std::optional<DownloadResult> got;
        web->download({url, {}, name, 1}, [&](const DownloadResult& r) { got = r; });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); })) << "no answer from " << url;
        return got.value_or(DownloadResult{});
    }

    // Lists the bare names in the test's folder, sorted because directory iteration has no fixed
    // order. Tests use it to show that no part file remains.
    std::vector<std::string> tempEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before web so that it is destroyed after it: the service is constructed on this
    // frame loop.
    engine::FrameTasks tasks;
    std::unique_ptr<CurlWeb> web;
    fs::path temp_;

private:
    fs::path savedTemp_;
};

}  // namespace

TEST_F(CurlWebTest, GetCarriesHeadersAndReturnsTheAnswer) {
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.headers = {{"X-Reply", "yes"}, {"Content-Type", "text/plain"}};
        r.body = "hello";
        return r;
    });
    ASSERT_TRUE(server.listening());
    start();
    // The answer has to be handed over on the thread that runs the frame loop, not on a transfer's
    // worker.
    std::thread::id mainThread = std::this_thread::get_id(), calledOn;
    std::optional<Response> got;
    web->get({server.url("/page?q=1"), {{"User-Agent", kUserAgent}, {"X-Game", "42"}, {"X-Empty", ""}}, 1},
             [&](const Response& r) {
                 calledOn = std::this_thread::get_id();
                 got = r;
             });
    // Fatal on failure, since the lines below dereference got.
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_TRUE(got->ok()) << got->error;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello");
    EXPECT_EQ(headerOf(got->headers, "X-Reply"), "yes");

    ASSERT_EQ(server.requests().size(), 1u);
    const SeenRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/page?q=1");
    EXPECT_EQ(seen.header("User-Agent"), kUserAgent);
    EXPECT_EQ(seen.header("X-Game"), "42");
    // curl reads "X-Empty:" as a request to drop the header and sends an empty one only when it is
    // written "X-Empty;", so this case needs its own handling.
    EXPECT_EQ(seen.header("X-Empty"), "");
    EXPECT_EQ(web->pending(), 0u);
}

TEST_F(CurlWebTest, ErrorStatusIsAnAnswerWithItsBody) {
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.status = 404;
        r.reason = "Not Found";
        r.body = "missing";
        return r;
    });
    start();
    Response r = getOnce(server.url("/nothing"));
    // ok() tells whether an answer arrived, not whether the status was a success, so a 404 passes
    // it and the caller looks at status.
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "missing");

    // An empty 200 answer is a body of no bytes, not a failure.
    TestHttpServer empty([](const SeenRequest&) { return Reply{}; });
    Response e = getOnce(empty.url("/"));
    EXPECT_TRUE(e.ok());
    EXPECT_EQ(e.status, 200);
    EXPECT_EQ(e.body, "");
}

TEST_F(CurlWebTest, RedirectsAreFollowedOnlyToHttp) {
    // The server's handler reads this by reference at each request, so it is set before the
    // request that should use it.
    std::string location;
    TestHttpServer server([&](const SeenRequest& req) {
        Reply r;
        if (req.target == "/final") {
            r.body = "final body";
            r.headers = {{"X-Final", "1"}};
        } else {
            r.status = 302;
            r.reason = "Found";
            r.headers = {{"Location", location}};
            r.body = "moved";
        }
        return r;
    });
    start();

    location = "/final";
    Response ok = getOnce(server.url("/start"));
    EXPECT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "final body");
    EXPECT_EQ(headerOf(ok.headers, "X-Final"), "1");
    // The 302 did carry a Location, so finding none shows that the headers of the redirect were
    // dropped.
    EXPECT_FALSE(headerOf(ok.headers, "Location")) << "headers are the final answer's only";

    for (std::string target : {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", std::string("file:///etc/hostname"),
                               std::string("gopher://127.0.0.1/")}) {
        location = target;
        Response r = getOnce(server.url("/start"));
        EXPECT_FALSE(r.ok()) << target;
        // A refused redirect is a failure, not an answer: neither the 302 nor its "moved" body is
        // passed on.
        EXPECT_EQ(r.status, 0) << target;
        EXPECT_TRUE(r.body.empty()) << target;
        EXPECT_NE(r.error.find("refused"), std::string::npos) << target << ": " << r.error;
    }
}

TEST_F(CurlWebTest, BodyOverTheCapIsRefused) {
    // Switches the handler between announcing the body's length and leaving it out. Without a
    // length the cap can only be noticed while the bytes arrive.
    bool withLength = true;
    TestHttpServer server([&](const SeenRequest&) {
        Reply r;
        r.body = pattern(5000);
        r.sendLength = withLength;
        return r;
    });
    WebOptions o = local();
    o.maxBodyBytes = 1000;
    start(o);
    for (bool length : {true, false}) {
        withLength = length;
        Response r = getOnce(server.url("/big"));
        EXPECT_FALSE(r.ok()) << "with length " << length;
        EXPECT_NE(r.error.find("larger than 1000"), std::string::npos) << r.error;
        EXPECT_TRUE(r.body.empty());
    }
    // At the cap exactly it passes.
    o.maxBodyBytes = 5000;
    // A new service is needed for the new cap. The cap is inclusive: 5000 bytes pass a limit of
    // 5000.
    start(o);
    EXPECT_EQ(getOnce(server.url("/big")).body.size(), 5000u);
}

TEST_F(CurlWebTest, DownloadLandsAsAWholeFile) {
    const std::string body = pattern(200000);
    TestHttpServer server([&](const SeenRequest&) {
        Reply r;
        r.body = body;
        // The server stops after 100000 of the 200000 bytes, which gives the test a fixed moment
        // in mid-transfer to look at the folder.
        r.holdAfterBody = body.size() / 2;
        return r;
    });
    start();
    const fs::path target = temp_ / "objectImage_5.png";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the download starts.
    std::ofstream(target) << "earlier download";

    std::optional<DownloadResult> got;
    web->download({server.url("/img"), {{"User-Agent", kUserAgent}}, "objectImage_5.png", 3},
                  [&](const DownloadResult& r) { got = r; });
    // Waits until the server has really stopped halfway; otherwise the check below might run
    // before any byte was sent.
    ASSERT_TRUE(server.waitForHeld(1));
    // Half the body is in: the named file still holds the earlier download, whole.
    for (int i = 0; i < 20; ++i) tasks.run();
    EXPECT_EQ(readFile(target), "earlier download");
    server.release();

    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok()) << got->error;
    EXPECT_EQ(got->status, 200);
    // The result carries the full path in the temporary folder, though the request gave just a
    // name.
    EXPECT_EQ(got->file, target);
    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(tempEntries(), std::vector<std::string>{"objectImage_5.png"}) << "no part file left behind";
}

TEST_F(CurlWebTest, FailedDownloadsLeaveNoFile) {
    std::string mode;
    TestHttpServer server([&](const SeenRequest&) {
        Reply r;
        if (mode == "404") {
            r.status = 404;
            r.reason = "Not Found";
            r.body = "no such image";
        } else if (mode == "redirect") {
            r.status = 301;
            r.headers = {{"Location", "ftp://127.0.0.1/x"}};
        } else {
            r.body = pattern(5000);
            // True for "big with length" only, so "big without length" sends the same 5000 bytes
            // unannounced. Both exceed the cap of 1000.
            r.sendLength = mode == "big with length";
        }
        return r;
    });
    WebOptions o = local();
    o.maxBodyBytes = 1000;
    start(o);
    for (const char* m : {"404", "redirect", "big with length", "big without length"}) {
        mode = m;
        DownloadResult r = downloadOnce(server.url("/img"), "objectImage_1.png");
        EXPECT_FALSE(r.ok()) << m;
        EXPECT_TRUE(r.file.empty()) << m;
        // Unlike a GET, a download with status 404 is not ok, but it keeps the status. The
        // redirect and the oversized bodies end with 0.
        EXPECT_EQ(r.status, mode == "404" ? 404 : 0) << m;
        EXPECT_TRUE(tempEntries().empty()) << m;
    }
}

TEST_F(CurlWebTest, AnswersArrivingAfterTheirOwnerEndedAreDropped) {
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.body = "late answer";
        r.holdBeforeReply = true;
        return r;
    });
    start();
    int endedOwnerCalls = 0;
    std::optional<Response> otherOwner;
    // Two requests belong to owner 7 and one to owner 8, which shows that cancelling one owner
    // leaves the other's request alone.
    web->get({server.url("/a"), {}, 7}, [&](const Response&) { ++endedOwnerCalls; });
    web->download({server.url("/b"), {}, "objectImage_9.png", 7}, [&](const DownloadResult&) { ++endedOwnerCalls; });
    web->get({server.url("/c"), {}, 8}, [&](const Response& r) { otherOwner = r; });
    // All three must have reached the server first, so that the cancel meets transfers under way
    // and not ones yet to start.
    ASSERT_TRUE(server.waitForHeld(3));

    web->cancelOwner(7);
    // The count drops at once from 3 to 1, while the server still holds the cancelled transfers.
    EXPECT_EQ(web->pending(), 1u);
    server.release();

    ASSERT_TRUE(runUntil([&] { return otherOwner.has_value(); }));
    EXPECT_EQ(otherOwner->body, "late answer");
    ASSERT_TRUE(settle());
    // Extra rounds give a wrongly queued answer the chance to show itself before the count is
    // checked.
    for (int i = 0; i < 200; ++i) tasks.run();
    EXPECT_EQ(endedOwnerCalls, 0);
    EXPECT_TRUE(tempEntries().empty()) << "the dropped download's file is removed";

    // The tag is free for the next game.
    std::optional<Response> reused;
    // The handler holds this reply too, yet no second release() is called: the earlier one also
    // lets later requests through.
    web->get({server.url("/d"), {}, 7}, [&](const Response& r) { reused = r; });
    ASSERT_TRUE(runUntil([&] { return reused.has_value(); }));
    EXPECT_EQ(reused->body, "late answer");
}

TEST_F(CurlWebTest, AnswerAlreadyOnTheFrameLoopIsDroppedToo) {
    // The transfer has finished and its answer waits in the frame loop when the owner ends.
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.body = "image bytes";
        return r;
    });
    start();
    int calls = 0;
    web->download({server.url("/b"), {}, "objectImage_2.png", 4}, [&](const DownloadResult&) { ++calls; });
    // The loop below only waits and never calls tasks.run(), so the finished answer stays queued.
    // runUntil would deliver it and spoil the case.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tasks.pendingPosts() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(tasks.pendingPosts(), 1u);
    // The rename to the final name happens when the queued answer is handled on the frame loop, so
    // cancelling now has a part file to clean up.
    EXPECT_EQ(tempEntries().size(), 1u) << "the part file, not yet renamed";
    web->cancelOwner(4);
    for (int i = 0; i < 10; ++i) tasks.run();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tempEntries().empty());
}

TEST_F(CurlWebTest, TotalTimeOutEndsAStalledTransfer) {
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.holdBeforeReply = true;
        return r;
    });
    WebOptions o = local();
    // Far below the 20 seconds runUntil allows, so the service's own limit ends the wait and not
    // the helper's.
    o.totalTimeout = std::chrono::milliseconds(300);
    start(o);
    Response r = getOnce(server.url("/slow"));
    EXPECT_FALSE(r.ok());
    // rfind with position 0 matches only at the start, so this checks a prefix and leaves the rest
    // of the message free.
    EXPECT_EQ(r.error.rfind("timed out", 0), 0u) << r.error;
    server.release();
}

TEST_F(CurlWebTest, BadRequestsAreRefusedBeforeAnythingIsSent) {
    TestHttpServer server([](const SeenRequest&) { return Reply{}; });
    start();
    const std::string good = server.url("/x");
    // One bad request. An unset fileName makes it a GET; a set but empty one is a download with an
    // empty name, which is a case of its own.
    struct Case {
        const char* what;
        std::string url;
        Headers headers;
        std::optional<std::string> fileName;  // set: a download
    };
    const Case cases[] = {
        {"file scheme", "file:///etc/passwd", {}, {}},
        {"ftp scheme", "ftp://127.0.0.1/x", {}, {}},
        {"no scheme", "127.0.0.1/x", {}, {}},
        {"script", "javascript:alert(1)", {}, {}},
        {"no host", "http://", {}, {}},
        {"space in address", good + " extra", {}, {}},
        {"line break in address", good + "\r\nX-Evil: 1", {}, {}},
        {"header injection", good, {{"X-Ok", "a\r\nX-Evil: 1"}}, {}},
        {"header name with space", good, {{"Bad Name", "v"}}, {}},
        {"empty header name", good, {{"", "v"}}, {}},
        {"empty file name", good, {}, std::string("")},
        {"file name with folder", good, {}, std::string("a/b.png")},
        {"file name climbing", good, {}, std::string("../escape.png")},
        {"file name dot dot", good, {}, std::string("..")},
        {"file name backslash", good, {}, std::string("a\\b.png")},
    };
    for (const auto& c : cases) {
        std::optional<std::string> error;
        if (c.fileName)
            web->download({c.url, c.headers, *c.fileName, 1}, [&](const DownloadResult& r) { error = r.error; });
        else
            web->get({c.url, c.headers, 1}, [&](const Response& r) { error = r.error; });
        // Even an immediate refusal goes through the frame loop, so a caller never has its
        // callback run before get() or download() returns. One run() is enough to deliver it.
        EXPECT_FALSE(error) << c.what << ": answered inside the call";
        tasks.run();
        ASSERT_TRUE(error) << c.what;
        EXPECT_FALSE(error->empty()) << c.what;
    }
    // The good address belongs to a listening server, so an empty list shows that the header and
    // file name cases were stopped before sending.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(tempEntries().empty());
    // Joined to the test's folder, "../escape.png" would have landed one level up.
    EXPECT_FALSE(fs::exists(temp_.parent_path() / "escape.png"));
}

TEST_F(CurlWebTest, DestroyingTheServiceDropsEverything) {
    TestHttpServer server([](const SeenRequest&) {
        Reply r;
        r.body = "late";
        r.holdBeforeReply = true;
        return r;
    });
    start();
    int calls = 0;
    web->get({server.url("/a"), {}, 1}, [&](const Response&) { ++calls; });
    web->download({server.url("/b"), {}, "f.png", 1}, [&](const DownloadResult&) { ++calls; });
    // Both transfers must be in progress, so that the destructor has something to abort.
    ASSERT_TRUE(server.waitForHeld(2));
    web.reset();  // aborts the held transfers and joins the workers
    server.release();
    // The frame loop outlives the service. Anything still queued there must neither reach the
    // callbacks nor touch the destroyed object.
    for (int i = 0; i < 50; ++i) tasks.run();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tempEntries().empty());
}

TEST(WebAddresses, OnlyPublicAddressesCountAsPublic) {
    auto v4 = [](std::string_view text) {
        // inet_pton writes the address in network order, highest byte first, which is the layout
        // isPublicAddress is given here.
        unsigned char a[4];
        EXPECT_EQ(::inet_pton(AF_INET, std::string(text).c_str(), a), 1) << text;
        return isPublicAddress(a, 4);
    };
    auto v6 = [](std::string_view text) {
        unsigned char a[16];
        EXPECT_EQ(::inet_pton(AF_INET6, std::string(text).c_str(), a), 1) << text;
        return isPublicAddress(a, 16);
    };
    for (const char* local : {"127.0.0.1", "127.255.0.9", "0.0.0.0", "10.1.2.3", "100.64.0.1", "169.254.169.254",
                              "172.16.0.1", "172.31.255.255", "192.168.1.1", "192.0.0.8", "198.18.0.1", "224.0.0.1",
                              "255.255.255.255"})
        EXPECT_FALSE(v4(local)) << local;
    for (const char* pub : {"8.8.8.8", "1.1.1.1", "172.32.0.1", "100.128.0.1", "192.169.0.1", "93.184.216.34"})
        EXPECT_TRUE(v4(pub)) << pub;
    for (const char* local : {"::", "::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "::127.0.0.1", "64:ff9b::192.168.0.1",
                              "fe80::1", "fec0::1", "fc00::1", "fd12:3456::1", "ff02::1"})
        EXPECT_FALSE(v6(local)) << local;
    for (const char* pub : {"2001:4860:4860::8888", "::ffff:8.8.8.8", "2a00:1450::1"}) EXPECT_TRUE(v6(pub)) << pub;
    // A length of neither 4 nor 16 bytes is no known address kind and counts as not public.
    EXPECT_FALSE(isPublicAddress(reinterpret_cast<const unsigned char*>("abcdefgh"), 8));
}

// A game must not read what listens only on this machine: not directly, not by a name that
// resolves there, not after a redirect from an address it may reach.
TEST_F(CurlWebTest, AddressesOnThisMachineAreRefusedAlsoAfterARedirect) {
    // Counts requests that reach the private server. A refusal that came only after asking would
    // leave it above zero.
    int secretAsked = 0;
    TestHttpServer secret([&](const SeenRequest&) {
        ++secretAsked;
        Reply r;
        r.body = "only for this machine";
        return r;
    });
    TestHttpServer front([&](const SeenRequest&) {
        Reply r;
        r.status = 302;
        r.reason = "Found";
        r.headers = {{"Location", secret.url("/private")}};
        return r;
    });
    // The front server stands for a public one: only its port may be reached on 127.0.0.1.
    WebOptions o;
    // The port is known only once the server listens, so it is read here and captured by value.
    unsigned frontPort = unsigned(front.port());
    o.allowLocal = [frontPort](const std::string& address, unsigned port) { return address == "127.0.0.1" && port == frontPort; };
    start(o);

    // The first hop is allowed by address and port; the second has the same address but another
    // port, so the check must run again for each connection.
    Response viaRedirect = getOnce(front.url("/start"));
    EXPECT_FALSE(viaRedirect.ok());
    EXPECT_EQ(viaRedirect.error, "refused: 127.0.0.1 is on this machine or the local network");
    EXPECT_TRUE(viaRedirect.body.empty());
    DownloadResult download = downloadOnce(front.url("/start"), "x.png");
    EXPECT_FALSE(download.ok());
    EXPECT_NE(download.error.find("refused"), std::string::npos) << download.error;
    // The second address uses a name, which shows that the check applies to what the name resolves
    // to and not to the text of the link.
    for (std::string url : {secret.url("/private"), "http://localhost:" + std::to_string(secret.port()) + "/private"}) {
        Response direct = getOnce(url);
        EXPECT_NE(direct.error.find("is on this machine or the local network"), std::string::npos) << url << ": " << direct.error;
    }
    EXPECT_EQ(secretAsked, 0);
    // Waits until the transfers have let go, so that the folder is not listed while one is still
    // cleaning up.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(tempEntries().empty());
}

// The transport takes each piece of a body from the download's quota before writing it: past the
// quota the transfer is aborted, its part file removed and its bytes given back.
TEST_F(CurlWebTest, ADownloadPastItsQuotaIsAbortedAndLeavesNothing) {
    const std::string body = pattern(300000);
    TestHttpServer server([&](const SeenRequest&) {
        Reply r;
        r.body = body;
        return r;
    });
    start();
    // Room for a third of the 300000-byte body. The pointer is shared so that the test can still
    // read the count after the transfer has ended.
    auto quota = std::make_shared<DownloadQuota>(100000);
    std::optional<DownloadResult> got;
    web->download({server.url("/big"), {}, "big.bin", 3}, [&](const DownloadResult& r) { got = r; },
                  {temp_ / "game-3", quota});
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->error.rfind("the download folder is full", 0), 0u) << got->error;
    // The service made this folder itself, as the test never does. is_empty would throw if it were
    // absent, so this shows that it exists and holds nothing.
    EXPECT_TRUE(fs::is_empty(temp_ / "game-3")) << "no part file left behind";
    // The bytes taken before the abort are returned, so a failed download doesn't use up room for
    // later ones.
    EXPECT_EQ(quota->used(), 0u);
}
