#pragma once
// The storage operations over the documents folder: whole stored texts, the settings file one
// key at a time, the project list with its two orders, the file-existence test and the notice;
// plus one typed reader and writer per record file of the project tree.
//
// Paths are relative to the documents folder and are accepted only when they name a place of the
// stored tree (storePaths.h): "project_3/scene_1/functions", never "../x" or "project_1.0". Every
// write is atomic (fileOps.h). Nothing here throws; failures come back as Result errors, and a
// stored text that does not exist reads as ErrorKind::Missing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/frame/storage/storePaths.h"

namespace lurvando::funsL {

// Module load. Creates settingsSave.txt with the default settings when it is missing and then
// marks the settings as created at this start, so that the first "получить проекты" makes the
// sample project. A settings file that is not a valid settings object is kept as
// settingsSave_damaged.txt (replacing an older one) and a fresh file is created in its place.
Result<void> load();

// True from a load() that created the settings file until "получить проекты" made the sample.
bool settingsCreatedThisStart();

// "получить сохранение": the whole text of path + ".txt". Missing when the file does not exist;
// Refused when the path is not a record path of the tree (the record name must belong to the
// path's level, so "project_1/scripts" is refused while "project_1/scene_1/object_2/scripts" is
// not). Cost: one read of the file.
Result<std::string> getSave(std::string_view pathWithoutTxt);

// "записать сохранение": replaces path + ".txt" with text, atomically. The folder must exist (Io
// otherwise). Refused as getSave, and (with a reason for the user) for a text longer than the
// readers take (kMaxRecordBytes), so that whatever is written can be read back; the file is then
// untouched. Cost: one write of the file.
Result<void> writeSave(std::string_view pathWithoutTxt, std::string_view text);

// "прочитать сс сохранение": the value stored under key in settingsSave.txt (a string, or the
// number of "counter_projects"), read anew on every call. Missing when the file or the key is
// absent; Damaged when the file is not a JSON object. Cost: one read and parse of the file.
Result<Json> readSetting(std::string_view key);

// "записать сс сохранение": sets key to value and keeps the other keys as they were. The value
// must suit the key (checkSettingValue): Refused for an unknown key, Damaged for a wrong value.
// A settings file that has disappeared is recreated from the defaults; a damaged one is left
// alone and reported; settings that would grow past kMaxRecordBytes are refused as writeSave
// refuses. Cost: one read, parse and atomic write of the file.
Result<void> writeSetting(std::string_view key, const Json& value);

// The settings file as a whole, validated (parseAppSettings). Missing when the file is absent.
Result<AppSettings> readSettings();
// Writes all settings at once, atomically; refused past kMaxRecordBytes as writeSave.
Result<void> writeSettings(const AppSettings& settings);
// Stores a project list and both orders in one write, keeping the other settings. Refused when
// either order does not hold every position of the list exactly once.
Result<void> writeProjectIndex(const ProjectIndex& index);

// "получить проекты": the project list and one of its orders (by last opening when byOpening is
// true, else by creation). When the list is empty (a fresh install, or the last project was
// deleted) the sample project is made first (sampleProject.h); a list that holds projects is
// never replaced by the sample, whether or not the settings were created at this start.
// `ids[i]` is the 1-based position in `projects` of the project shown in row i; an order that
// does not hold every position once is repaired in the result (not in the file).
struct ProjectListing {
    ProjectOrder ids;
    std::vector<ProjectListEntry> projects;
};
Result<ProjectListing> getProjects(bool byOpening);

// "проверить наличие файла": true when the file at path (with its extension, "project_1/icon.png")
// exists as a regular file and can be opened for reading. False for any path that is not a file
// of the tree, and for symbolic links.
bool fileExists(std::string_view pathWithExtension);

// "вызвать уведомление": hands the text to the notice sink (the app installs its long toast
// there); without a sink it does nothing.
void notify(std::string_view text);
void setNotifySink(std::function<void(const std::string&)> sink);

// Whether a write a user's action made landed. A failed one is logged and shown in a notice
// ("Изменение не сохранено" and the reason, or that the project's files could not be written);
// the caller then shows what is stored.
void notifyNotStored(const Error& error);
template <class T>
bool landed(const Result<T>& r) {
    if (r) return true;
    notifyNotStored(r.error());
    return false;
}

// Makes one folder of the tree ("project_3", "project_3/scene_1", ...); its parent must exist.
// An existing folder is left as it is. Refused for a path that is not a folder of the tree.
Result<void> makeFolder(std::string_view folderPath);

// Keeps a copy of a damaged record file beside it: path + ".txt" is copied byte for byte to
// path + "_damaged.txt" (replacing an older copy), as the settings file is set aside, so that the
// user's data survives whatever is written later. Gives the copy's path under the documents
// folder. Refused as getSave; Io when the copy cannot be made. Cost: one file copy.
Result<std::string> keepDamagedCopy(std::string_view pathWithoutTxt);

// --- typed records ------------------------------------------------------------------------------
// Each reads or writes one record file through getSave/writeSave and parses or encodes it with
// records.h. Readers: Missing when the file does not exist, Damaged when it does not parse.

Result<ProjectCounters> readCounters(Id project);
Result<void> writeCounters(Id project, const ProjectCounters& counters);
// Takes the next scene, object, image or sound id of a project: reads counter.txt, raises the
// element, writes counter.txt back and gives the new id. Refused once the element stands at
// 2^31-1; nothing is written then. Cost: one read and one atomic write of counter.txt.
Result<Id> takeId(Id project, Counter which);

Result<std::vector<NamedId>> readScenes(Id project);
Result<void> writeScenes(Id project, const std::vector<NamedId>& scenes);

Result<ProjectOptions> readOptions(Id project);
Result<void> writeOptions(Id project, const ProjectOptions& options);

// Project (global) variables or arrays.
Result<std::vector<VariableEntry>> readVariables(Id project, DataFile file);
Result<void> writeVariables(Id project, DataFile file, const std::vector<VariableEntry>& list);
// Object (local) variables or arrays.
Result<std::vector<VariableEntry>> readVariables(const ObjectRef& object, DataFile file);
Result<void> writeVariables(const ObjectRef& object, DataFile file, const std::vector<VariableEntry>& list);

Result<std::vector<ObjectsEntry>> readObjects(const SceneRef& scene);
Result<void> writeObjects(const SceneRef& scene, const std::vector<ObjectsEntry>& objects);

Result<std::vector<FunctionEntry>> readFunctions(const SceneRef& scene);
Result<void> writeFunctions(const SceneRef& scene, const std::vector<FunctionEntry>& functions);

Result<std::vector<NamedId>> readImages(const ObjectRef& object);
Result<void> writeImages(const ObjectRef& object, const std::vector<NamedId>& images);

Result<std::vector<NamedId>> readSounds(const ObjectRef& object);
Result<void> writeSounds(const ObjectRef& object, const std::vector<NamedId>& sounds);

Result<std::vector<BlockRecord>> readScripts(const ObjectRef& object, const ScriptNames& names = {});
Result<void> writeScripts(const ObjectRef& object, const std::vector<BlockRecord>& records);

}  // namespace lurvando::funsL
