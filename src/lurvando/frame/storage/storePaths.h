#pragma once
// Validated ids and the paths of the stored project tree.
//
// Every path the storage layer touches is built here from validated ids, or parsed here from the
// text form the screens keep (IDPROJECT "project_3", IDSCENE "project_3/scene_1", ...) and
// accepted only when it is a step-by-step match of the tree:
//
//   settingsSave.txt, importfile.png, fileimport.mp3, importfile.zip       (root)
//   project_<n>/  counter scenes options variables arrays (.txt), icon.png
//     scene_<s>/  objects functions (.txt), icon.png
//       object_<o>/ images sounds scripts variables arrays (.txt), image_<i>.png, sound_<k>.mp3
//
// An id is a whole decimal number 1..2^31-1 without sign, fraction or leading zero, so no stored
// text can make a path climb out of its folder or name a file outside this tree.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lurvando {

class Id {
public:
    static constexpr std::int64_t kMax = 2147483647;  // 2^31 - 1

    // An id from a number; nothing when v is outside 1..2^31-1.
    static std::optional<Id> make(std::int64_t v);
    // An id from its decimal text ("12"); refuses signs, leading zeros, fractions, blanks.
    static std::optional<Id> parse(std::string_view text);

    std::int32_t value() const { return v_; }
    std::string text() const { return std::to_string(v_); }

    auto operator<=>(const Id&) const = default;

private:
    explicit Id(std::int32_t v) : v_(v) {}
    std::int32_t v_;
};

struct SceneRef {
    Id project;
    Id scene;
    auto operator<=>(const SceneRef&) const = default;
};

struct ObjectRef {
    Id project;
    Id scene;
    Id object;
    auto operator<=>(const ObjectRef&) const = default;
    SceneRef sceneRef() const { return {project, scene}; }
};

// Folder texts, relative to the documents folder, "/" between steps.
std::string projectFolder(Id project);                 // "project_3"
std::string sceneFolder(const SceneRef& scene);        // "project_3/scene_1"
std::string objectFolder(const ObjectRef& object);     // "project_3/scene_1/object_4"
std::string imageFile(const ObjectRef& object, Id image);  // ".../image_5.png"
std::string soundFile(const ObjectRef& object, Id sound);  // ".../sound_2.mp3"

// Folder name parts: "project_3" -> 3 and so on; nothing for any other text.
std::optional<Id> parseProjectFolderName(std::string_view name);

// The record files of the tree, each allowed at one or two levels only.
enum class Record { Counter, Scenes, Options, Variables, Arrays, Objects, Functions, Images, Sounds, Scripts };

// "counter", "scenes", ... (the stored name without ".txt").
std::string_view recordName(Record record);

// Where a record lives: project, scene or object level.
enum class Level { Root, Project, Scene, Object };

// A parsed location in the tree.
struct TreePath {
    Level level = Level::Root;
    std::optional<Id> project, scene, object;
    std::string leaf;  // the final step, a file name; empty for a folder path

    std::string folder() const;  // the folder part as text ("" at the root)
    std::string text() const;    // folder + "/" + leaf (or either alone)
};

// Parses a folder text: "project_3", "project_3/scene_1", "project_3/scene_1/object_4".
std::optional<TreePath> parseFolderPath(std::string_view text);

// Parses a record path as "получить сохранение" takes it: a folder followed by a record name that
// belongs to that level, without ".txt" ("project_3/counter", "project_3/scene_1/functions").
std::optional<TreePath> parseRecordPath(std::string_view textWithoutTxt);

// Parses any file path of the tree with its extension: record files ("... .txt"), icons, media
// files and the transfer files at the root.
std::optional<TreePath> parseFilePath(std::string_view textWithExtension);

// The record path text for a record at a folder: "project_3/scene_1" + Functions ->
// "project_3/scene_1/functions" (without ".txt").
std::string recordPath(Id project, Record record);
std::string recordPath(const SceneRef& scene, Record record);
std::string recordPath(const ObjectRef& object, Record record);

}  // namespace lurvando
