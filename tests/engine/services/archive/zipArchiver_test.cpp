/*
 * Packs and unpacks real archives in scratch folders, then checks entry names, bytes, error codes
 * and what is left on disk. Ordinary input comes from makeTree; makeZip writes archives through
 * libzip directly, so they can carry hostile names and file modes, and claimSize falsifies the
 * sizes in their headers. entryNames also reads through libzip, so packing is not judged only by
 * the unpacker under test. Refusal tests mostly unpack into a "documents" folder and require it to
 * be empty afterwards, which is why the archive itself is kept outside it. The last test covers
 * the fake archiver's queued failures.
 */
#include "engine/services/archive/FakeArchiver.h"
#include "engine/services/archive/ZipArchiver.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <optional>
#include <sys/stat.h>

#include "engine/services/ScratchDir.h"

namespace {

using namespace engine::services;
using testsupport::listTree;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

struct EntrySpec {
    // The defaults let a stored file be written as {name, data}; a deflated entry without a mode
    // has to pass std::nullopt to reach the last argument.
    EntrySpec(std::string n, std::string d, std::optional<std::uint32_t> mode = std::nullopt, bool def = false)
        : name(std::move(n)), data(std::move(d)), unixMode(mode), deflate(def) {}
    std::string name;
    std::string data;
    std::optional<std::uint32_t> unixMode;  // set as the entry's external attributes
    bool deflate;
};

// Builds an archive entry by entry with libzip itself, names taken as given.
void makeZip(const fs::path& file, const std::vector<EntrySpec>& entries) {
    int code = 0;
    // With ZIP_TRUNCATE an archive already at this path is replaced, not added to.
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // An ASSERT in this helper returns from makeZip only; the calling test records the failure and
    // carries on.
    ASSERT_NE(za, nullptr);
    for (const auto& e : entries) {
        // The final 0 means libzip does not take over the buffer. It is read when the archive is
        // closed, so the strings in entries must stay alive and unchanged until zip_close returns.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        ASSERT_NE(src, nullptr);
        zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        zip_set_file_compression(za, index, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // Unix keeps the file mode in the upper 16 bits of the external attributes. For example
        // S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000.
        if (e.unixMode) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, *e.unixMode << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Names come back in archive order, not sorted, and methods, when given, is filled in step with
// them, so one index serves both lists.
std::vector<std::string> entryNames(const fs::path& file, std::vector<zip_uint16_t>* methods = nullptr) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    // The marker keeps an unreadable archive apart from one without entries, which gives an empty
    // list.
    if (!za) return {"<cannot open>"};
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        names.push_back(zip_get_name(za, i, 0));
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        if (methods) methods->push_back(st.comp_method);
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
    return names;
}

// A small project-like tree, with binary bytes, an empty file and a non-ASCII name.
void makeTree(const fs::path& root) {
    // Holds each byte value once, including zero and line ends, so a text conversion would show.
    // The image repeats it three times, 768 bytes, which gives deflate something to shorten.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    writeFile(root / "options.txt", R"({"name":"Мой проект"})");
    writeFile(root / "counter.txt", "[1,2,3,4]");
    writeFile(root / "scene_1/objects.txt", "[]");
    writeFile(root / "scene_1/object_2/image_3.png", bytes + bytes + bytes);
    writeFile(root / "scene_1/object_2/empty.txt", "");
    writeFile(root / "scene_1/object_2/звук.txt", "ок");
}

class ZipRoundTrip : public ::testing::TestWithParam<Compression> {};

TEST_P(ZipRoundTrip, FolderComesBackByteForByteWithFilesAtTheRoot) {
    ScratchDir dir;
    makeTree(dir / "project");
    fs::create_symlink("/etc/passwd", dir / "project" / "link.txt");  // left out, never followed

    ZipArchiver zip;
    ArchiveResult packed = zip.zipFolder(dir / "project", dir / "export.zip", GetParam());
    ASSERT_TRUE(packed.ok()) << packed.message;

    std::vector<zip_uint16_t> methods;
    // The expected order is by byte value: "object_2" precedes "objects" because '_' sorts before
    // 's', and the Cyrillic name follows the ASCII ones because its UTF-8 bytes are higher. The
    // index used for image_3.png below depends on this order.
    EXPECT_EQ(entryNames(dir / "export.zip", &methods),
              (std::vector<std::string>{"counter.txt", "options.txt", "scene_1/object_2/empty.txt",
                                        "scene_1/object_2/image_3.png", "scene_1/object_2/звук.txt",
                                        "scene_1/objects.txt"}));
    if (GetParam() == Compression::Store) {
        for (auto m : methods) EXPECT_EQ(m, ZIP_CM_STORE);
    } else {
        // Only the compressible image is required to be deflated; the other files are tiny or
        // empty, and the test accepts either method for them.
        EXPECT_EQ(methods[3], ZIP_CM_DEFLATE);  // image_3.png
    }

    ArchiveResult unpacked = zip.unpack(dir / "export.zip", dir / "project_2");
    ASSERT_TRUE(unpacked.ok()) << unpacked.message << " " << unpacked.entry;
    // listTree reports the symbolic link as a plain name, so it has to be taken out before the
    // source tree can serve as the expected result.
    std::vector<std::string> expected = listTree(dir / "project");
    expected.erase(std::find(expected.begin(), expected.end(), "link.txt"));
    ASSERT_EQ(listTree(dir / "project_2"), expected);
    for (const auto& rel : expected) {
        // Folders end in "/" and have no bytes to compare; their presence was settled by the list
        // comparison.
        if (rel.back() != '/') {
            EXPECT_EQ(readFile(dir / "project_2" / rel), readFile(dir / "project" / rel)) << rel;
        }
    }
    for (const auto& top : fs::directory_iterator(dir.path())) {  // no scratch folder stays
        EXPECT_NE(top.path().filename().string().front(), '.') << top.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, ZipRoundTrip, ::testing::Values(Compression::Store, Compression::Deflate));

TEST(ZipArchiver, EmptyFolderGivesAnEmptyArchiveThatUnpacks) {
    ScratchDir dir;
    fs::create_directories(dir / "empty");
    ZipArchiver zip;
    ASSERT_TRUE(zip.zipFolder(dir / "empty", dir / "e.zip", Compression::Deflate).ok());
    // By default libzip leaves no file behind for an archive without entries, so this case needs
    // its own check. An absent or broken file would yield the "<cannot open>" marker and fail
    // here.
    EXPECT_TRUE(entryNames(dir / "e.zip").empty());
    ASSERT_TRUE(zip.unpack(dir / "e.zip", dir / "out").ok());
    EXPECT_TRUE(fs::is_directory(dir / "out"));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(ZipArchiver, ZipFilesRefusesBadListsAndKeepsTheOldArchive) {
    ScratchDir dir;
    makeTree(dir / "p");
    fs::create_symlink(dir / "p" / "options.txt", dir / "p" / "alias.txt");
    ZipArchiver zip;
    ASSERT_TRUE(zip.zipFiles(dir / "p", {"options.txt"}, dir / "a.zip", Compression::Store).ok());
    // Each refused call below aims at this same path, so comparing with these bytes shows that a
    // failure neither truncates nor replaces an existing archive.
    std::string before = readFile(dir / "a.zip");

    // Two lists start with a valid name, so the refusal must also hold when the bad name comes
    // later. "../p/options.txt" leads back to a real file inside the folder and is still refused
    // for its form; alias.txt is refused although it points to a regular file.
    struct Case {
        std::vector<std::string> names;
        ArchiveError error;
    } cases[] = {
        {{"counter.txt", "../p/options.txt"}, ArchiveError::UnsafeName},
        {{"/etc/passwd"}, ArchiveError::UnsafeName},
        {{"scene_1"}, ArchiveError::NotRegularFile},
        {{"alias.txt"}, ArchiveError::NotRegularFile},
        {{"counter.txt", "missing.txt"}, ArchiveError::NotFound},
    };
    for (const auto& c : cases) {
        ArchiveResult r = zip.zipFiles(dir / "p", c.names, dir / "a.zip", Compression::Store);
        // The offending name is the last one in each list, so names.back() identifies the case.
        EXPECT_EQ(r.error, c.error) << c.names.back() << ": " << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(readFile(dir / "a.zip"), before) << c.names.back();
    }
    EXPECT_EQ(zip.zipFolder(dir / "nothing", dir / "a.zip", Compression::Store).error, ArchiveError::NotFound);
}

// Every hostile archive starts with a harmless file, so "nothing left behind" also covers files
// that were written before the refusal.
struct HostileCase {
    const char* label;
    std::vector<EntrySpec> entries;
    UnpackLimits limits;
    ArchiveError error;
};

// The caps are low enough for tiny archives to cross them. Two 3000-byte entries each fit under
// 4096 but exceed 5000 together. A 5000-byte entry after the 2-byte first file crosses both byte
// caps, 5000 > 4096 and 5002 > 5000, and must be reported as EntryTooLarge.
UnpackLimits smallLimits() {
    UnpackLimits l;
    l.maxEntries = 10;
    l.maxEntryBytes = 4096;
    l.maxTotalBytes = 5000;
    return l;
}

std::vector<HostileCase> hostileCases() {
    EntrySpec good{"options.txt", "{}"};
    std::string k3(3000, 'x');
    std::vector<EntrySpec> many;
    // Eleven one-byte files exceed maxEntries by one and stay far below the byte caps.
    for (int i = 0; i < 11; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "1"});
    // Names such as "./options2.txt" and "scene_1//x.txt" would not leave the target, yet they
    // must be refused as well: the form of the name decides, not where it would end up. The link
    // entry carries its target as data, the way zip files store symbolic links.
    return {
        {"parent", {good, {"../evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"parent inside", {good, {"scene_1/../../evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"absolute", {good, {"/tmp/lurvando-evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"backslash", {good, {"..\\evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"drive letter", {good, {"C:evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"drive letter path", {good, {"c:/evil.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"dot part", {good, {"./options2.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"empty part", {good, {"scene_1//x.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"control character", {good, {"a\nb.txt", "x"}}, smallLimits(), ArchiveError::UnsafeName},
        {"symbolic link", {good, {"link", "/etc/passwd", S_IFLNK | 0777}}, smallLimits(), ArchiveError::NotRegularFile},
        {"device", {good, {"dev", "", S_IFCHR | 0666}}, smallLimits(), ArchiveError::NotRegularFile},
        {"oversized entry", {good, {"big.bin", std::string(5000, 'b'), std::nullopt, true}}, smallLimits(), ArchiveError::EntryTooLarge},
        {"too many entries", many, smallLimits(), ArchiveError::TooManyEntries},
        {"total over the cap", {good, {"a.bin", k3}, {"b.bin", k3}}, smallLimits(), ArchiveError::TotalTooLarge},
    };
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsRefusedAndLeavesNothing) {
    const HostileCase& c = GetParam();
    ScratchDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "documents");
    makeZip(dir / "in" / "importfile.zip", c.entries);

    // project_7 is not made beforehand, so after a refusal the target folder itself must be absent
    // too.
    ArchiveResult r = ZipArchiver().unpack(dir / "in" / "importfile.zip", dir / "documents" / "project_7", c.limits);
    EXPECT_EQ(r.error, c.error) << r.message << " [" << r.entry << "]";
    EXPECT_FALSE(r.message.empty());
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(listTree(dir / "documents").empty()) << "left behind: " << listTree(dir / "documents").front();
    EXPECT_FALSE(fs::exists("/tmp/lurvando-evil.txt"));
    // From project_7, "../evil.txt" would land in documents, which the tree listing covers; this
    // looks one level higher.
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so "drive letter path" becomes "drive_letter_path".
                             // Labels must still differ after that replacement.
                             std::string n = info.param.label;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Patches the stated uncompressed size of every entry, in local and central headers alike.
void claimSize(const fs::path& file, std::uint32_t size) {
    // The signatures are searched for in the raw bytes, so the entries' data must not contain
    // them.
    std::string bytes = readFile(file);
    auto put32 = [&](std::size_t at) {
        // Writes the size in little-endian order: 1000, or 0x3E8, becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central one.
    // Stepping over the four signature bytes makes the search move on to the next header.
    for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4) put32(at + 22);
    for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) put32(at + 24);
    writeFile(file, bytes);
}

TEST(ZipArchiver, SizesAreCountedWhileReadingNotTakenFromHeaders) {
    ScratchDir dir;
    fs::create_directories(dir / "documents");
    // 1 MiB of zeros deflates to about a kilobyte; the headers then claim 100 bytes.
    makeZip(dir / "bomb.zip", {{"options.txt", "{}"}, {"bomb.bin", std::string(1 << 20, '\0'), std::nullopt, true}});
    claimSize(dir / "bomb.zip", 100);
    UnpackLimits limits;
    // This cap lies between the claimed 100 bytes and the real 1048576, so a check of the header
    // alone would let the entry through.
    limits.maxEntryBytes = 64 * 1024;
    ArchiveResult r = ZipArchiver().unpack(dir / "bomb.zip", dir / "documents" / "p", limits);
    EXPECT_FALSE(r.ok());
    // libzip itself stops at the stated size and calls the entry inconsistent; the count is the
    // second line of defence. Either way it is refused.
    EXPECT_TRUE(r.error == ArchiveError::EntryTooLarge || r.error == ArchiveError::Damaged) << r.message;
    EXPECT_TRUE(listTree(dir / "documents").empty());
}

// An entry that unpacks past the size its headers declare is stopped there, well inside the
// caps: reading ends at the declared size plus one byte.
TEST(ZipArchiver, AnEntryStopsAtItsDeclaredSize) {
    ScratchDir dir;
    fs::create_directories(dir / "documents");
    makeZip(dir / "bomb.zip", {{"bomb.bin", std::string(8 << 20, '\0'), std::nullopt, true}});
    claimSize(dir / "bomb.zip", 1000);
    ArchiveResult r = ZipArchiver().unpack(dir / "bomb.zip", dir / "documents" / "p", UnpackLimits{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error, ArchiveError::Damaged) << r.message;
    // Damaged also covers other faults, so the wording confirms that the size check was the one
    // that stopped the entry.
    EXPECT_NE(r.message.find("declared size"), std::string::npos) << r.message;
    EXPECT_EQ(r.entry, "bomb.bin");
    EXPECT_TRUE(listTree(dir / "documents").empty());
}

TEST(ZipArchiver, DamagedArchivesAreRefusedWithoutACrash) {
    ScratchDir dir;
    fs::create_directories(dir / "documents");
    // options.txt is stored uncompressed, so its run of 'o' can be found in the archive and one
    // letter changed without touching any header.
    makeZip(dir / "good.zip", {{"options.txt", std::string(2000, 'o')}, {"b.txt", std::string(3000, 'b'), std::nullopt, true}});
    std::string good = readFile(dir / "good.zip");

    std::string flipped = good;
    flipped[good.find("ooooo") + 10] = 'X';  // stored data no longer matches its checksum
    // Half the file loses the central directory, which stands at the end. The last 22 bytes are an
    // end record without a comment, and the directory it refers to is gone.
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"not a zip", "this is no archive at all, just text that goes on for a while........"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"end record only kept", good.substr(good.size() - 22)},
        {"checksum", flipped},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        writeFile(dir / "bad.zip", c.bytes);
        // The same target serves all cases, so a leftover from one would also disturb the next.
        ArchiveResult r = ZipArchiver().unpack(dir / "bad.zip", dir / "documents" / "p");
        EXPECT_FALSE(r.ok()) << c.label;
        EXPECT_NE(r.error, ArchiveError::None) << c.label;
        EXPECT_TRUE(listTree(dir / "documents").empty()) << c.label;
    }
    EXPECT_EQ(ZipArchiver().unpack(dir / "missing.zip", dir / "documents" / "p").error, ArchiveError::NotFound);
}

TEST(ZipArchiver, UnpackTargetMustBeNewOrAnEmptyFolder) {
    ScratchDir dir;
    makeZip(dir / "a.zip", {{"options.txt", "{}"}});
    ZipArchiver zip;

    writeFile(dir / "busy" / "keep.txt", "mine");
    EXPECT_EQ(zip.unpack(dir / "a.zip", dir / "busy").error, ArchiveError::TargetExists);
    // Besides refusing, the unpacker must leave the folder's existing content as it was.
    EXPECT_EQ(listTree(dir / "busy"), (std::vector<std::string>{"keep.txt"}));

    writeFile(dir / "plain", "file");
    EXPECT_EQ(zip.unpack(dir / "a.zip", dir / "plain").error, ArchiveError::TargetExists);
    EXPECT_EQ(readFile(dir / "plain"), "file");

    fs::create_directories(dir / "made");  // made beforehand, as the phone's import does
    ASSERT_TRUE(zip.unpack(dir / "a.zip", dir / "made").ok());
    EXPECT_EQ(readFile(dir / "made" / "options.txt"), "{}");

    // Only the last folder of the target path may be created; a missing parent is an error.
    EXPECT_EQ(zip.unpack(dir / "a.zip", dir / "no" / "parent").error, ArchiveError::NotFound);
    // The complete listing also proves that "no" was not created and that no scratch folder
    // remained from the refused calls.
    EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"a.zip", "busy/", "busy/keep.txt", "made/", "made/options.txt", "plain"}));
}

TEST(ZipArchiver, FolderEntriesAndDuplicates) {
    ScratchDir dir;
    // A trailing slash marks a folder entry. Nothing lies under "empty/", so only its own entry
    // can bring that folder into being, while "scene_1/" must not clash with the file that follows
    // inside it.
    makeZip(dir / "dirs.zip", {{"scene_1/", ""}, {"scene_1/objects.txt", "[]"}, {"empty/", ""}});
    ASSERT_TRUE(ZipArchiver().unpack(dir / "dirs.zip", dir / "out").ok());
    EXPECT_EQ(listTree(dir / "out"), (std::vector<std::string>{"empty/", "scene_1/", "scene_1/objects.txt"}));

    // A file and a folder of one name: the second entry cannot be placed.
    makeZip(dir / "clash.zip", {{"a", "file"}, {"a/b.txt", "x"}});
    // "a" comes first as a file, so "a/b.txt" would need a folder where that file stands.
    EXPECT_EQ(ZipArchiver().unpack(dir / "clash.zip", dir / "out2").error, ArchiveError::Damaged);
    EXPECT_FALSE(fs::exists(dir / "out2"));
}

TEST(FakeArchiver, QueuedFailuresAnswerWithoutWorkThenRealWorkResumes) {
    ScratchDir dir;
    makeTree(dir / "p");
    FakeArchiver fake;
    // The queued result answers exactly one call, so the first zipFolder fails on a valid folder
    // and the identical second one writes the archive.
    fake.failNext({ArchiveError::WriteFailed, "disk full", {}});
    EXPECT_EQ(fake.zipFolder(dir / "p", dir / "x.zip", Compression::Store).error, ArchiveError::WriteFailed);
    EXPECT_FALSE(fs::exists(dir / "x.zip"));
    EXPECT_TRUE(fake.zipFolder(dir / "p", dir / "x.zip", Compression::Store).ok());
    EXPECT_TRUE(fs::exists(dir / "x.zip"));
    // The call that was answered with the queued failure is recorded too, ahead of the real one.
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].op, FakeArchiver::Op::ZipFolder);
    EXPECT_EQ(fake.calls[0].compression, Compression::Store);
    EXPECT_EQ(fake.calls[1].to, dir / "x.zip");
}

}  // namespace
