#pragma once
// An Archiver for tests of its callers: it records every call and, while failures are queued,
// answers each call with the next one without touching the disk; otherwise it does the real work
// through ZipArchiver, so a test that wants a real archive still gets one.

#include <deque>

#include "engine/services/archive/ZipArchiver.h"

namespace engine::services {

class FakeArchiver : public Archiver {
public:
    enum class Op { ZipFiles, ZipFolder, Unpack };
    struct Call {
        Op op;
        std::filesystem::path from;       // base folder, folder, or archive
        std::filesystem::path to;         // archive, or target folder
        std::vector<std::string> names;   // ZipFiles only
        Compression compression = Compression::Deflate;
        ArchiveResult result;
    };

    ArchiveResult zipFiles(const std::filesystem::path& base, const std::vector<std::string>& names,
                           const std::filesystem::path& archive, Compression compression) override;
    ArchiveResult zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                            Compression compression) override;
    ArchiveResult unpack(const std::filesystem::path& archive, const std::filesystem::path& target,
                         const UnpackLimits& limits = {}) override;

    // The next call returns this result instead of doing its work.
    void failNext(ArchiveResult result) { failures_.push_back(std::move(result)); }

    std::vector<Call> calls;

private:
    bool takeFailure(ArchiveResult* result);

    ZipArchiver real_;
    std::deque<ArchiveResult> failures_;
};

}  // namespace engine::services
