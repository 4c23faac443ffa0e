#pragma once
// The stored records of the project tree and of the settings file, as typed values, with one
// reader and one writer per record text.
//
// Readers take the whole text of a file and validate while they decode: the text must be JSON;
// ids are JSON integers in 1..2^31-1 (1.0, "1", -1, 2^31 are refused); kinds and states come from
// closed lists; names are strings. A reader returns the typed record or a Damaged error naming
// the first fault; it never throws. Element order inside JSON objects does not matter, blanks
// between elements are welcome.
//
// Writers give the JSON text of a record: ids and counts as integers, never "1.0".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lurvando/frame/storage/projectOrder.h"
#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/storePaths.h"

namespace lurvando {

using Json = nlohmann::json;

// --- JSON text ---------------------------------------------------------------------------------

// Decodes a JSON text; Damaged when it is not valid JSON (bad UTF-8 included). Never throws.
Result<Json> parseJsonText(std::string_view text);

// Encodes a value compactly; invalid UTF-8 in a string is replaced rather than thrown on.
std::string encodeJson(const Json& value);

// An id from a JSON value: only a JSON integer in 1..2^31-1.
std::optional<Id> idFromJson(const Json& value);
inline Json idToJson(Id id) { return Json(static_cast<std::int64_t>(id.value())); }

// --- project tree records -----------------------------------------------------------------------

// [display name, id]: an element of scenes.txt, images.txt, sounds.txt and (objects) objects.txt.
struct NamedId {
    std::string name;
    Id id;
    bool operator==(const NamedId&) const = default;
};

// [group name, "open" or "closed"]: a group header inside objects.txt.
struct GroupEntry {
    std::string name;
    bool open = true;
    bool operator==(const GroupEntry&) const = default;
};

// An element of objects.txt: an object or a group header.
using ObjectsEntry = std::variant<NamedId, GroupEntry>;

// scenes.txt, images.txt, sounds.txt.
Result<std::vector<NamedId>> parseNamedIdList(std::string_view text);
std::string encodeNamedIdList(const std::vector<NamedId>& list);

// objects.txt: the first element is always the background object (a NamedId).
Result<std::vector<ObjectsEntry>> parseObjectsList(std::string_view text);
std::string encodeObjectsList(const std::vector<ObjectsEntry>& list);
// The objects of an objects list in order, group headers skipped.
std::vector<NamedId> objectsOnly(const std::vector<ObjectsEntry>& list);

// counter.txt: the last ids handed out, each 0..2^31-1.
struct ProjectCounters {
    std::int32_t lastScene = 0;
    std::int32_t lastObject = 0;
    std::int32_t lastImage = 0;
    std::int32_t lastSound = 0;
    bool operator==(const ProjectCounters&) const = default;
};
enum class Counter { Scene, Object, Image, Sound };

Result<ProjectCounters> parseCounters(std::string_view text);
std::string encodeCounters(const ProjectCounters& counters);
// Raises one counter and gives the new id; nothing (counters unchanged) once it stands at 2^31-1.
std::optional<Id> takeNextId(ProjectCounters& counters, Counter which);

// options.txt. Every field is optional: a project made by "создать проект" holds "[]" until its
// caller writes the real options, which reads as options with nothing set.
enum class Orientation { Vertical, Horizontal };
struct ProjectOptions {
    std::optional<Orientation> orientation;
    std::optional<bool> aspectRatio;
    std::optional<double> displayWidth;   // > 0
    std::optional<double> displayHeight;  // > 0
    std::optional<std::string> description;
    std::optional<std::string> note;
    std::optional<std::string> name;
    bool operator==(const ProjectOptions&) const = default;
};
Result<ProjectOptions> parseOptions(std::string_view text);
std::string encodeOptions(const ProjectOptions& options);

// variables.txt and arrays.txt: [id, name] and the value a running game stored, if any.
enum class DataFile { Variables, Arrays };
struct VariableEntry {
    Id id;
    std::string name;
    std::optional<Json> saved;  // any JSON for a variable; a JSON array for a list
    bool operator==(const VariableEntry&) const = default;
};
Result<std::vector<VariableEntry>> parseVariables(std::string_view text, DataFile file);
std::string encodeVariables(const std::vector<VariableEntry>& list);

// functions.txt: [id, name, use count].
struct FunctionEntry {
    Id id;
    std::string name;
    std::int32_t useCount = 0;  // 0..2^31-1
    bool operator==(const FunctionEntry&) const = default;
};
Result<std::vector<FunctionEntry>> parseFunctions(std::string_view text);
std::string encodeFunctions(const std::vector<FunctionEntry>& list);

// --- settings file ------------------------------------------------------------------------------

// The five keys of settingsSave.txt, exactly as stored.
inline constexpr std::string_view kKeySorting = "наличие сортировки проектов";
inline constexpr std::string_view kKeyCounterProjects = "counter_projects";
inline constexpr std::string_view kKeyProjectList = "список проектов";
inline constexpr std::string_view kKeyOrderByOpening = "сортировка проектов - дата открытия";
inline constexpr std::string_view kKeyOrderByCreation = "сортировка проектов - дата создания";

// The value of "список проектов" once decoded from its string: a list of ProjectListEntry.
Result<std::vector<ProjectListEntry>> parseProjectList(std::string_view text);
std::string encodeProjectList(const std::vector<ProjectListEntry>& list);

// The value of an order key once decoded from its string: whole numbers >= 1. Whether it holds
// every position of the list is checked against the list (isValidOrder), not here.
Result<ProjectOrder> parseProjectOrder(std::string_view text);
std::string encodeProjectOrder(const ProjectOrder& order);

// settingsSave.txt as a whole.
struct AppSettings {
    bool sortByOpening = true;  // "true": the list is shown by last opening
    std::int32_t counterProjects = 0;
    ProjectIndex index;         // list and both orders
    Json others = Json::object();  // keys this version does not know, kept as they were
};

// Reads the settings object. A key that is absent takes its default; a key of the wrong type, a
// JSON-in-string value that is not the right JSON, or a counter out of range is Damaged.
Result<AppSettings> parseAppSettings(std::string_view text);
std::string encodeAppSettings(const AppSettings& settings);

// Checks one key's value before it is stored: the type each key takes ("true"/"false" text, a
// whole number 0..2^31-1, JSON texts of a project list or an order). Refused for an unknown key,
// Damaged for a wrong value.
Result<void> checkSettingValue(std::string_view key, const Json& value);

}  // namespace lurvando
