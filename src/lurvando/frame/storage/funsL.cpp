/*
 * Serves the app's stored texts along two routes. Record files go through getSave and writeSave,
 * which build the file name from a parsed tree path; the typed readers and writers further down
 * are thin pairs over those two, adding a parser or an encoder. The settings file is instead read
 * whole, changed in memory and written back whole, whether one key or the project index changes.
 * The shared state is the flag that load() sets and getProjects clears, and the notice sink;
 * load() belongs before the settings calls, since it creates the file or replaces a damaged one.
 */
#include "lurvando/frame/storage/funsL.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/sampleProject.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando::funsL {
namespace {

constexpr const char* kSettingsFile = "settingsSave.txt";
constexpr const char* kDamagedSettingsFile = "settingsSave_damaged.txt";

bool gSettingsCreated = false;
std::function<void(const std::string&)> gNotifySink;

const fs::path& docs() { return engine::Paths::documentsDir(); }
fs::path settingsPath() { return docs() / kSettingsFile; }

// Every reader of a stored text takes at most kMaxRecordBytes; a longer text would be written and
// then read as damaged, so it is refused before anything is touched.
Result<void> writeReadable(const fs::path& file, const std::string& shownName, std::string_view text) {
    // The test is strict: a text of exactly kMaxRecordBytes is written, one byte more is refused.
    // The error carries two texts, the byte count for the log and words 510 with the file name for
    // the user.
    if (text.size() > kMaxRecordBytes)
        return withReason(refusedError(shownName + ": " + std::to_string(text.size()) + " bytes, past the readers' cap"),
                          wordsWith(510, {{"<file>", shownName}}));
    return writeFileAtomically(file, text, docs());
}

Result<void> writeDefaultSettings() { return writeFileAtomically(settingsPath(), encodeAppSettings({}), docs()); }

// Gives the raw object without the checks of parseAppSettings, so a single key can be read or
// changed whatever the other keys hold. A read error passes through with its kind, which lets
// writeSetting tell a missing file from a damaged one.
Result<Json> readSettingsObject() {
    auto text = readWholeFile(settingsPath(), docs());
    if (!text) return text.error();
    auto j = parseJsonText(*text);
    if (!j) return damagedError("settings: " + j.error().message);
    if (!j->is_object()) return damagedError("settings: not a JSON object");
    return j;
}

// The shared path of the typed readers. Missing goes back as it came, without a user reason, so
// callers can treat an absent record as an ordinary case. Any other getSave error gains words 481,
// and a text that parse rejects becomes Damaged with words 480, whatever kind the parser gave.
template <class T, class Parse>
Result<T> readRecord(const std::string& path, Parse parse) {
    // For messages only: getSave appends the ending itself, so it must be given path and not this
    // name.
    const std::string file = path + ".txt";
    auto text = getSave(path);
    if (!text) {
        if (text.missing()) return text.error();
        return withReason(text.error(), wordsWith(481, {{"<file>", file}}));
    }
    auto r = parse(*text);
    if (!r) return withReason(damagedError(file + ": " + r.error().message), wordsWith(480, {{"<file>", file}}));
    return std::move(r).value();
}

}  // namespace

Result<void> load() {
    gSettingsCreated = false;
    auto text = readWholeFile(settingsPath(), docs());
    if (text) {
        if (parseAppSettings(*text)) return {};
        // Keep the damaged text for the user and start afresh, so the app stays usable.
        std::error_code ec;
        // The rename has to succeed before the defaults are written, since that write would
        // otherwise replace the damaged text. The error_code form reports failure without
        // throwing.
        fs::rename(settingsPath(), docs() / kDamagedSettingsFile, ec);
        if (ec) return ioError("cannot set the damaged settings file aside: " + ec.message());
    } else if (!text.missing()) {
        // The file may exist and merely be unreadable now, so no defaults are written over it.
        return text.error();
    }
    auto written = writeDefaultSettings();
    if (!written) return written;
    // Set only once the defaults are on disk; a start that found valid settings returned earlier
    // with the flag false.
    gSettingsCreated = true;
    return {};
}

bool settingsCreatedThisStart() { return gSettingsCreated; }

Result<std::string> getSave(std::string_view path) {
    auto tree = parseRecordPath(path);
    if (!tree) return refusedError("not a record of the project tree: " + std::string(path));
    // The name is built from the parsed path, not from the caller's text, which appears only in
    // the error message. So "project_3/scene_1/functions" becomes project_3/scene_1/functions.txt
    // under the documents folder.
    return readWholeFile(docs() / (tree->text() + ".txt"), docs());
}

Result<void> writeSave(std::string_view path, std::string_view text) {
    auto tree = parseRecordPath(path);
    if (!tree) return refusedError("not a record of the project tree: " + std::string(path));
    return writeReadable(docs() / (tree->text() + ".txt"), tree->text() + ".txt", text);
}

Result<Json> readSetting(std::string_view key) {
    auto j = readSettingsObject();
    if (!j) return j.error();
    auto it = j->find(std::string(key));
    if (it == j->end()) return missingError("no settings key: " + std::string(key));
    return *it;
}

