/*
 * Checks which links count as web links and that an accepted one reaches the opener program
 * unchanged. checkWebUrl answers with an empty text for a good link and a non-empty one otherwise;
 * both openers turn a bad link into UrlStatus::Refused. The real opener is pointed at a small
 * script in a scratch folder, and the frame tasks must be run for its running() count to fall back
 * to zero.
 */
#include "engine/services/url/UrlOpener.h"

#include <gtest/gtest.h>

#include "engine/core/FrameTasks.h"
#include "engine/services/ScratchDir.h"

namespace {

using namespace engine::services;
using testsupport::readFile;
using testsupport::runUntil;
using testsupport::ScratchDir;
using testsupport::writeScript;

TEST(WebUrlCheck, OnlyHttpAndHttpsWithAHostPass) {
    const char* accepted[] = {
        "http://example.com",
        "https://example.com/path?q=1#top",
        "HTTPS://Example.COM",
        "hTtP://example.com:8080/",
        "https://user@example.com/",
        "https://t.me/joinchat/абв",
        "https://example.com/a b",
    };
    for (const char* url : accepted) EXPECT_EQ(checkWebUrl(url), "") << url;

    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "javascript:alert(1)",
        "JavaScript://example.com/%0aalert(1)",
        "data:text/html,<script>alert(1)</script>",
        "mailto:someone@example.com",
        "ftp://example.com/",
        "ssh://example.com",
        "-https://example.com",
        "--help",
        " https://example.com",
        "https://example.com\n",
        "https://exa\tmple.com",
        "https://example.com\x7f",
        "https:example.com",
        "http:/example.com",
        "http://",
        "http:///etc/passwd",
        "http://user@/",
        "http://:80/",
        "example.com",
        "1http://example.com",
        "ht!tp://example.com",
    };
    for (const char* url : refused) EXPECT_NE(checkWebUrl(url), "") << url;
    // The length is given because a plain literal would end at the zero byte, leaving the valid
    // 20-character link; with it the zero byte and the x make 22.
    EXPECT_NE(checkWebUrl(std::string("https://example.com/\0x", 22)), "");
}

TEST(XdgUrlOpener, StartsTheProgramWithTheLinkAsItsOnlyArgument) {
    ScratchDir dir;
    // Each argument is appended on a line of its own, so a link split in two would show as extra
    // lines.
    writeScript(dir / "opener", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + (dir / "args.txt").string() + "\"\n");
    engine::FrameTasks tasks;
    XdgUrlOpener opener(tasks, (dir / "opener").string());

    EXPECT_EQ(opener.openUrl("javascript:alert(1)").status, UrlStatus::Refused);
    EXPECT_EQ(opener.openUrl("-https://x").status, UrlStatus::Refused);
    EXPECT_EQ(opener.running(), 0u);

    // Had a shell read this link, the $(...) part would create a file named pwned in the working
    // directory.
    std::string tricky = "https://example.com/?a=$(touch pwned)&b=`id`;c='x' \"y\"";
    ASSERT_TRUE(opener.openUrl(tricky).ok());
    // The arguments file is read only once the script has ended, or it might still be incomplete.
    ASSERT_TRUE(runUntil(tasks, [&] { return opener.running() == 0; }));
    EXPECT_EQ(readFile(dir / "args.txt"), tricky + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    XdgUrlOpener missing(tasks, (dir / "no-such-opener").string());
    UrlResult r = missing.openUrl("https://example.com");
    EXPECT_EQ(r.status, UrlStatus::Error);
    EXPECT_FALSE(r.message.empty());
}

TEST(FakeUrlOpener, RecordsEveryRequestAndAppliesTheSameCheck) {
    FakeUrlOpener fake;
    EXPECT_TRUE(fake.openUrl("https://example.com").ok());
    EXPECT_EQ(fake.openUrl("file:///etc/passwd").status, UrlStatus::Refused);
    // Refused links are recorded in requests as well; opened() lists just the accepted ones.
    ASSERT_EQ(fake.requests.size(), 2u);
    EXPECT_EQ(fake.opened(), (std::vector<std::string>{"https://example.com"}));
}

}  // namespace
