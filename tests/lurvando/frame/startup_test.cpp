#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/startup.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using testing::readFile;
using testing::writeFile;

// Every path under root, relative, sorted; links are listed, never followed.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(it->path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class Startup : public testing::ScratchDocuments {};

// A save killed half way leaves its scratch file beside the target; an import killed half way
// leaves its unpacked folder. The next start removes them and nothing else, through no link.
TEST_F(Startup, RemovesWhatAKilledSaveOrImportLeftBehind) {
    writeFile(docs / "project_1/scene_1/objects.txt", "[]");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lurvando::testing::setWriteCrash(true);
        lurvando::testing::setWriteFaultAfter(5);
        (void)writeFileAtomically(docs / "project_1/scene_1/objects.txt", std::string(1000, 'x'), docs);
        std::_Exit(0);  // not reached: the write ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    auto left = tree(docs);
    ASSERT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& p) { return p.find("/.objects.txt.tmp-") != std::string::npos; }),
              1)
        << "the killed save left its scratch file";
    EXPECT_EQ(readFile(docs / "project_1/scene_1/objects.txt"), "[]");

    // What an interrupted import leaves, and names that only look alike.
    writeFile(docs / ".import-0123456789abcdef/project.txt", "x");
    writeFile(docs / "..import-0123456789abcdef.unpack-Ab12Cd/scene_1/objects.txt", "x");
    writeFile(docs / ".settings.txt.tmp-Q1w2E3", "x");
    writeFile(docs / "project_1/.import-notes", "kept");
    writeFile(docs / "project_1/objects.tmp-123456", "kept");
    writeFile(docs / "project_1/.x.tmp-12345", "kept");
    fs::path outside = testing::makeScratchFolder("outside");
    writeFile(outside / ".y.tmp-AAAAAA", "outside");
    writeFile(outside / "inner/keep.txt", "outside");
    fs::create_directory_symlink(outside, docs / "project_7");
    fs::create_directory_symlink(outside / "inner", docs / ".z.tmp-BBBBBB");

    engine::testing::Harness h;
    ASSERT_TRUE(h.ready());
    auto app = startApp(h.engine(), [] {});
    funsL::setNotifySink(nullptr);  // it shows on the app's toasts, which go with this test
    EXPECT_EQ(tree(docs), (std::vector<std::string>{"project_1", "project_1/.import-notes", "project_1/.x.tmp-12345",
                                                    "project_1/objects.tmp-123456", "project_1/scene_1",
                                                    "project_1/scene_1/objects.txt", "project_7", "settingsSave.txt"}));
    EXPECT_EQ(readFile(outside / ".y.tmp-AAAAAA"), "outside");
    EXPECT_EQ(readFile(outside / "inner/keep.txt"), "outside");
    h.stage().clear();
    std::error_code ec;
    fs::remove_all(outside, ec);
}

}  // namespace
}  // namespace lurvando
