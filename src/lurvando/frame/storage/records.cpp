/*
 * Turns the JSON texts of the project tree and of the settings file into typed values and back.
 * Reading starts in parseJsonText, which limits the nesting before it decodes; the record's own
 * reader then checks shapes while it fills the result, and the first fault ends the reading, so a
 * caller gets a whole record or an error. Writing builds a Json value and hands it to encodeJson.
 * Nothing here opens a file or keeps state between calls, so an id from takeNextId is lasting only
 * once the caller stores the encoded counters. The settings hold JSON texts inside JSON strings,
 * and those are decoded a second time by the project list and order readers.
 */
#include "lurvando/frame/storage/records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lurvando {
namespace {

// Error texts count from 1 while the loops count from 0: at(0) gives "element 1: ".
std::string at(std::size_t i) { return "element " + std::to_string(i + 1) + ": "; }

// A JSON integer within [lo, hi]; floats such as 1.0 are refused.
std::optional<std::int64_t> wholeFromJson(const Json& v, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) return std::nullopt;
    std::int64_t n;
    // The library keeps non-negative integers from a text as unsigned. They are compared as
    // unsigned first, because 18446744073709551615 cast straight to a signed 64-bit number would
    // turn into -1 before the range test.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        n = static_cast<std::int64_t>(u);
    } else {
        n = v.get<std::int64_t>();
    }
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

// The word in what names the record only when the JSON is valid but not a list; an error from
// parseJsonText is passed on unchanged.
Result<Json> parseArray(std::string_view text, const char* what) {
    auto j = parseJsonText(text);
    if (!j) return j.error();
    if (!j->is_array()) return damagedError(std::string(what) + ": not a JSON list");
    return j;
}

Result<NamedId> namedIdFrom(const Json& e, std::size_t i) {
    // The size is tested before e[0] and e[1] are touched, since indexing a const JSON array past
    // its end is undefined.
    if (!e.is_array() || e.size() != 2) return damagedError(at(i) + "not a [name, id] pair");
    if (!e[0].is_string()) return damagedError(at(i) + "name is not a text");
    auto id = idFromJson(e[1]);
    if (!id) return damagedError(at(i) + "id is not a whole number 1..2147483647");
    return NamedId{e[0].get<std::string>(), *id};
}

// Name first, then id; the variable and function records have the id first.
Json namedIdToJson(const NamedId& n) { return Json::array({n.name, idToJson(n.id)}); }

Json numberToJson(double v) {
    // Whole values go out as integers, so 720 is never written as 720.0.
    if (std::floor(v) == v && std::fabs(v) < 9.0e15) return Json(static_cast<std::int64_t>(v));
    // Fractions such as 720.5 stay doubles, and so do values from 9.0e15 up, because casting a
    // double beyond the 64-bit range to an integer is undefined.
    return Json(v);
}

// Gives the inner text of a setting that is itself JSON; the caller still has to decode that text.
Result<std::string> stringInside(const Json& v, std::string_view key) {
    if (!v.is_string()) return damagedError(std::string(key) + ": not a text holding JSON");
    return v.get<std::string>();
}

// Copying, encoding and comparing JSON values recurse once per level, so a file nested without
// bound could exhaust the stack long after it was read. No record comes near this depth.
constexpr int kMaxJsonDepth = 256;

