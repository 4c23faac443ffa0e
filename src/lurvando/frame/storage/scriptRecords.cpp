/*
 * Turns the JSON text of a script list into typed block records and back. Reading goes from the
 * record down to its parameters, and from a parameter to either a choice or a run of formula
 * tokens. The first fault found at any level is returned at once with its place in front, so a
 * caller gets the complete list or an error, never a partial list. Writing takes the same levels
 * without checking anything, and relies on records that keep the reader's rules. The tables of
 * choice kinds at the top decide which check a choice value gets.
 */
#include "lurvando/frame/storage/scriptRecords.h"

#include <algorithm>
#include <initializer_list>

namespace lurvando {
namespace {

constexpr std::string_view kIdChoiceKinds[] = {"function",       "objects",       "backgrounds",
                                               "images",         "sounds",        "scenes",
                                               "globalVariable", "localVariable", "globalArray",
                                               "localArray"};

// The initializer_list does not own its values. That holds for the table below because its entries
// live at namespace scope, and their backing arrays with them; a TextChoice filled inside a
// function and returned would point at dead storage.
struct TextChoice {
    std::string_view kind;
    std::initializer_list<std::string_view> values;
};

// The fixed-value kinds with every value a pick list can store. GL_DST_COLOR and GL_SRC_COLOR are
// no row's stored value but are blend factors all the same, so a file naming them is sound.
const TextChoice kTextChoices[] = {
    {"scripts", {"thisScript", "allScripts", "otherScripts"}},
    {"typeRotate", {"true", "false", "leftToRight"}},
    {"effectParticle", {"in", "out"}},
    {"onOrOff", {"on", "off"}},
    {"alignText", {"center", "left", "right"}},
    {"isDeleteFile", {"save", "delete"}},
    {"typeBody", {"dynamic", "static", "noPhysic"}},
    {"GL",
     {"GL_ONE", "GL_ZERO", "GL_DST_COLOR", "GL_ONE_MINUS_DST_COLOR", "GL_SRC_ALPHA", "GL_ONE_MINUS_SRC_ALPHA",
      "GL_DST_ALPHA", "GL_ONE_MINUS_DST_ALPHA", "GL_SRC_ALPHA_SATURATE", "SRC_COLOR", "GL_SRC_COLOR",
      "GL_ONE_MINUS_SRC_COLOR"}},
};

bool contains(std::initializer_list<std::string_view> list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool isIdChoiceKind(std::string_view kind) {
    return std::find(std::begin(kIdChoiceKinds), std::end(kIdChoiceKinds), kind) != std::end(kIdChoiceKinds);
}

// Null for a kind without a fixed list of texts, which includes the id kinds and "goTo". The
// pointer leads into the static table and stays valid.
const TextChoice* textChoice(std::string_view kind) {
    for (const auto& t : kTextChoices)
        if (t.kind == kind) return &t;
    return nullptr;
}

// A JSON integer 0..9 (5.0 is refused).
std::optional<std::int32_t> digitFrom(const Json& v) {
    if (!v.is_number_integer()) return std::nullopt;
    // The JSON parser stores 7 as unsigned and -1 as signed, so both forms are handled. The range
    // is tested before narrowing: cast first, 4294967301 would turn into 5 and pass.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > 9) return std::nullopt;
        return static_cast<std::int32_t>(u);
    }
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > 9) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

// Both arguments are zero-based indexes and the text counts from one: where(0, 2) gives "record 1,
// parameter 3: ".
std::string where(std::size_t record, std::size_t param) {
    return "record " + std::to_string(record + 1) + ", parameter " + std::to_string(param + 1) + ": ";
}

// The kinds with a value type of their own are tested first; whatever remains is taken as a token
// name, so a new kind holding a number or an id needs its branch before that point.
Result<FormulaToken> tokenFrom(const Json& t, const ScriptNames& names, const std::string& place) {
    if (!t.is_array() || t.size() != 2 || !t[0].is_string())
        return damagedError(place + "a formula token is not a [kind, value] pair");
    const auto& kind = t[0].get_ref<const std::string&>();
    const Json& v = t[1];
    if (kind == "number") {
        if (v == ".") return FormulaToken{kind, std::string(".")};
        if (auto d = digitFrom(v)) return FormulaToken{kind, *d};
        return damagedError(place + "a number token holds neither a digit 0..9 nor \".\"");
    }
    if (kind == "text") {
        if (!v.is_string()) return damagedError(place + "a text token does not hold a text");
        return FormulaToken{kind, v.get<std::string>()};
    }
    if (isDataKind(kind)) {
        auto id = idFromJson(v);
        if (!id) return damagedError(place + "a " + kind + " token does not hold an id 1..2147483647");
        // The id is stored as a plain integer, the same alternative a digit uses, so only the kind
        // tells ["number", 5] from ["localVariable", 5].
        return FormulaToken{kind, id->value()};
    }
    if (!v.is_string()) return damagedError(place + "a formula token of kind " + kind + " does not hold a name");
    const auto& value = v.get_ref<const std::string&>();
    // ["function", "-"] and ["-", "-"] both pass here, while ["+", "-"] is refused.
    if (kind != "function" && kind != value)
        return damagedError(place + "a formula token's kind is neither \"function\" nor its value");
    // The check is tested for being set first, because calling an empty std::function throws and
    // the reader must not.
    if (names.isTokenName && !names.isTokenName(value))
        return damagedError(place + "unknown formula token \"" + value + "\"");
    return FormulaToken{kind, value};
}

// Precondition: p is a non-empty array whose first element is a string, which paramFrom has
// established.
Result<ChoiceParam> choiceFrom(const Json& p, const std::string& place) {
    const auto& kind = p[0].get_ref<const std::string&>();
    if (!isChoiceKind(kind)) return damagedError(place + "unknown choice kind \"" + kind + "\"");
    if (p.size() > 2) return damagedError(place + "a choice has more than a kind and a value");
    ChoiceParam c{kind, std::nullopt};
    // [kind, null] reads the same as [kind], and is written back in the short form.
    if (p.size() == 1 || p[1].is_null()) return c;
    const Json& v = p[1];
    // This must come before the id branch: "backgrounds" is also an id kind, and idFromJson would
    // refuse a boolean.
    if (kind == "backgrounds" && v.is_boolean()) {
        // A choice made, of no image: it never matches (kept as the text, written back as it was).
        c.value = std::string(v.get<bool>() ? "true" : "false");
        return c;
    }
    if (isIdChoiceKind(kind)) {
        auto id = idFromJson(v);
        if (!id) return damagedError(place + "a " + kind + " choice does not hold an id 1..2147483647");
        c.value = *id;
        return c;
    }
    if (kind == "goTo") {
        if (v == "touch" || v == "random") {
            c.value = v.get<std::string>();
            return c;
        }
        auto id = idFromJson(v);
        if (!id) return damagedError(place + "a goTo choice holds neither \"touch\", \"random\" nor an object id");
        c.value = *id;
        return c;
    }
    // Never null here: the kind passed isChoiceKind, and the id kinds and "goTo" have already
    // returned. A kind added to isChoiceKind outside both tables needs its own branch above, or
    // the next line dereferences null.
    const TextChoice* t = textChoice(kind);
    // The value must be a JSON text even where it looks like a boolean: ["typeRotate", "true"]
    // passes, ["typeRotate", true] does not.
    if (!v.is_string() || !contains(t->values, v.get_ref<const std::string&>()))
        return damagedError(place + "a " + kind + " choice holds a value outside its list");
    c.value = v.get<std::string>();
    return c;
}

Result<BlockParam> paramFrom(const Json& p, const ScriptNames& names, const std::string& place) {
    if (!p.is_array()) return damagedError(place + "neither a formula nor a choice");
    // The first element tells the two forms apart: a choice starts with its kind as a text, a
    // formula with a token, itself a list. So ["goTo"] is a choice, [["number", 5]] a formula of
    // one token, and [] an empty formula.
    if (!p.empty() && p[0].is_string()) {
        auto c = choiceFrom(p, place);
        if (!c) return c.error();
        return BlockParam{std::move(c).value()};
    }
    Formula f;
    f.reserve(p.size());
    for (const auto& t : p) {
        auto tok = tokenFrom(t, names, place);
        if (!tok) return tok.error();
        f.push_back(std::move(tok).value());
    }
    return BlockParam{std::move(f)};
}

Json tokenToJson(const FormulaToken& t) {
    if (const auto* n = std::get_if<std::int32_t>(&t.value)) return Json::array({t.kind, *n});
    return Json::array({t.kind, std::get<std::string>(t.value)});
}

Json paramToJson(const BlockParam& p) {
    if (const auto* f = std::get_if<Formula>(&p)) {
        // Starts as an array rather than a default Json, which is null: an empty formula would
        // otherwise be written as null, and paramFrom refuses that.
        Json j = Json::array();
        for (const auto& t : *f) j.push_back(tokenToJson(t));
        return j;
    }
    const auto& c = std::get<ChoiceParam>(p);
    Json j = Json::array({c.kind});
    if (c.value) {
        if (const auto* id = std::get_if<Id>(&*c.value))
            j.push_back(idToJson(*id));
        else if (c.kind == "backgrounds")
            j.push_back(std::get<std::string>(*c.value) == "true");
        else
            j.push_back(std::get<std::string>(*c.value));
    }
    return j;
}

}  // namespace

bool isChoiceKind(std::string_view kind) { return isIdChoiceKind(kind) || kind == "goTo" || textChoice(kind); }

bool isDataKind(std::string_view kind) {
    return kind == "globalVariable" || kind == "localVariable" || kind == "globalArray" || kind == "localArray";
}

// A null check in names accepts every name of its sort; shapes, kinds and ids are checked
// regardless.
Result<std::vector<BlockRecord>> parseScripts(std::string_view text, const ScriptNames& names) {
    auto j = parseJsonText(text);
    if (!j) return j.error();
    if (!j->is_array()) return damagedError("scripts: not a JSON list");
    std::vector<BlockRecord> out;
    out.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        const Json& r = (*j)[i];
        std::string place = "record " + std::to_string(i + 1) + ": ";
        if (!r.is_array() || r.size() < 2 || r.size() > 3) return damagedError(place + "not a [name, params, state] record");
        if (!r[0].is_string()) return damagedError(place + "block name is not a text");
        const auto& name = r[0].get_ref<const std::string&>();
        if (names.isBlockName && !names.isBlockName(name)) return damagedError(place + "unknown block \"" + name + "\"");
        if (!r[1].is_array()) return damagedError(place + "parameters are not a list");
        BlockRecord b{name, {}, true};
        if (r.size() == 3) {
            // Only the text "off" switches a block off; any other value (another text, null, a
            // number, a list) counts as on and is written back as "on".
            b.on = r[2] != "off";
        }
        b.params.reserve(r[1].size());
        for (std::size_t k = 0; k < r[1].size(); ++k) {
            auto p = paramFrom(r[1][k], names, where(i, k));
            if (!p) return p.error();
            b.params.push_back(std::move(p).value());
        }
        out.push_back(std::move(b));
    }
    return out;
}

// The state is always written, so a record read as [name, params] comes back with "on" as a third
// element. The text may therefore differ from the one read, while parsing it again gives equal
// records.
std::string encodeScripts(const std::vector<BlockRecord>& records) {
    Json j = Json::array();
    for (const auto& b : records) {
        Json params = Json::array();
        for (const auto& p : b.params) params.push_back(paramToJson(p));
        j.push_back(Json::array({b.name, std::move(params), b.on ? "on" : "off"}));
    }
    return encodeJson(j);
}

// "-0.2" gives ["-", "-"], then number tokens 0, ".", 2. The minus uses its own value as kind, a
// form tokenFrom accepts. Characters other than minus, point and digits add no token.
Formula numberFormula(std::string_view numberText) {
    Formula f;
    for (char c : numberText) {
        if (c == '-')
            f.push_back({"-", std::string("-")});
        else if (c == '.')
            f.push_back({"number", std::string(".")});
        else if (c >= '0' && c <= '9')
            f.push_back({"number", static_cast<std::int32_t>(c - '0')});
    }
    return f;
}

// The name is not checked here; a later parseScripts with isTokenName set refuses one that the
// check does not know.
FormulaToken functionToken(std::string_view value) { return {"function", std::string(value)}; }

}  // namespace lurvando