Result<void> writeSetting(std::string_view key, const Json& value) {
    // Checked before the file is read, so an unsuitable value costs no file access and changes
    // nothing.
    if (auto ok = checkSettingValue(key, value); !ok) return ok;
    auto j = readSettingsObject();
    if (!j) {
        if (!j.missing()) return j.error();
        // Encoding and parsing the defaults gives an object with the same keys as a freshly
        // created file, to which the one value is then added. gSettingsCreated stays as it is
        // here.
        auto fresh = parseJsonText(encodeAppSettings({}));
        j = std::move(fresh).value();
    }
    (*j)[std::string(key)] = value;
    return writeReadable(settingsPath(), kSettingsFile, encodeJson(*j));
}

Result<AppSettings> readSettings() {
    auto text = readWholeFile(settingsPath(), docs());
    if (!text) return text.error();
    auto s = parseAppSettings(*text);
    if (!s) return damagedError("settings: " + s.error().message);
    return s;
}

Result<void> writeSettings(const AppSettings& settings) {
    return writeReadable(settingsPath(), kSettingsFile, encodeAppSettings(settings));
}

Result<void> writeProjectIndex(const ProjectIndex& index) {
    std::size_t n = index.projects.size();
    // Positions count from 1. For three projects {3,1,2} is accepted, while {1,1,3} and {1,2} are
    // refused before the settings are read.
    if (!isValidOrder(index.byOpening, n) || !isValidOrder(index.byCreation, n))
        return refusedError("a project order does not hold every position of the list once");
    auto s = readSettings();
    if (!s) {
        if (!s.missing()) return s.error();
        s = AppSettings{};
    }
    s->index = index;
    return writeSettings(*s);
}

Result<ProjectListing> getProjects(bool byOpening) {
    auto s = readSettings();
    if (!s) {
        if (!s.missing()) return s.error();
        // The file went away while the app ran: start as a fresh install would.
        if (auto w = writeDefaultSettings(); !w) return w.error();
        s = AppSettings{};
    }
    // A list that holds projects is kept even right after the settings were created: making the
    // sample then would drop those entries from the list.
    if (s->index.projects.empty()) {
        auto made = makeSampleProject();
        if (!made) return made.error();
        // The copy in s was read while the list was still empty, so the settings are read again to
        // pick up what making the sample stored.
        s = readSettings();
        if (!s) return s.error();
    }
    // Cleared after the last step that can fail: if the sample could not be made, the flag stays
    // as it was.
    gSettingsCreated = false;
    ProjectListing out;
    out.projects = s->index.projects;
    // The ids are positions, not project ids: with ids {2,1}, row 0 shows projects[1] and row 1
    // shows projects[0].
    out.ids = repairedOrder(byOpening ? s->index.byOpening : s->index.byCreation, out.projects.size());
    return out;
}