// The deepest nesting of brackets and braces outside strings. Cost: one pass over the text.
int nestingDepth(std::string_view text) {
    // The text is not validated yet, so stray closers can take depth below zero. That does no harm
    // to the limit, as the parser rejects the text at the first stray closer. The text {"a":[1]}
    // gives 2.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are still taken as string content.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Raised before the comparison, so a single [ counts as 1; siblings do not add up, and
            // [[1],[2]] gives 2.
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Result<Json> parseJsonText(std::string_view text) {
    // Has to come before the parse, so that no deeply nested value is ever built. Exactly 256
    // levels pass, 257 are refused.
    if (nestingDepth(text) > kMaxJsonDepth) return damagedError("JSON nested too deeply");
    // With exceptions off, the parser reports bad input as a discarded value, which must be tested
    // before j is used as data.
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return damagedError("not valid JSON");
    return j;
}

std::string encodeJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Id> idFromJson(const Json& value) {
    // The range test comes first, so Id::make gets a number from 1 to Id::kMax; 0 is refused here
    // although the counters may hold it.
    auto n = wholeFromJson(value, 1, Id::kMax);
    if (!n) return std::nullopt;
    return Id::make(*n);
}

// --- NamedId lists ------------------------------------------------------------------------------

Result<std::vector<NamedId>> parseNamedIdList(std::string_view text) {
    auto j = parseArray(text, "list");
    if (!j) return j.error();
    std::vector<NamedId> out;
    out.reserve(j->size());
    // One bad entry refuses the whole list, with its position in the error. Repeated ids or names
    // are not looked for.
    for (std::size_t i = 0; i < j->size(); ++i) {
        auto n = namedIdFrom((*j)[i], i);
        if (!n) return n.error();
        out.push_back(std::move(n).value());
    }
    return out;
}

std::string encodeNamedIdList(const std::vector<NamedId>& list) {
    // Starts as an array because a default Json is null: an empty list must come out as [], which
    // the reader accepts, and not as null. The other list writers do the same.
    Json j = Json::array();
    for (const auto& n : list) j.push_back(namedIdToJson(n));
    return encodeJson(j);
}

Result<std::vector<ObjectsEntry>> parseObjectsList(std::string_view text) {
    auto j = parseArray(text, "objects list");
    if (!j) return j.error();
    if (j->empty()) return damagedError("objects list: the background object is missing");
    std::vector<ObjectsEntry> out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& e = (*j)[i];
        // The type of the second element decides the kind: ["Enemies","open"] is a group,
        // ["Enemies",3] an object. An id stored as text, such as ["Enemies","3"], is therefore
        // reported as a bad group state.
        if (e.is_array() && e.size() == 2 && e[1].is_string()) {
            if (i == 0) return damagedError("objects list: the first element must be the background object");
            if (!e[0].is_string()) return damagedError(at(i) + "group name is not a text");
            const auto& state = e[1].get_ref<const std::string&>();
            if (state != "open" && state != "closed")
                return damagedError(at(i) + "group state is neither \"open\" nor \"closed\"");
            out.emplace_back(GroupEntry{e[0].get<std::string>(), state == "open"});
            continue;
        }
        // Whatever is not a pair ending in a text lands here, so malformed elements get the error
        // of a [name, id] pair.
        auto n = namedIdFrom(e, i);
        if (!n) return n.error();
        out.emplace_back(std::move(n).value());
    }
    return out;
}

std::string encodeObjectsList(const std::vector<ObjectsEntry>& list) {
    Json j = Json::array();
    for (const auto& e : list) {
        if (const auto* n = std::get_if<NamedId>(&e))
            j.push_back(namedIdToJson(*n));
        else {
            const auto& g = std::get<GroupEntry>(e);
            // The state is written as one of the two words parseObjectsList accepts; a JSON true
            // or false would be refused on reading.
            j.push_back(Json::array({g.name, g.open ? "open" : "closed"}));
        }
    }
    return encodeJson(j);
}

std::vector<NamedId> objectsOnly(const std::vector<ObjectsEntry>& list) {
    // Positions in the result differ from those in the full list once a header is skipped: with
    // object, group, object, the second object moves from index 2 to 1.
    std::vector<NamedId> out;
    for (const auto& e : list)
        if (const auto* n = std::get_if<NamedId>(&e)) out.push_back(*n);
    return out;
}

// --- counters -----------------------------------------------------------------------------------

Result<ProjectCounters> parseCounters(std::string_view text) {
    auto j = parseArray(text, "counters");
    if (!j) return j.error();
    if (j->size() != 4) return damagedError("counters: not a list of four numbers");
    // The order in the file is scene, object, image, sound, and the return below relies on the
    // fields of ProjectCounters being declared in that same order.
    std::int32_t v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto n = wholeFromJson((*j)[i], 0, Id::kMax);
        if (!n) return damagedError("counters: " + at(i) + "not a whole number 0..2147483647");
        v[i] = static_cast<std::int32_t>(*n);
    }
    return ProjectCounters{v[0], v[1], v[2], v[3]};
}

