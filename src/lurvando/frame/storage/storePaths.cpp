/*
 * Builds and parses the relative paths of the documents tree, where projects hold scenes and
 * scenes hold objects. A parser splits the text at slashes, lets parseFolders read the leading
 * folders into a TreePath, and then checks the last step against the level reached. A path is
 * accepted only if every step fits. The builders work the other way, each adding its step to the
 * path of the folder above.
 */
#include "lurvando/frame/storage/storePaths.h"

#include <array>
#include <vector>

namespace lurvando {
namespace {

// The order must match the Record enum: recordName uses the enum value as an index here, and
// recordFromName casts an index back to a Record.
constexpr std::string_view kRecordNames[] = {"counter", "scenes",    "options", "variables", "arrays",
                                             "objects", "functions", "images",  "sounds",    "scripts"};

bool recordAllowedAt(Record r, Level level) {
    switch (r) {
        case Record::Counter:
        case Record::Scenes:
        case Record::Options: return level == Level::Project;
        case Record::Variables:
        case Record::Arrays: return level == Level::Project || level == Level::Object;
        case Record::Objects:
        case Record::Functions: return level == Level::Scene;
        case Record::Images:
        case Record::Sounds:
        case Record::Scripts: return level == Level::Object;
    }
    // Reached only for a value that none of the cases names.
    return false;
}

std::optional<Record> recordFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kRecordNames); ++i)
        if (kRecordNames[i] == name) return static_cast<Record>(i);
    return std::nullopt;
}

// "prefix_<id>" -> id.
std::optional<Id> parsePrefixed(std::string_view text, std::string_view prefix) {
    // At least one character must follow the prefix, so "project_" alone is refused; Id::parse
    // then judges the rest.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return Id::parse(text.substr(prefix.size()));
}

// "prefix_<id>.ext" -> id.
std::optional<Id> parseMediaName(std::string_view text, std::string_view prefix, std::string_view ext) {
    // "image_12.png" loses its last four characters, and "image_12" then gives 12. "image_.png"
    // gets past this line but fails in parsePrefixed.
    if (text.size() <= ext.size() || text.substr(text.size() - ext.size()) != ext) return std::nullopt;
    return parsePrefixed(text.substr(0, text.size() - ext.size()), prefix);
}

// Empty steps are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty step. The
// parsers rely on this, since an empty step matches no folder or leaf, so "project_1/" is refused.
// The steps are views into text, which must outlive them.
std::vector<std::string_view> splitSteps(std::string_view text) {
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        steps.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return steps;
}

// Parses the leading folder steps (up to three); returns how many steps were folders.
std::optional<std::size_t> parseFolders(const std::vector<std::string_view>& steps, std::size_t maxSteps,
                                        TreePath& out) {
    // Steps are tried in the fixed order project, scene, object, and the first mismatch ends the
    // reading. The caller compares the count with what it expected: "scene_1/object_2" gives 0
    // because no project comes first. maxSteps must not exceed the number of steps.
    std::size_t i = 0;
    if (i < maxSteps) {
        if (auto p = parsePrefixed(steps[i], "project_")) {
            out.project = p;
            out.level = Level::Project;
            ++i;
        } else {
            return i;
        }
    }
    if (i < maxSteps) {
        if (auto s = parsePrefixed(steps[i], "scene_")) {
            out.scene = s;
            out.level = Level::Scene;
            ++i;
        } else {
            return i;
        }
    }
    if (i < maxSteps) {
        if (auto o = parsePrefixed(steps[i], "object_")) {
            out.object = o;
            out.level = Level::Object;
            ++i;
        }
    }
    return i;
}

bool leafFileAllowed(Level level, std::string_view leaf) {
    // The root has its own closed list and returns at once, so names allowed deeper in the tree
    // are not accepted here.
    if (level == Level::Root)
        return leaf == "settingsSave.txt" || leaf == "importfile.png" || leaf == "fileimport.mp3" ||
               leaf == "importfile.zip";
    if (leaf == "icon.png") return level == Level::Project || level == Level::Scene;
    if (level == Level::Object) {
        if (parseMediaName(leaf, "image_", ".png")) return true;
        if (parseMediaName(leaf, "sound_", ".mp3")) return true;
    }
    constexpr std::string_view txt = ".txt";
    // Cuts off ".txt" and looks up what is left: "objects.txt" becomes "objects", which is allowed
    // in a scene folder only.
    if (leaf.size() > txt.size() && leaf.substr(leaf.size() - txt.size()) == txt) {
        auto r = recordFromName(leaf.substr(0, leaf.size() - txt.size()));
        return r && recordAllowedAt(*r, level);
    }
    return false;
}

}  // namespace