bool fileExists(std::string_view path) {
    auto tree = parseFilePath(path);
    if (!tree) return false;
    fs::path p = docs() / tree->text();
    // O_NOFOLLOW below refuses a link only in the last part of the path, so the folder above it is
    // tested separately.
    if (!engine::Paths::isInside(p.parent_path(), docs())) return false;
    int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Asking the open descriptor describes the very file that was opened, even if the name changes
    // meanwhile. The type test is needed because a directory can also be opened with O_RDONLY.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

void notify(std::string_view text) {
    if (gNotifySink) gNotifySink(std::string(text));
}

// Replaces the previous sink; an empty function turns notices off.
void setNotifySink(std::function<void(const std::string&)> sink) { gNotifySink = std::move(sink); }

// The log gets the technical message, the user the reason. A text refused by writeReadable shows
// words 511, a colon and words 510; an error without a reason falls back to words 485.
void notifyNotStored(const Error& error) {
    engine::log::warning("not stored: " + error.message);
    notify(words(511) + ": " + (error.reason.empty() ? words(485) : error.reason));
}

Result<void> makeFolder(std::string_view folderPath) {
    auto tree = parseFolderPath(folderPath);
    if (!tree) return refusedError("not a folder of the project tree: " + std::string(folderPath));
    fs::path p = docs() / tree->text();
    if (!engine::Paths::isInside(p.parent_path(), docs()))
        return refusedError("outside the documents folder: " + std::string(folderPath));
    if (::mkdir(p.c_str(), 0755) == 0) return {};
    struct stat st {};
    // errno is tested first because lstat may overwrite it. lstat does not follow links, so a link
    // to a folder, or a plain file of that name, is an error and not an existing folder.
    if (errno == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return ioError("cannot make the folder " + std::string(folderPath));
}

Result<std::string> keepDamagedCopy(std::string_view path) {
    auto tree = parseRecordPath(path);
    if (!tree) return refusedError("not a record of the project tree: " + std::string(path));
    // "project_3/counter" gives "project_3/counter_damaged.txt". The original stays in place,
    // unlike the settings file, which load() renames. The result already has its ending, so it is
    // not a path for getSave.
    const std::string copy = tree->text() + "_damaged.txt";
    if (auto r = copyFileAtomically(docs() / (tree->text() + ".txt"), docs() / copy, docs()); !r) return r.error();
    return copy;
}

// --- typed records ------------------------------------------------------------------------------

Result<ProjectCounters> readCounters(Id project) {
    return readRecord<ProjectCounters>(recordPath(project, Record::Counter), parseCounters);
}
Result<void> writeCounters(Id project, const ProjectCounters& c) {
    return writeSave(recordPath(project, Record::Counter), encodeCounters(c));
}
Result<Id> takeId(Id project, Counter which) {
    auto c = readCounters(project);
    if (!c) return c.error();
    // Raises the element in the loaded copy only. The id is given out after writeCounters lands,
    // so a failed write yields an error and never an id that the file does not account for.
    auto id = takeNextId(*c, which);
    if (!id) return refusedError("no id left in " + projectFolder(project) + "/counter.txt");
    if (auto w = writeCounters(project, *c); !w) return w.error();
    return *id;
}

// An absent file is a Missing error, not an empty list; the same holds for the other list readers
// below.
Result<std::vector<NamedId>> readScenes(Id project) {
    return readRecord<std::vector<NamedId>>(recordPath(project, Record::Scenes), parseNamedIdList);
}
Result<void> writeScenes(Id project, const std::vector<NamedId>& scenes) {
    return writeSave(recordPath(project, Record::Scenes), encodeNamedIdList(scenes));
}

Result<ProjectOptions> readOptions(Id project) {
    return readRecord<ProjectOptions>(recordPath(project, Record::Options), parseOptions);
}
Result<void> writeOptions(Id project, const ProjectOptions& options) {
    return writeSave(recordPath(project, Record::Options), encodeOptions(options));
}

// The file argument does two jobs: it picks the record and tells the parser which form to expect.
// A list must be read and written with the same value.
Result<std::vector<VariableEntry>> readVariables(Id project, DataFile file) {
    Record r = file == DataFile::Variables ? Record::Variables : Record::Arrays;
    return readRecord<std::vector<VariableEntry>>(recordPath(project, r),
                                                  [file](std::string_view t) { return parseVariables(t, file); });
}
Result<void> writeVariables(Id project, DataFile file, const std::vector<VariableEntry>& list) {
    Record r = file == DataFile::Variables ? Record::Variables : Record::Arrays;
    // The encoder is not told which file it writes for, so the caller must pass a list that
    // belongs to the chosen one.
    return writeSave(recordPath(project, r), encodeVariables(list));
}
Result<std::vector<VariableEntry>> readVariables(const ObjectRef& object, DataFile file) {
    Record r = file == DataFile::Variables ? Record::Variables : Record::Arrays;
    return readRecord<std::vector<VariableEntry>>(recordPath(object, r),
                                                  [file](std::string_view t) { return parseVariables(t, file); });
}
Result<void> writeVariables(const ObjectRef& object, DataFile file, const std::vector<VariableEntry>& list) {
    Record r = file == DataFile::Variables ? Record::Variables : Record::Arrays;
    return writeSave(recordPath(object, r), encodeVariables(list));
}

Result<std::vector<ObjectsEntry>> readObjects(const SceneRef& scene) {
    return readRecord<std::vector<ObjectsEntry>>(recordPath(scene, Record::Objects), parseObjectsList);
}
Result<void> writeObjects(const SceneRef& scene, const std::vector<ObjectsEntry>& objects) {
    return writeSave(recordPath(scene, Record::Objects), encodeObjectsList(objects));
}

Result<std::vector<FunctionEntry>> readFunctions(const SceneRef& scene) {
    return readRecord<std::vector<FunctionEntry>>(recordPath(scene, Record::Functions), parseFunctions);
}
Result<void> writeFunctions(const SceneRef& scene, const std::vector<FunctionEntry>& functions) {
    return writeSave(recordPath(scene, Record::Functions), encodeFunctions(functions));
}

Result<std::vector<NamedId>> readImages(const ObjectRef& object) {
    return readRecord<std::vector<NamedId>>(recordPath(object, Record::Images), parseNamedIdList);
}
Result<void> writeImages(const ObjectRef& object, const std::vector<NamedId>& images) {
    return writeSave(recordPath(object, Record::Images), encodeNamedIdList(images));
}

Result<std::vector<NamedId>> readSounds(const ObjectRef& object) {
    return readRecord<std::vector<NamedId>>(recordPath(object, Record::Sounds), parseNamedIdList);
}
Result<void> writeSounds(const ObjectRef& object, const std::vector<NamedId>& sounds) {
    return writeSave(recordPath(object, Record::Sounds), encodeNamedIdList(sounds));
}

Result<std::vector<BlockRecord>> readScripts(const ObjectRef& object, const ScriptNames& names) {
    // Capturing names by reference is enough, because readRecord runs the parser before it returns
    // and does not keep it.
    return readRecord<std::vector<BlockRecord>>(recordPath(object, Record::Scripts),
                                                [&names](std::string_view t) { return parseScripts(t, names); });
}
Result<void> writeScripts(const ObjectRef& object, const std::vector<BlockRecord>& records) {
    return writeSave(recordPath(object, Record::Scripts), encodeScripts(records));
}

}  // namespace lurvando::funsL