std::string encodeCounters(const ProjectCounters& c) {
    return encodeJson(Json::array({c.lastScene, c.lastObject, c.lastImage, c.lastSound}));
}

std::optional<Id> takeNextId(ProjectCounters& c, Counter which) {
    // A new Counter value needs its own case below, or the null pointer is dereferenced after the
    // switch.
    std::int32_t* slot = nullptr;
    switch (which) {
        case Counter::Scene: slot = &c.lastScene; break;
        case Counter::Object: slot = &c.lastObject; break;
        case Counter::Image: slot = &c.lastImage; break;
        case Counter::Sound: slot = &c.lastSound; break;
    }
    // Widened to 64 bits before adding, so a counter at 2147483647 gives 2147483648, which is no
    // valid id, instead of overflowing. The slot is written only on success. From [1,1,0,0],
    // taking an Image id gives 1 and leaves [1,1,1,0].
    auto next = Id::make(static_cast<std::int64_t>(*slot) + 1);
    if (next) *slot = next->value();
    return next;
}

// --- options ------------------------------------------------------------------------------------

Result<ProjectOptions> parseOptions(std::string_view text) {
    // Not parseArray, since the real options are an object and just the empty placeholder is a
    // list; a list with elements is refused below.
    auto j = parseJsonText(text);
    if (!j) return j.error();
    ProjectOptions o;
    if (j->is_array() && j->empty()) return o;  // the placeholder of a project just made
    if (!j->is_object()) return damagedError("options: not a JSON object");
    for (const auto& [key, v] : j->items()) {
        if (key == "orientation") {
            if (v == "vertical")
                o.orientation = Orientation::Vertical;
            else if (v == "horizontal")
                o.orientation = Orientation::Horizontal;
            else
                return damagedError("options: orientation is neither \"vertical\" nor \"horizontal\"");
        } else if (key == "aspectRatio") {
            if (!v.is_boolean()) return damagedError("options: aspectRatio is not true or false");
            o.aspectRatio = v.get<bool>();
        } else if (key == "displayWidth" || key == "displayHeight") {
            // The type test stands first because get<double> throws on a value that is not a
            // number, and readers must not throw. Both 720 and 720.5 pass; 0 and -5 do not.
            if (!v.is_number() || !(v.get<double>() > 0) || !std::isfinite(v.get<double>()))
                return damagedError("options: " + key + " is not a positive number");
            (key == "displayWidth" ? o.displayWidth : o.displayHeight) = v.get<double>();
        } else if (key == "description" || key == "note" || key == "name") {
            if (!v.is_string()) return damagedError("options: " + key + " is not a text");
            (key == "description" ? o.description : key == "note" ? o.note : o.name) = v.get<std::string>();
        }
        // Keys no version of the system writes are ignored.
    }
    return o;
}

std::string encodeOptions(const ProjectOptions& o) {
    // Unset fields are left out, so options with nothing set are written as {}, which parseOptions
    // reads the same way as the placeholder [].
    Json j = Json::object();
    if (o.orientation) j["orientation"] = *o.orientation == Orientation::Vertical ? "vertical" : "horizontal";
    if (o.aspectRatio) j["aspectRatio"] = *o.aspectRatio;
    if (o.displayWidth) j["displayWidth"] = numberToJson(*o.displayWidth);
    if (o.displayHeight) j["displayHeight"] = numberToJson(*o.displayHeight);
    if (o.description) j["description"] = *o.description;
    if (o.note) j["note"] = *o.note;
    if (o.name) j["name"] = *o.name;
    return encodeJson(j);
}

// --- variables, arrays, functions ---------------------------------------------------------------

