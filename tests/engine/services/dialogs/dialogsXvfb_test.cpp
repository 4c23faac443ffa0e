// Smoke test of the real zenity dialog on a real (virtual) display. It runs only when
// LURVANDO_XVFB_TEST=1 and DISPLAY are set, as the CI script does under xvfb-run; elsewhere it
// skips, so the ordinary headless run needs no display.

#include "engine/services/dialogs/ZenityDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/core/FrameTasks.h"
#include "engine/services/ScratchDir.h"
#include "engine/services/system/ChildProcess.h"

namespace {

using namespace engine::services;
using testsupport::runUntil;

bool wanted() {
    const char* flag = std::getenv("LURVANDO_XVFB_TEST");
    const char* display = std::getenv("DISPLAY");
    return flag && std::string(flag) == "1" && display && *display;
}

// Runs a helper program to its end (bounded) and returns its output, or nothing.
std::optional<std::string> run(const std::vector<std::string>& argv) {
    std::string error;
    auto child = ChildProcess::start(argv, true, &error);
    if (!child) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!child->poll()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::yield();
    }
    if (child->state() != ChildProcess::State::Exited || child->code() != 0) return std::nullopt;
    return child->output();
}

// The X window of a process, looked for until the bound runs out; empty when none shows.
std::string windowOf(int pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        auto out = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        if (out && !out->empty()) return out->substr(0, out->find('\n'));
    }
    return {};
}

FileDialogRequest imageRequest() {
    FileDialogRequest r;
    r.kind = DialogKind::Open;
    r.title = "Lurvando smoke test";
    r.filters = {"*.png", "*.jpg"};
    return r;
}

TEST(DialogsXvfb, KilledDialogAnswersError) {
    if (!wanted()) GTEST_SKIP() << "set LURVANDO_XVFB_TEST=1 and run under xvfb-run";
    engine::FrameTasks tasks;
    ZenityDialogs dialogs(tasks);
    std::optional<DialogResult> got;
    dialogs.show(imageRequest(), [&](const DialogResult& r) { got = r; });
    ASSERT_EQ(dialogs.openDialogs(), 1u) << "zenity did not start";
    int pid = dialogs.openProcessIds().at(0);
    // A few frames with the dialog up: the loop must not wait on it.
    for (int i = 0; i < 10; ++i) tasks.run();
    EXPECT_FALSE(got);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(runUntil(tasks, [&] { return got.has_value(); }));
    EXPECT_EQ(got->status, DialogStatus::Error);
    EXPECT_NE(got->message.find("signal"), std::string::npos) << got->message;
}

TEST(DialogsXvfb, EscapeCancelsTheDialog) {
    if (!wanted()) GTEST_SKIP() << "set LURVANDO_XVFB_TEST=1 and run under xvfb-run";
    if (!run({"xdotool", "version"})) GTEST_SKIP() << "xdotool is not installed";
    engine::FrameTasks tasks;
    ZenityDialogs dialogs(tasks);
    std::optional<DialogResult> got;
    dialogs.show(imageRequest(), [&](const DialogResult& r) { got = r; });
    ASSERT_EQ(dialogs.openDialogs(), 1u) << "zenity did not start";
    int pid = dialogs.openProcessIds().at(0);

    std::string window = windowOf(pid);
    ASSERT_FALSE(window.empty()) << "the dialog never showed a window";
    EXPECT_FALSE(got);
    run({"xdotool", "windowfocus", "--sync", window});
    run({"xdotool", "key", "Escape"});
    if (!runUntil(tasks, [&] { return got.has_value(); })) {
        // The key went astray: end it by force, which must still answer, as an error.
        ::kill(pid, SIGTERM);
        ASSERT_TRUE(runUntil(tasks, [&] { return got.has_value(); }));
        EXPECT_EQ(got->status, DialogStatus::Error);
        ADD_FAILURE() << "Escape did not close the dialog";
        return;
    }
    EXPECT_EQ(got->status, DialogStatus::Cancelled) << got->message;  // zenity exits 1 on Escape
    EXPECT_TRUE(got->path.empty());
}

}  // namespace
