#pragma once
// Project export and import.
//
// Export: the project's options.txt gets `name` (the display name), the files of the project
// folder are packed at the archive's root into export.zip in the temporary folder, and the save
// dialog offers the archive as the name plus ".lvd"; once the user has chosen a place the archive
// is copied there and the listener runs. export.zip is removed as soon as the dialog has answered.
//
// Import: the open dialog picks any file, which is copied to importfile.zip; the archive is
// unpacked with the archive service's safe unpack into a scratch folder inside the documents
// folder, and the whole unpacked tree is checked (validateProjectTree). Only a tree that passes
// is renamed to a free project_<n> folder ("counter_projects" is raised to n) and handed to the
// listener; anything else is removed again and reported with the notice words[267] followed by
// the first reason found in the user's words (not an archive, a foreign name, a damaged or missing
// file and which), the reason also in the log; the listener is not called.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/services/archive/Archiver.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/storePaths.h"

namespace engine::services {
class FileDialogs;
}

namespace lurvando {

// A display name made usable as a file name: "/", "\" and control characters (bytes below 0x20
// and 0x7F) become "_"; an empty name becomes "project". Other bytes, UTF-8 included, stay.
std::string safeFileName(std::string_view name);

// The longest file name a Linux file system takes, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name the export offers: safeFileName(displayName) + ".lvd", the name cut on a character
// boundary so that the whole stays within kMaxFileNameBytes.
std::string exportFileName(std::string_view displayName);

// Checks an unpacked project folder (any folder, here the import's scratch folder) as the
// project tree it claims to be, and refuses (Damaged, naming the first fault) anything else:
// - every entry is a regular file or a folder, never a link or a special file;
// - folders are scene_<id> at the top and object_<id> inside scenes, each listed in scenes.txt
//   or its scene's objects.txt; files are the record, icon and media files of their level;
// - every record file of every level is present and passes its reader: counters, scenes,
//   options, variables, arrays, objects, functions, images, sounds, and scripts whose token
//   names are in the token catalogue (formulaTokens.h); a block name outside the block list is
//   accepted in a well-formed record (a project saved by a newer version), since the builder
//   turns no unknown name into code;
// - every listed image and sound has its file; no id in the tree exceeds its counter, so ids
//   taken later cannot land on an existing folder or file.
// Cost: one read and parse of every record file and one stat of every entry.
Result<void> validateProjectTree(const std::filesystem::path& folder);

struct ImportOptions {
    engine::services::UnpackLimits limits;  // caps on what an archive may unpack
};

namespace funsL {

// "экспортировать проект". Io or Damaged when options.txt cannot be read or written or the
// archive cannot be made; then no dialog is shown and the listener is never called. Otherwise the
// save dialog is shown and the result is ok; a cancelled dialog or a failed copy ends silently.
Result<void> exportProject(Id project, std::string_view displayName, engine::services::Archiver& archiver,
                           engine::services::FileDialogs& dialogs, std::function<void()> listener);

// "импортировать проект": the listener gets the new project folder ("project_<n>") only when the
// picked archive held a valid project tree. A cancelled pick changes nothing.
void importProject(engine::services::FileDialogs& dialogs, engine::services::Archiver& archiver,
                   std::function<void(const std::string& projectFolder)> listener, ImportOptions options = {});

// The unpack-and-check step of the import on an archive already in place. Gives the new
// project's id; on any refusal nothing is left in the documents folder but the archive itself.
Result<Id> importArchive(const std::filesystem::path& archive, engine::services::Archiver& archiver,
                         const ImportOptions& options = {});

}  // namespace funsL
}  // namespace lurvando
