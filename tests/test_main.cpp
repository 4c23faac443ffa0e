#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace {

// A folder of this run's own under $TMPDIR (or /tmp). ctest starts one process per test, so every
// test gets its own; two builds on one machine never meet in a file.
std::filesystem::path makeRunFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/lurvando-tests-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

#if defined(__SANITIZE_ADDRESS__)
// SDL loads the GL libraries (and Mesa its software driver) when a window opens and unloads them
// when it closes. What those libraries keep in their own globals then looks leaked, from frames
// the leak checker cannot even name. Held open for the whole run they stay loaded, their memory
// stays reachable, and the leak check sees only ours; no suppression list is needed.
void keepGlLibrariesLoaded() {
    for (const char* lib : {"libEGL.so.1", "libGLESv2.so.2", "libEGL_mesa.so.0", "libglapi.so.0"})
        ::dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    // The driver lives in dri/ beside libEGL (Debian's multiarch folder).
    if (void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        char origin[4096] = {0};
        if (::dlinfo(egl, RTLD_DI_ORIGIN, origin) == 0)
            ::dlopen((std::string(origin) + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}
#endif

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker reads the threads' dynamic TLS blocks as its interceptor of __tls_get_addr
// recorded them; with Mesa's libraries loaded that record now and then holds a bogus range, and
// the checker's tracer crashes on it as the process ends (after the test has passed). Static TLS,
// where those libraries keep their pointers, is scanned all the same.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
    // Headless by default, so the binary also runs by hand outside ctest.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    setenv("SDL_DISKAUDIODELAY", "0", 0);
#if defined(__SANITIZE_ADDRESS__)
    keepGlLibrariesLoaded();
#endif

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
    // Mesa would keep compiled shaders in the user's cache folder, shared by every build, written
    // from a thread of its own that may still be at work when the process ends.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(run, ec);
    return result;
}
