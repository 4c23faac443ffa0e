/*
 * Each operation first asks takeFailure for a queued result, runs the real archiver only when
 * there is none, and then appends its arguments and outcome to calls.
 */
#include "engine/services/archive/FakeArchiver.h"

namespace engine::services {

// Results leave the queue in the order failNext added them, one per call whichever operation
// comes. With an empty queue, *result is left alone.
bool FakeArchiver::takeFailure(ArchiveResult* result) {
    if (failures_.empty()) return false;
    *result = std::move(failures_.front());
    failures_.pop_front();
    return true;
}

ArchiveResult FakeArchiver::zipFiles(const std::filesystem::path& base, const std::vector<std::string>& names,
                                     const std::filesystem::path& archive, Compression compression) {
    ArchiveResult r;
    if (!takeFailure(&r)) r = real_.zipFiles(base, names, archive, compression);
    calls.push_back({Op::ZipFiles, base, archive, names, compression, r});
    return r;
}

ArchiveResult FakeArchiver::zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                                      Compression compression) {
    ArchiveResult r;
    if (!takeFailure(&r)) r = real_.zipFolder(folder, archive, compression);
    calls.push_back({Op::ZipFolder, folder, archive, {}, compression, r});
    return r;
}

ArchiveResult FakeArchiver::unpack(const std::filesystem::path& archive, const std::filesystem::path& target,
                                   const UnpackLimits& limits) {
    ArchiveResult r;
    if (!takeFailure(&r)) r = real_.unpack(archive, target, limits);
    // Unpacking has no names or compression, so the record holds an empty list and Deflate; the
    // limits are not recorded.
    calls.push_back({Op::Unpack, archive, target, {}, Compression::Deflate, r});
    return r;
}

}  // namespace engine::services