std::optional<Id> Id::make(std::int64_t v) {
    // The check is made on the 64-bit value, before the cast, so a number too large for 32 bits is
    // refused and not cut down to a valid id.
    if (v < 1 || v > kMax) return std::nullopt;
    return Id(static_cast<std::int32_t>(v));
}

std::optional<Id> Id::parse(std::string_view text) {
    // Refusing a leading zero gives each id exactly one spelling: "7" is read, "07" and "0" are
    // not. Ten digits at most keep v below 10000000000, so the sum below cannot overflow, and make
    // then applies the real limit.
    if (text.empty() || text.size() > 10 || text[0] == '0') return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return make(v);
}

std::string projectFolder(Id project) { return "project_" + project.text(); }
std::string sceneFolder(const SceneRef& s) { return projectFolder(s.project) + "/scene_" + s.scene.text(); }
std::string objectFolder(const ObjectRef& o) { return sceneFolder(o.sceneRef()) + "/object_" + o.object.text(); }
// The folder functions nest, so object 4 of scene 1 in project 1 with image 5 gives
// "project_1/scene_1/object_4/image_5.png".
std::string imageFile(const ObjectRef& o, Id image) { return objectFolder(o) + "/image_" + image.text() + ".png"; }
std::string soundFile(const ObjectRef& o, Id sound) { return objectFolder(o) + "/sound_" + sound.text() + ".mp3"; }

std::optional<Id> parseProjectFolderName(std::string_view name) { return parsePrefixed(name, "project_"); }

std::string_view recordName(Record record) { return kRecordNames[static_cast<std::size_t>(record)]; }

// Expects the parts to be filled from the top down, as parseFolders does; a scene without a
// project would start the text with a slash.
std::string TreePath::folder() const {
    std::string f;
    if (project) f = "project_" + project->text();
    if (scene) f += "/scene_" + scene->text();
    if (object) f += "/object_" + object->text();
    return f;
}

std::string TreePath::text() const {
    std::string f = folder();
    if (leaf.empty()) return f;
    // A file at the root has no folder, so its name stands without a leading slash.
    return f.empty() ? leaf : f + "/" + leaf;
}

std::optional<TreePath> parseFolderPath(std::string_view text) {
    auto steps = splitSteps(text);
    if (steps.size() > 3) return std::nullopt;
    TreePath out;
    auto n = parseFolders(steps, steps.size(), out);
    // Every step must have been a folder. An empty text fails here, since its single empty step is
    // not counted.
    if (!n || *n != steps.size() || out.level == Level::Root) return std::nullopt;
    return out;
}

std::optional<TreePath> parseRecordPath(std::string_view text) {
    auto steps = splitSteps(text);
    // Two steps at least, because no record is allowed at the root: a folder comes first, then the
    // record name without an extension, as in "project_1/scene_1/objects".
    if (steps.size() < 2 || steps.size() > 4) return std::nullopt;
    TreePath out;
    auto n = parseFolders(steps, steps.size() - 1, out);
    if (!n || *n != steps.size() - 1) return std::nullopt;
    auto r = recordFromName(steps.back());
    if (!r || !recordAllowedAt(*r, out.level)) return std::nullopt;
    out.leaf = std::string(steps.back());
    return out;
}

std::optional<TreePath> parseFilePath(std::string_view text) {
    auto steps = splitSteps(text);
    if (steps.empty() || steps.size() > 4) return std::nullopt;
    TreePath out;
    // The last step is held back as the leaf. With a single step no folder is read, and the name
    // is checked against the root's list.
    auto n = parseFolders(steps, steps.size() - 1, out);
    if (!n || *n != steps.size() - 1) return std::nullopt;
    if (!leafFileAllowed(out.level, steps.back())) return std::nullopt;
    out.leaf = std::string(steps.back());
    return out;
}

// The three overloads do not check the level: recordPath(project, Record::Images) gives a text
// that parseRecordPath refuses. The caller picks the overload that suits the record.
std::string recordPath(Id project, Record record) {
    return projectFolder(project) + "/" + std::string(recordName(record));
}
std::string recordPath(const SceneRef& scene, Record record) {
    return sceneFolder(scene) + "/" + std::string(recordName(record));
}
std::string recordPath(const ObjectRef& object, Record record) {
    return objectFolder(object) + "/" + std::string(recordName(record));
}

}  // namespace lurvando
