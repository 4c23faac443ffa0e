#pragma once
// A fresh, empty documents folder for one test, removed afterwards, with the storage module
// loaded over it as the app loads it at start-up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Paths.h"
#include "lurvando/frame/storage/funsL.h"

namespace lurvando::testing {

inline std::filesystem::path makeScratchFolder(const char* tag) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("lurvando-") + tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class ScratchDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        docs = makeScratchFolder("docs");
        ASSERT_FALSE(docs.empty());
        engine::Paths::setDocumentsDir(docs);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
    }
    // Loads the storage module as start-up does (creates the settings file when missing).
    void loadStorage() { ASSERT_TRUE(funsL::load().ok()); }

    std::filesystem::path docs;
};

}  // namespace lurvando::testing