Result<std::vector<VariableEntry>> parseVariables(std::string_view text, DataFile file) {
    auto j = parseArray(text, file == DataFile::Variables ? "variables" : "arrays");
    if (!j) return j.error();
    std::vector<VariableEntry> out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& e = (*j)[i];
        // Two elements mean that no value was stored; the third, when present, is the stored
        // value.
        if (!e.is_array() || e.size() < 2 || e.size() > 3) return damagedError(at(i) + "not an [id, name] entry");
        auto id = idFromJson(e[0]);
        if (!id) return damagedError(at(i) + "id is not a whole number 1..2147483647");
        if (!e[1].is_string()) return damagedError(at(i) + "name is not a text");
        VariableEntry v{*id, e[1].get<std::string>(), std::nullopt};
        if (e.size() == 3) {
            // A copy, because the parsed document is const here and an empty object may have to be
            // replaced by a list.
            Json saved = e[2];
            if (file == DataFile::Arrays) {
                // An empty list may come back from an encoder as an empty JSON object.
                if (saved.is_object() && saved.empty()) saved = Json::array();
                if (!saved.is_array()) return damagedError(at(i) + "the stored list is not a JSON list");
            }
            // A stored JSON null still counts as a value: [1,"x",null] sets saved to null, while
            // [1,"x"] leaves it unset, and encodeVariables keeps the two apart.
            v.saved = std::move(saved);
        }
        out.push_back(std::move(v));
    }
    return out;
}

std::string encodeVariables(const std::vector<VariableEntry>& list) {
    Json j = Json::array();
    for (const auto& v : list) {
        Json e = Json::array({idToJson(v.id), v.name});
        // Tests whether a value is present, not what it is, so null, false and 0 are written too.
        // A list goes in as one nested element: [1,"x",[5,6]].
        if (v.saved) e.push_back(*v.saved);
        j.push_back(std::move(e));
    }
    return encodeJson(j);
}

Result<std::vector<FunctionEntry>> parseFunctions(std::string_view text) {
    auto j = parseArray(text, "functions");
    if (!j) return j.error();
    std::vector<FunctionEntry> out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& e = (*j)[i];
        if (!e.is_array() || e.size() != 3) return damagedError(at(i) + "not an [id, name, count] entry");
        auto id = idFromJson(e[0]);
        if (!id) return damagedError(at(i) + "id is not a whole number 1..2147483647");
        if (!e[1].is_string()) return damagedError(at(i) + "name is not a text");
        // Unlike an id, the count may be 0.
        auto count = wholeFromJson(e[2], 0, Id::kMax);
        if (!count) return damagedError(at(i) + "use count is not a whole number 0..2147483647");
        out.push_back(FunctionEntry{*id, e[1].get<std::string>(), static_cast<std::int32_t>(*count)});
    }
    return out;
}

std::string encodeFunctions(const std::vector<FunctionEntry>& list) {
    Json j = Json::array();
    for (const auto& f : list) j.push_back(Json::array({idToJson(f.id), f.name, f.useCount}));
    return encodeJson(j);
}

// --- settings -----------------------------------------------------------------------------------

Result<std::vector<ProjectListEntry>> parseProjectList(std::string_view text) {
    auto j = parseArray(text, "project list");
    if (!j) return j.error();
    std::vector<ProjectListEntry> out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& e = (*j)[i];
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string())
            return damagedError("project list: " + at(i) + "not a [name, folder] pair of texts");
        // The entry keeps the id read from the folder name, not the text, so a folder name of
        // another form cannot enter the list.
        auto id = parseProjectFolderName(e[1].get_ref<const std::string&>());
        if (!id) return damagedError("project list: " + at(i) + "folder is not project_<number>");
        out.push_back(ProjectListEntry{e[0].get<std::string>(), *id});
    }
    return out;
}

std::string encodeProjectList(const std::vector<ProjectListEntry>& list) {
    Json j = Json::array();
    for (const auto& e : list) j.push_back(Json::array({e.name, e.folder()}));
    return encodeJson(j);
}

