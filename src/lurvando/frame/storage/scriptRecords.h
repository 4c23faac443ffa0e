#pragma once
// The records of an object's scripts.txt: a flat list of BlockRecord.
//
//   BlockRecord   [block name, params, state]   state "off", or on for any other value; absent counts as on
//   param         a formula (a list of FormulaToken, possibly empty) or a ChoiceParam
//   FormulaToken  [kind, value]
//                   "number"      one digit 0..9 as a JSON integer, or the text "."
//                   "text"        any text
//                   "globalVariable" "localVariable" "globalArray" "localArray"   an id
//                   any other kind: the value is a formula token name, and the kind is
//                   "function" or the value itself (["-", "-"] from the keypad)
//   ChoiceParam   [kind] while nothing is chosen, or [kind, value]; the kind comes from a closed
//                 list and the value must suit it (an id, or a text of the kind's closed list)
//
// The reader checks these shapes, kinds and id types. Whether a block name or a token name is
// known is asked of a pluggable check (ScriptNames), since the catalogue lives elsewhere; by
// default every text is accepted. Structure (heads first, balanced bodies) is not checked here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lurvando/frame/storage/records.h"

namespace lurvando {

struct FormulaToken {
    std::string kind;
    // "number": a digit 0..9 or the text "."; id kinds: the id; "text" and the rest: a text.
    std::variant<std::int32_t, std::string> value;
    bool operator==(const FormulaToken&) const = default;
};
using Formula = std::vector<FormulaToken>;

struct ChoiceParam {
    std::string kind;
    // Nothing while nothing is chosen; otherwise an id or one of the kind's texts. A
    // `backgrounds` choice stored as true or false holds "true" or "false": chosen, no image.
    std::optional<std::variant<Id, std::string>> value;
    bool operator==(const ChoiceParam&) const = default;
};

using BlockParam = std::variant<Formula, ChoiceParam>;

struct BlockRecord {
    std::string name;
    std::vector<BlockParam> params;
    bool on = true;  // false only for the state "off"; any other state, or none, is on
    bool operator==(const BlockRecord&) const = default;
};

// The checks of names that belong to the catalogue. An empty function accepts every text.
struct ScriptNames {
    std::function<bool(std::string_view)> isBlockName;
    std::function<bool(std::string_view)> isTokenName;
};

// The stored choice kinds, as a closed list.
bool isChoiceKind(std::string_view kind);
// True for the four kinds whose value is a variable's or list's id.
bool isDataKind(std::string_view kind);

// scripts.txt. Damaged names the record, the parameter and the fault.
Result<std::vector<BlockRecord>> parseScripts(std::string_view text, const ScriptNames& names = {});
std::string encodeScripts(const std::vector<BlockRecord>& records);

// Formula helpers for writers of fixed scripts (the sample project): the tokens of a number text
// ("-720", "0.2": a minus token, then one token per digit or point) and of a named token.
Formula numberFormula(std::string_view numberText);
FormulaToken functionToken(std::string_view value);

}  // namespace lurvando
