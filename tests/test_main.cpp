#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A folder of this run's own under $TMPDIR (or /tmp). ctest starts one process per test, so every
// test gets its own; two builds on one machine never meet in a file.
std::filesystem::path makeRunFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/lurvando-tests-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    // Headless by default, so the binary also runs by hand outside ctest.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    setenv("SDL_DISKAUDIODELAY", "0", 0);

    // Every scratch root points into the run's folder: TMPDIR (std::filesystem's temporary folder,
    // the engine's temporary folder, the tests' mkdtemp patterns) and the documents and data
    // folders, so no test reaches the user's own files or another run's.
    std::filesystem::path run = makeRunFolder();
    if (run.empty()) {
        std::perror("cannot make the test run's temporary folder");
        return 2;
    }
    setenv("TMPDIR", run.c_str(), 1);
    setenv("LURVANDO_DOCUMENTS", (run / "documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (run / "data").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(run, ec);
    return result;
}
