/*
 * Runs the file functions on real scratch folders: `docs` is the root they are given, and
 * `outside` is a second folder they must not touch. Writes, reads and folder removals are tried
 * with ordinary paths, with symbolic links and with paths that leave the root. The error kind
 * tells the outcomes apart: Refused for a place that is not allowed, Io for an operation that
 * could not be done, Damaged for a file over the size limit. After failures the tests also look at
 * the disk, since an error alone does not prove that nothing changed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/storage/fileOps.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using lurvando::testing::readFile;
using lurvando::testing::writeFile;

// Lists the direct entries by name, so a temporary file left behind shows up. Sorting is needed
// because directory_iterator gives no fixed order.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Adds the second folder to the scratch documents. Its keep.txt is the witness: it has to survive
// whatever is done inside the root.
class FileOps : public lurvando::testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        outside = lurvando::testing::makeScratchFolder("outside");
        writeFile(outside / "keep.txt", "outside");
    }
    void TearDown() override {
        // Cleared here and not in the test body, because a failed ASSERT leaves the body early and
        // the fault would then hit the next test's writes.
        lurvando::testing::setWriteFaultAfter(std::nullopt);
        // The error_code form does not throw on a file system error, so the base TearDown still
        // runs.
        std::error_code ec;
        fs::remove_all(outside, ec);
        ScratchDocuments::TearDown();
    }
    fs::path outside;
};

// The second text is shorter than the first, so writing over the old bytes without cutting the
// file would leave a tail.
TEST_F(FileOps, AtomicWriteReplacesWholeContent) {
    fs::path f = docs / "a.txt";
    ASSERT_TRUE(writeFileAtomically(f, "first, long content", docs).ok());
    ASSERT_TRUE(writeFileAtomically(f, "second", docs).ok());
    EXPECT_EQ(readFile(f), "second");
    EXPECT_EQ(entriesOf(docs), (std::vector<std::string>{"a.txt"}));
}

TEST_F(FileOps, FailedWriteLeavesOldFileAndNoHalfFile) {
    fs::path f = docs / "settingsSave.txt";
    ASSERT_TRUE(writeFileAtomically(f, "old content", docs).ok());
    // Nothing resets the fault before the end of the test, and the write to new.txt further down
    // relies on that to fail as well.
    lurvando::testing::setWriteFaultAfter(3);
    auto r = writeFileAtomically(f, "new content that will not fit", docs);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Io);
    EXPECT_EQ(readFile(f), "old content");
    EXPECT_EQ(entriesOf(docs), (std::vector<std::string>{"settingsSave.txt"}));  // no temporary left

    // A file that did not exist before does not appear half-written either.
    EXPECT_FALSE(writeFileAtomically(docs / "new.txt", "abcdef", docs).ok());
    EXPECT_FALSE(fs::exists(docs / "new.txt"));
    EXPECT_EQ(entriesOf(docs), (std::vector<std::string>{"settingsSave.txt"}));
}

TEST_F(FileOps, WritesStayInsideTheRoot) {
    auto outsideWrite = writeFileAtomically(outside / "x.txt", "x", docs);
    ASSERT_FALSE(outsideWrite.ok());
    EXPECT_EQ(outsideWrite.error().kind, ErrorKind::Refused);

    // A folder inside the root that is a link to somewhere else is outside too.
    fs::create_directory_symlink(outside, docs / "project_1");
    auto throughLink = writeFileAtomically(docs / "project_1" / "counter.txt", "[1,1,0,0]", docs);
    ASSERT_FALSE(throughLink.ok());
    EXPECT_EQ(throughLink.error().kind, ErrorKind::Refused);
    // An error is not enough here: a write that followed the link would have put counter.txt into
    // the outside folder.
    EXPECT_FALSE(fs::exists(outside / "counter.txt"));

    // A missing parent is not created. The place is allowed, so the kind is Io, while a folder
    // standing where the file should go is Refused.
    EXPECT_EQ(writeFileAtomically(docs / "nofolder" / "a.txt", "x", docs).error().kind, ErrorKind::Io);
    fs::create_directory(docs / "dir");
    EXPECT_EQ(writeFileAtomically(docs / "dir", "x", docs).error().kind, ErrorKind::Refused);
}

TEST_F(FileOps, ReadsTellMissingFromRefused) {
    EXPECT_TRUE(readWholeFile(docs / "none.txt", docs).missing());
    // For a read, a missing parent folder counts as a missing file, unlike the write above, which
    // gives Io.
    EXPECT_TRUE(readWholeFile(docs / "nofolder" / "none.txt", docs).missing());
    // The link lies inside the root and its target exists, so only the handling of links can make
    // this read fail.
    fs::create_symlink(outside / "keep.txt", docs / "link.txt");
    auto link = readWholeFile(docs / "link.txt", docs);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().kind, ErrorKind::Refused);
    EXPECT_EQ(readWholeFile(outside / "keep.txt", docs).error().kind, ErrorKind::Refused);
    writeFile(docs / "big.txt", std::string(100, 'x'));
    // The limit is inclusive: a file of 100 bytes is Damaged with a limit of 99 and is read whole
    // with a limit of 100.
    EXPECT_EQ(readWholeFile(docs / "big.txt", docs, 99).error().kind, ErrorKind::Damaged);
    EXPECT_EQ(*readWholeFile(docs / "big.txt", docs, 100), std::string(100, 'x'));
}

TEST_F(FileOps, RemoveFolderNeverFollowsLinks) {
    fs::path project = docs / "project_1";
    writeFile(project / "scene_1" / "object_1" / "images.txt", "[]");
    writeFile(project / "counter.txt", "[1,1,0,0]");
    // One link to a folder deep in the tree and one to a file near its top, so both kinds are met
    // while the removal descends.
    fs::create_directory_symlink(outside, project / "scene_1" / "linkToOutside");
    fs::create_symlink(outside / "keep.txt", project / "fileLink.txt");

    ASSERT_TRUE(removeFolder(project, docs).ok());
    // symlink_status looks at the entry itself. A plain exists() follows links and would miss one
    // left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(project)));
    EXPECT_EQ(readFile(outside / "keep.txt"), "outside");

    // A link given as the folder is unlinked, its target kept.
    fs::create_directory_symlink(outside, docs / "project_2");
    ASSERT_TRUE(removeFolder(docs / "project_2", docs).ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(docs / "project_2")));
    EXPECT_EQ(readFile(outside / "keep.txt"), "outside");
}

TEST_F(FileOps, RemoveFolderRefusals) {
    struct Case {
        fs::path folder;
        ErrorKind kind;
    };
    writeFile(docs / "file.txt", "x");
    // The first four folders are the root or lie outside it and are Refused. The last two are
    // inside it but are no folder to remove, which is Io.
    const Case cases[] = {
        {docs, ErrorKind::Refused},
        {docs / "project_1" / "..", ErrorKind::Refused},  // normalises to the root itself
        {docs / "..", ErrorKind::Refused},
        {outside, ErrorKind::Refused},
        {docs / "none", ErrorKind::Io},
        {docs / "file.txt", ErrorKind::Io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto r = removeFolder(c.folder, docs);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, c.kind);
    }
    EXPECT_TRUE(fs::exists(docs / "file.txt"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(FileOps, OsWriteAndRead) {
    // The base folder Documents has to lead to `docs`; the readFile further down proves it by
    // opening the same file directly.
    ASSERT_TRUE(osWrite(std::string_view("содержимое"), "export.txt", engine::BaseDir::Documents).ok());
    EXPECT_EQ(*osRead("export.txt", engine::BaseDir::Documents), "содержимое");
    // Without content nothing is written and the old file stays.
    ASSERT_TRUE(osWrite(std::nullopt, "export.txt", engine::BaseDir::Documents).ok());
    EXPECT_EQ(readFile(docs / "export.txt"), "содержимое");
    // Both ways out of the base folder are refused: climbing with ".." and giving an absolute
    // path.
    EXPECT_EQ(osWrite(std::string_view("x"), "../escape.txt", engine::BaseDir::Documents).error().kind,
              ErrorKind::Refused);
    EXPECT_EQ(osWrite(std::string_view("x"), "/tmp/escape.txt", engine::BaseDir::Documents).error().kind,
              ErrorKind::Refused);
    EXPECT_TRUE(osRead("missing.txt", engine::BaseDir::Documents).missing());
}

}  // namespace
}  // namespace lurvando