Result<ProjectOrder> parseProjectOrder(std::string_view text) {
    auto j = parseArray(text, "project order");
    if (!j) return j.error();
    ProjectOrder out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        // These are positions counted from 1, not project ids, so 0 is refused.
        auto n = wholeFromJson((*j)[i], 1, Id::kMax);
        if (!n) return damagedError("project order: " + at(i) + "not a position 1..2147483647");
        out.push_back(static_cast<int>(*n));
    }
    return out;
}

std::string encodeProjectOrder(const ProjectOrder& order) { return encodeJson(Json(order)); }

Result<void> checkSettingValue(std::string_view key, const Json& value) {
    if (key == kKeySorting) {
        // The setting is a text: the JSON boolean true is not equal to "true" and is refused.
        if (value != "true" && value != "false") return damagedError(std::string(key) + ": not \"true\" or \"false\"");
        return {};
    }
    if (key == kKeyCounterProjects) {
        if (!wholeFromJson(value, 0, Id::kMax)) return damagedError(std::string(key) + ": not a whole number 0..2147483647");
        return {};
    }
    if (key == kKeyProjectList) {
        auto s = stringInside(value, key);
        if (!s) return s.error();
        // Decoded just to find faults; the result is dropped. Using the reader itself keeps this
        // check and parseAppSettings in agreement on what is valid.
        auto list = parseProjectList(*s);
        if (!list) return list.error();
        return {};
    }
    if (key == kKeyOrderByOpening || key == kKeyOrderByCreation) {
        auto s = stringInside(value, key);
        if (!s) return s.error();
        auto order = parseProjectOrder(*s);
        if (!order) return order.error();
        return {};
    }
    return refusedError("unknown settings key: " + std::string(key));
}

Result<AppSettings> parseAppSettings(std::string_view text) {
    auto j = parseJsonText(text);
    if (!j) return j.error();
    if (!j->is_object()) return damagedError("settings: not a JSON object");
    AppSettings s;
    for (const auto& [key, v] : j->items()) {
        if (key == kKeySorting || key == kKeyCounterProjects || key == kKeyProjectList || key == kKeyOrderByOpening ||
            key == kKeyOrderByCreation) {
            // Must run before the branches below: they dereference and call value() without
            // testing, relying on this check having accepted the same value with the same ranges
            // and readers. Loosening one side means changing the other.
            if (auto ok = checkSettingValue(key, v); !ok) return ok.error();
        }
        if (key == kKeySorting) {
            s.sortByOpening = v == "true";
        } else if (key == kKeyCounterProjects) {
            s.counterProjects = static_cast<std::int32_t>(*wholeFromJson(v, 0, Id::kMax));
        } else if (key == kKeyProjectList) {
            s.index.projects = std::move(parseProjectList(v.get_ref<const std::string&>())).value();
        } else if (key == kKeyOrderByOpening) {
            s.index.byOpening = std::move(parseProjectOrder(v.get_ref<const std::string&>())).value();
        } else if (key == kKeyOrderByCreation) {
            s.index.byCreation = std::move(parseProjectOrder(v.get_ref<const std::string&>())).value();
        } else {
            // Unknown keys skip the check, which would refuse them, and are carried along so that
            // encodeAppSettings can write them back.
            s.others[key] = v;
        }
    }
    return s;
}

std::string encodeAppSettings(const AppSettings& s) {
    // The unknown keys go in first, so a known key that strayed into others is overwritten by the
    // typed field. A value in others that is not an object is dropped, as setting a key on a list
    // or number would throw.
    Json j = s.others.is_object() ? s.others : Json::object();
    j[std::string(kKeySorting)] = s.sortByOpening ? "true" : "false";
    j[std::string(kKeyCounterProjects)] = s.counterProjects;
    // The encoder returns a text, so it is stored as a JSON string with its quotes escaped, the
    // form stringInside expects; the counter above stays a plain number.
    j[std::string(kKeyProjectList)] = encodeProjectList(s.index.projects);
    j[std::string(kKeyOrderByOpening)] = encodeProjectOrder(s.index.byOpening);
    j[std::string(kKeyOrderByCreation)] = encodeProjectOrder(s.index.byCreation);
    return encodeJson(j);
}

}  // namespace lurvando
