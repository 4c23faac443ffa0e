#pragma once
// The Archiver over libzip. See Archiver.h for what each call does and refuses.

#include "engine/services/archive/Archiver.h"

namespace engine::services {

class ZipArchiver : public Archiver {
public:
    ArchiveResult zipFiles(const std::filesystem::path& base, const std::vector<std::string>& names,
                           const std::filesystem::path& archive, Compression compression) override;
    ArchiveResult zipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                            Compression compression) override;
    ArchiveResult unpack(const std::filesystem::path& archive, const std::filesystem::path& target,
                         const UnpackLimits& limits = {}) override;
};

}  // namespace engine::services
