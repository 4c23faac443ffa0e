#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends, plus small file helpers and a bounded wait on FrameTasks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "engine/core/FrameTasks.h"

namespace testsupport {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lurvando-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) ADD_FAILURE() << "cannot make a scratch folder";
        path_ = buffer.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An executable stand-in program (a /bin/sh script) for tests of the code that starts programs.
inline void writeScript(const std::filesystem::path& p, const std::string& body) {
    writeFile(p, "#!/bin/sh\n" + body);
    chmod(p.c_str(), 0755);
}

// Everything under root, as relative paths ("a/b.txt", folders with a trailing "/"), sorted.
inline std::vector<std::string> listTree(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).generic_string();
        if (it->is_directory() && !it->is_symlink()) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the frame tasks until done() holds or ten seconds have passed; false on time-out.
inline bool runUntil(engine::FrameTasks& tasks, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        tasks.run();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testsupport
