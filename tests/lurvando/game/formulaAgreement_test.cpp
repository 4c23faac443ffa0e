// The formula check and a built game give a formula the same value, but where the check samples
// on purpose what only a running game has (object values, sensors, random draws): such a row says
// what each side gives.

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "support/formulas.h"
#include "lurvando/formula/arrayFormulas.h"
#include "lurvando/formula/checkFormula.h"
#include "lurvando/frame/formulaCheck.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/words.h"

namespace lurvando::testing {
namespace {

using formulatest::call;
using formulatest::fn;

FormulaToken txt(const std::string& v) { return {"text", v}; }
// One token holds one digit, kept as a whole number, while a point is a "number" token that holds
// text. A numeral is therefore a run of tokens, and longer numbers go through n().
FormulaToken digit(int d) { return {"number", std::int32_t(d)}; }
// The tokens of a number text, a minus sign first when it has one.
Formula n(std::string_view number) {
    // "-12.5" becomes five tokens: the function "-", the digits 1 and 2, the point and the digit
    // 5. Only digits, points and minus signs may be passed, since whatever else comes in is taken
    // for a digit by its distance from '0' and gives a token outside 0 to 9. An empty text gives
    // an empty formula.
    Formula f;
    for (char c : number) {
        if (c == '-') f.push_back(fn("-"));
        else if (c == '.') f.push_back({"number", std::string(".")});
        else f.push_back(digit(c - '0'));
    }
    return f;
}
// The parts are laid end to end with no brackets put around them, so priorities are left to the
// parser: 2, +, 3, ×, 4 is read as 14, not 20. A row that needs grouping has to pass op("(") and
// op(")") itself.
Formula join(std::initializer_list<Formula> parts) {
    Formula f;
    for (const auto& p : parts) f.insert(f.end(), p.begin(), p.end());
    return f;
}
Formula op(const char* o) { return {fn(o)}; }

// This is the list 1 that the typed rows and the pad snippets refer to. playRows writes no list
// file and its scripts add nothing to the list, so those rows expect an empty one.
const FormulaToken kList{"globalArray", std::int32_t(1)};
// The number 999 stays clear of the variables 1, 2, 3 and so on that hold the rows' results. A row
// that took this number would overwrite it, and the rows that expect it to be 0 would then depend
// on the order of the scripts.
const FormulaToken kVariable{"globalVariable", std::int32_t(999)};
// probeShow in kGameShow spells out this same text to recognise a failed formula, so the two must
// change together. No row may expect this text as its value, because it would be shown as
// "nothing".
const char* const kFailed = "formula failed";

// A value as "type:text", the same way for both sides: numbers with 14 significant digits, any
// NaN as nan, a list as its elements; "nothing" for no value or a failed formula.
std::string numberText(double d) {
    // NaN is taken out first because printf may write it with a sign or in another spelling,
    // depending on the platform. The 14 digits also hide differences in the last bits: a third is
    // shown as 0.33333333333333 on both sides.
    if (std::isnan(d)) return "number:nan";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return std::string("number:") + buf;
}
// This overload shows the elements of a list. An element that is not a number is read as a text,
// and std::get throws if it is neither.
std::string shown(const FormulaScalar& s) {
    if (auto d = std::get_if<double>(&s)) return numberText(*d);
    return "string:" + std::get<std::string>(s);
}
// The order of the tests does not matter here, as the variant holds one alternative at a time;
// what is left after the boolean, the number and the text is a list. The prefixes must stay the
// names that Lua's type() gives, with "list" for a table, because the game's side builds its text
// from them.
std::string shown(const std::optional<FormulaValue>& v) {
    if (!v) return "nothing";
    if (auto b = std::get_if<bool>(&*v)) return *b ? "boolean:true" : "boolean:false";
    if (auto d = std::get_if<double>(&*v)) return numberText(*d);
    if (auto s = std::get_if<std::string>(&*v)) return "string:" + *s;
    std::string out = "list:";
    // "list:" is five characters long, so a longer text means that an element is already there and
    // a comma is due. The elements keep their own types, as in "list:number:1,string:a", and an
    // empty list stays "list:".
    for (const auto& e : std::get<FormulaList>(*v)) out += (out.size() > 5 ? "," : "") + shown(e);
    return out;
}
// This is the game's half of shown(), defined as a global function so that value() can call it by
// name. It must write the same text as the C++ side, down to the %.14g and the comma without a
// space. NaN is found by v ~= v before it is formatted, and booleans and texts fall through to the
// last line, where type() gives the prefix.
const char* const kGameShow = R"LUA(function probeShow(v)
  local t = type(v)
  if v == nil or v == "formula failed" then return "nothing" end
  if t == "number" then
    if v ~= v then return "number:nan" end
    return "number:" .. string.format("%.14g", v)
  end
  if t == "table" then
    local parts = {}
    for i = 1, #v do parts[i] = probeShow(v[i]) end
    return "list:" .. table.concat(parts, ",")
  end
  return t .. ":" .. tostring(v)
end)LUA";

// A value the row expects: exact, a prefix ending in "*", "*" for anything, or "number:a..b" for a
// whole number from a to b.
bool matches(const std::string& value, const std::string& expect) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "number:*" takes any number but not "nothing", so a failed formula still breaks such a row.
    // A lone "*" leaves an empty prefix and takes everything, "nothing" included.
    if (!expect.empty() && expect.back() == '*') return value.rfind(expect.substr(0, expect.size() - 1), 0) == 0;
    // sscanf does not count %n in its result, so 2 means that both bounds were read, and the
    // character at `end` shows whether anything follows them. "number:1..3" passes as a range,
    // while "number:0.5" stops at the missing second point and goes on to the exact comparison.
    int low = 0, high = 0, end = 0;
    if (std::sscanf(expect.c_str(), "number:%d..%d%n", &low, &high, &end) == 2 && expect[std::size_t(end)] == '\0') {
        double d = 0;
        int used = 0;
        // The whole value has to be one number, so "nothing" and texts are refused here. The test
        // below then drops fractions, such as 2.5 for 1..3, and NaN, which is not equal to its own
        // floor.
        if (std::sscanf(value.c_str(), "number:%lf%n", &d, &used) != 1 || value[std::size_t(used)] != '\0') return false;
        return d == std::floor(d) && d >= low && d <= high;
    }
    return value == expect;
}

// Same asks for one value from both sides, compared with each other. Sampled gives each side its
// own expectation and does not compare the two, so it proves less and is meant for values that
// cannot agree.
enum class Agreement { Same, Sampled };
struct Row {
    std::string what;
    Formula formula;
    std::string check;            // what the check gives
    std::string game;             // what the game gives; for Same, the check's value
    Agreement how = Agreement::Same;
    std::string note;             // Sampled: what the check samples
};
// An empty value has a meaning in compare(): the two sides must agree on something other than
// "nothing", whatever it is. The pad rows use this, as their values are not written down.
Row same(std::string what, Formula f, std::string value) {
    return {std::move(what), std::move(f), value, value, Agreement::Same, {}};
}
Row sampled(std::string what, Formula f, std::string check, std::string game, std::string note) {
    return {std::move(what), std::move(f), std::move(check), std::move(game), Agreement::Sampled, std::move(note)};
}

// All these rows are built into one project, so a formula may fail while the game runs, as "a word
// does not add" does, but may not stop the build, or no row would have a result. Tokens that the
// build refuses have a test of their own at the end.
std::vector<Row> typedRows() {
    // The less obvious values pin down rules that both sides must share. A half rounds upwards, so
    // -2.5 gives -2 and not -3. The modulo takes the sign of the first number, so -7 by 3 gives -1
    // where Lua's % gives 2. The ternary with a false second value gives the third, as `true and
    // false or 5` does in Lua. Random bounds are cut to whole numbers before the draw, so 2.5 and
    // 2.2 leave nothing but 2.
    return {
        same("digits and points make one numeral", n("12.5"), "number:12.5"),
        same("a minus before a number", n("-5"), "number:-5"),
        same("sum", join({n("1"), op("+"), n("2")}), "number:3"),
        same("quotient", join({n("7"), op("÷"), n("2")}), "number:3.5"),
        same("a third", join({n("1"), op("÷"), n("3")}), "number:0.33333333333333"),
        same("product before sum", join({n("2"), op("+"), n("3"), op("×"), n("4")}), "number:14"),
        same("brackets", join({op("("), n("1"), op("+"), n("2"), op(")"), op("×"), n("3")}), "number:9"),
        same("division by zero", join({n("1"), op("÷"), n("0")}), "number:inf"),
        same("negative division by zero", join({n("-1"), op("÷"), n("0")}), "number:-inf"),
        same("zero by zero", join({n("0"), op("÷"), n("0")}), "number:nan"),
        same("NaN is not equal to itself",
             join({op("("), n("0"), op("÷"), n("0"), op(")"), op("="), op("("), n("0"), op("÷"), n("0"), op(")")}),
             "boolean:false"),
        same("equal", join({n("2"), op("="), n("2")}), "boolean:true"),
        same("not equal", join({n("1"), op("≠"), n("1")}), "boolean:false"),
        same("and of comparisons", join({n("1"), op("<"), n("2"), op("and"), n("2"), op("≤"), n("2")}), "boolean:true"),
        same("or of comparisons", join({n("3"), op(">"), n("4"), op("or"), n("4"), op("≥"), n("4")}), "boolean:true"),
        same("not", join({op("not"), op("true")}), "boolean:false"),
        same("texts compare", join({{txt("a")}, op("<"), {txt("b")}}), "boolean:true"),
        same("a text against a number", join({n("1"), op("<"), {txt("a")}}), "nothing"),
        same("a numeral text adds", join({{txt("2")}, op("+"), n("1")}), "number:3"),
        same("a word does not add", join({{txt("x")}, op("+"), n("1")}), "nothing"),
        same("nesting", call("maximum", {call("minimum", {n("7"), n("2")}), join({n("1"), op("+"), n("1.5")})}),
             "number:2.5"),
        same("root of a power", call("root", {call("degree", {n("2"), n("4")})}), "number:4"),
        same("round half up", call("round", {n("2.5")}), "number:3"),
        same("round a negative half", call("round", {n("-2.5")}), "number:-2"),
        same("modulo keeps the sign", call("modulo", {n("-7"), n("3")}), "number:-1"),
        same("round down", call("roundDown", {n("-1.5")}), "number:-2"),
        same("round up a whole number", call("roundUp", {n("2")}), "number:3"),
        same("round up", call("roundUp", {n("2.1")}), "number:3"),
        same("absolute value", call("absoluteValue", {n("-3")}), "number:3"),
        same("logarithms", join({call("naturalLogarithm", {n("1")}), op("+"), call("decimalLogarithm", {n("1000")})}),
             "number:3"),
        same("pi", {fn("pi")}, "number:3.1415926535898"),
        same("sinus in degrees", call("sinus", {n("30")}), "number:0.5"),
        same("arctangent2 in degrees", call("arctangent2", {n("1"), n("1")}), "number:45"),
        same("ternary with a false value", call("ternaryExpression", {{fn("true")}, {fn("false")}, n("5")}),
             "number:5"),
        same("ternary of texts",
             call("ternaryExpression", {join({n("1"), op("="), n("1")}), {txt("yes")}, {txt("no")}}), "string:yes"),
        same("a text with quotes, a backslash and CR LF", {txt("it's a \\ \"test\"\r\nline")},
             "string:it's a \\ \"test\"\nline"),
        same("the text nan", {txt("nan")}, "string:nan"),
        same("length counts characters", call("length", {{txt("мир")}}), "number:3"),
        same("connect a number", call("connect", {{txt("a")}, n("7")}), "string:a7"),
        same("connect2 of three", call("connect2", {{txt("a")}, {txt("b")}, {txt("c")}}), "string:abc"),
        same("connect a boolean", call("connect", {{txt("a")}, {fn("true")}}), "nothing"),
        same("a character", call("characterFromText", {n("2"), {txt("мир")}}), "string:и"),
        same("a character from the end", call("characterFromText", {n("-1"), {txt("мир")}}), "string:р"),
        same("a character past the end", call("characterFromText", {n("9"), {txt("мир")}}), "string:"),
        same("a capture", call("regularExpression", {{txt("(%d+)-")}, {txt("a 12-3")}}), "string:12"),
        same("no match", call("regularExpression", {{txt("%d")}, {txt("abc")}}), "nothing"),
        same("a list's length", call("lengthArray", {{kList}}), "number:0"),
        same("a missing element", call("elementArray", {n("1"), {kList}}), "string:"),
        same("a list without the value", call("indexArray", {{kList}, n("1")}), "number:0"),
        same("a list as it is", call("levelingArray", {{kList}}), "list:"),
        same("a variable", {kVariable}, "number:0"),
        same("a variable in a sum", join({{kVariable}, op("+"), n("1")}), "number:1"),
        same("layer", {fn("layer")}, "number:0"),
        same("random of one number", call("random", {n("2"), n("2")}), "number:2"),
        same("random of fractions between two whole numbers", call("random", {n("2.5"), n("2.2")}), "number:2"),
        sampled("random with its bounds reversed", call("random", {n("3"), n("1")}), "number:1..3", "number:1..3",
                "a draw on each side"),
        sampled("random of numeral texts", call("random", {{txt("3")}, {txt("1")}}), "number:1..3", "number:1..3",
                "a draw on each side"),
        sampled("random of one bound", call("random", {n("6")}), "number:1..6", "number:1..6", "a draw on each side"),
        sampled("random without bounds", call("random", {}), "number:*", "number:*", "a fraction on each side"),
        same("random of words", call("random", {{txt("a")}, {txt("b")}}), "nothing"),
        same("random of a bound beyond whole numbers", call("random", {n("1"), n("3000000000")}), "nothing"),
        same("random of a NaN bound", call("random", {n("1"), join({n("0"), op("÷"), n("0")})}), "nothing"),
    };
}

// What a pad snippet with a token that the check samples gives on each side.
std::map<std::string, Row> sampledPadRows(const std::string& language) {
    // A pattern that ends in "*" still fixes the type, so a game that gives "nothing" or a text
    // for a position fails its row. The rows below that have a bare "*" give that up.
    const std::string num = "number:*", boolean = "boolean:*";
    // The name and the formula stay empty here because one row can serve several snippets; padRows
    // fills both in when it copies the row.
    auto row = [](std::string check, std::string game, std::string note) {
        return sampled({}, {}, std::move(check), std::move(game), std::move(note));
    };
    // The key is the text of a function token. The check's column holds the exact sample, so a
    // changed default in the check shows up here. "кот" repeats the image name that the pad test
    // puts into its samples, and the language is the same exact text on both sides because the
    // test hands the device's tag to the check.
    return {
        {"random", row("number:*", num, "a random draw on each side")},
        {"transparency", row("number:0", num, "the object's alpha")},
        {"brightness", row("number:100", num, "the object's brightness")},
        {"color", row("number:0", num, "the object's colour value")},
        {"numberImage", row("number:1", num, "the object's image number")},
        {"nameImage", row("string:кот", "*", "the edited object's first image name")},
        {"countImages", row("number:1", num, "the edited object's number of images")},
        {"positionX", row("number:0", num, "the object's x")},
        {"positionY", row("number:0", num, "the object's y")},
        {"size", row("number:100", num, "the object's size")},
        {"direction", row("number:90", num, "the object's rotation")},
        {"directionView", row("number:90", num, "half the object's rotation")},
        {"touchesObject", row("boolean:false", boolean, "the object's contacts")},
        {"touchesFinger", row("boolean:false", boolean, "a finger on the object")},
        {"speedX", row("number:0", num, "the body's velocity")},
        {"speedY", row("number:0", num, "the body's velocity")},
        {"angularVelocity", row("number:0", num, "the body's angular velocity")},
        {"displayPositionColor", row("string:#FFFFFF", "*", "the screen's colour, nothing before the first sample")},
        {"language", sampled({}, {}, "string:" + language, "string:" + language, "the device language")},
        {"touchDisplayX", row("number:0", num, "the last touch")},
        {"touchDisplayY", row("number:0", num, "the last touch")},
        {"touchDisplay", row("boolean:false", boolean, "a finger on the screen")},
        {"touchDisplayXId", row("number:0", num, "the touch of that number")},
        {"touchDisplayYId", row("number:0", num, "the touch of that number")},
        {"touchDisplayId", row("boolean:false", boolean, "the touch of that number")},
        {"countTouchDisplay", row("number:0", num, "the touches so far")},
        {"countTouch", row("number:0", num, "the fingers down")},
        {"timer", row("number:0", num, "the clock")},
        {"year", row("number:0", num, "the clock")},
        {"month", row("number:0", num, "the clock")},
        {"day", row("number:0", num, "the clock")},
        {"dayWeek", row("number:0", num, "the clock")},
        {"hour", row("number:0", num, "the clock")},
        {"minute", row("number:0", num, "the clock")},
        {"second", row("number:0", num, "the clock")},
        {"positionCameraX", row("number:0", num, "the camera")},
        {"positionCameraY", row("number:0", num, "the camera")},
    };
}

// The snippets of every fixed pad (with a list); a lone word or sign of the logics pad between
// values, since it is a formula only there.
std::vector<Row> padRows(const std::string& language) {
    const auto sampledRows = sampledPadRows(language);
    std::vector<Row> out;
    for (const char* kind : {"functions", "properties", "device", "logics"})
        for (const auto& section : formula::fixedPadSections(kind, kList))
            for (const auto& snippet : section.snippets) {
                // The formula is a copy, while `t` refers to the snippet itself, so `f` can be
                // replaced by a new formula made from `t`. A snippet must have at least one token,
                // as its first is read without a test.
                Formula f = snippet;
                const FormulaToken& t = snippet[0];
                // A lone sign gets operands that suit it, and the first branch that fits decides.
                // The words take booleans, the comma is tried inside maximum(1, 2), and the signs
                // of the section titled words(375) stand between 1 and 2, so "<" becomes 1 < 2.
                // Snippets that fit no branch are taken as they are.
                if (t == fn("and") || t == fn("or")) f = {fn("true"), t, fn("false")};
                else if (t == fn("not")) f = {t, fn("true")};
                else if (t == fn(",")) f = call("maximum", {n("1"), n("2")});
                else if (section.title == words(375)) f = join({n("1"), {t}, n("2")});
                // The name comes from the first token alone, whose value must be a text; std::get
                // throws for a snippet that starts with a digit.
                std::string name = std::string(kind) + " pad: " + std::get<std::string>(t.value);
                // A row begins as Same without a written value, and the loop below turns it into a
                // sampled one at the first function token that the two sides do not share. It
                // looks through `f`, so tokens added around a lone sign are looked up as well.
                Row row = same(name, f, "");
                for (const auto& token : f) {
                    const auto* text = std::get_if<std::string>(&token.value);
                    // Only function tokens are looked up. Digits, which hold a whole number, leave
                    // `text` null, and the && keeps that null from being dereferenced.
                    const FormulaTokenRow* r = text && token.kind == "function" ? findFormulaToken(*text) : nullptr;
                    if (r && r->use != TokenUse::Shared) {
                        auto it = sampledRows.find(*text);
                        if (it == sampledRows.end()) {
                            // A token whose use is not Shared needs a row in sampledPadRows, and
                            // this failure asks for it by name. The row stays Same and is still
                            // played, so the other snippets keep their results.
                            ADD_FAILURE() << name << ": no row says what the check samples for " << *text;
                            break;
                        }
                        // The assignment replaces the whole row, its name and formula included, so
                        // both have to be set again after it.
                        row = it->second;
                        row.what = name;
                        row.formula = f;
                        break;
                    }
                }
                out.push_back(std::move(row));
            }
    return out;
}

// The rows and the game are tied together by numbers alone: the row at index i is written to
// variable i + 1 and read back as the global var_(i + 1). playRows must therefore run before
// values are read, and with the same rows in the same order.
class FormulaAgreement : public BlocksFixture {
protected:
    // Every row's formula set to its own variable in a start script of its own, after a marker that
    // stays when the formula fails (which ends that script alone).
    void playRows(const std::vector<Row>& rows) {
        std::vector<BlockRecord> script;
        // The list opens with the spare variable, so each later entry can put its comma in front,
        // and even an empty set of rows gives a well-formed list.
        std::string variables = "[[999,\"spare\"]";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The numbers start at 1, so the row at index 0 owns var_1. There must be fewer than
            // 999 rows, or one of them would take over kVariable.
            auto id = Id::make(std::int32_t(i + 1)).value();
            script.push_back({"start", {}, true});
            script.push_back({"setVariable", {ChoiceParam{"globalVariable", id}, Formula{txt(kFailed)}}, true});
            script.push_back({"setVariable", {ChoiceParam{"globalVariable", id}, rows[i].formula}, true});
            variables += ",[" + std::to_string(i + 1) + ",\"v" + std::to_string(i + 1) + "\"]";
        }
        // The scripts, the images and the variables have to be in place before play() starts the
        // game. The steps then let the start scripts run, and probeShow is loaded last, into the
        // game that already holds the results.
        project(encodeScripts(script));
        images(2, {{10, 10}});
        writeFile(docs / "project_1/variables.txt", variables + "]");
        play();
        harness->step(2);
        lua(kGameShow);
    }

    void compare(const std::vector<Row>& rows, const formula::CheckSamples& samples) {
        playRows(rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            // The check works in two stages: the tokens become the text of an expression, then
            // that text is evaluated. A formula refused at the first stage and one that fails at
            // the second both count as "nothing", and the trace below tells them apart by showing
            // the expression or "refused".
            auto expression = formula::checkExpression(row.formula, samples);
            const std::string check = expression ? shown(funsL::checkFormula(*expression)) : "nothing";
            const std::string game = value("probeShow(var_" + std::to_string(i + 1) + ")");
            SCOPED_TRACE(row.what + " (" + expression.value_or("refused") + ") " + row.note);
            switch (row.how) {
                case Agreement::Same:
                    // Once the two sides are known to be equal, it is enough to hold the check's
                    // value against the expected one. The empty expectation of a pad row is met by
                    // any value except "nothing", so two failures do not pass for an agreement.
                    EXPECT_EQ(check, game) << "the check and the game disagree";
                    if (row.check.empty()) EXPECT_NE(check, "nothing");
                    else EXPECT_EQ(check, row.check);
                    break;
                case Agreement::Sampled:
                    // Each side is matched against its own pattern. For a random draw of 1..3 the
                    // check may give 1 and the game 3, and both are right.
                    EXPECT_TRUE(matches(check, row.check)) << "check: " << check << ", expected " << row.check;
                    EXPECT_TRUE(matches(game, row.game)) << "game: " << game << ", expected " << row.game;
                    break;
            }
        }
    }
};

TEST_F(FormulaAgreement, TypedFormulasGiveTheSameValueInTheCheckAndTheGame) {
    formula::CheckSamples samples;
    compare(typedRows(), samples);
}

TEST_F(FormulaAgreement, EveryPadSnippetGivesTheSameValueOrSaysWhatTheCheckSamples) {
    formula::CheckSamples samples;
    // Both sides must see the same language, since the row for it expects one exact text from
    // each. The single image name likewise has to be the one written in sampledPadRows.
    samples.languageTag = deviceLanguageTag();
    samples.imageNames = {"кот"};
    auto rows = padRows(samples.languageTag);
    // The total of 80 guards the loop itself: a pad that comes back empty, or a snippet added or
    // lost, is noticed here even though all the rows that are left agree.
    EXPECT_EQ(rows.size(), 32u + 16u + 20u + 12u);
    compare(rows, samples);
}

// The value display writes a number as the game's tostring does, on either Lua: NaN of either sign,
// infinities, long fractions, large numbers and negative zero.
TEST_F(FormulaAgreement, TheValueDisplayWritesNumbersAsTheGameShowsThem) {
    // The brackets make the minus of the second row apply to the NaN as a whole. Without them the
    // formula would read as minus zero, divided by zero.
    const Formula zeroByZero = join({op("("), n("0"), op("÷"), n("0"), op(")")});
    // The expected values stay empty because this test does not go through compare() and reads
    // only the names and the formulas.
    const std::vector<Row> rows = {
        same("zero by zero", zeroByZero, {}),
        same("minus zero by zero", join({op("-"), zeroByZero}), {}),
        same("the root of minus one", call("root", {n("-1")}), {}),
        same("division by zero", join({n("1"), op("÷"), n("0")}), {}),
        same("negative division by zero", join({n("-1"), op("÷"), n("0")}), {}),
        same("a sum of fractions", join({n("0.1"), op("+"), n("0.2")}), {}),
        same("a large number", n("123456789012345678"), {}),
        same("negative zero", join({n("0"), op("×"), n("-1")}), {}),
    };
    playRows(rows);
    formula::CheckSamples samples;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        // The variable is read without probeShow, which would give NaN of either sign the same
        // text and put a type in front. Here the plain text itself is under test.
        EXPECT_EQ(formula::formulaValueText(formula::checkFormula(rows[i].formula, samples)),
                  value("var_" + std::to_string(i + 1)));
    }
}

// Many draws of each random formula on each side: every draw lies between its bounds, given in
// either order, every whole number between them comes up, and the block after the draws runs.
TEST_F(FormulaAgreement, RandomDrawsPickBetweenTheirBoundsInEitherOrder) {
    // The bounds are written as they are after cutting and sorting, not as the formula gives them.
    struct Case {
        const char* what;
        Formula formula;
        double low, high;
        bool whole;  // false: a fraction from low up to high
    };
    // 2.9 and -1.9 are cut to 2 and -1 and then put in order, which leaves the four numbers from
    // -1 to 2. A single bound is paired with 1 on whichever side fits, so 4 means 1 to 4 and -2
    // means -2 to 1.
    const Case cases[] = {
        {"bounds reversed", call("random", {n("3"), n("1")}), 1, 3, true},
        {"bounds in order", call("random", {n("1"), n("3")}), 1, 3, true},
        {"numeral texts reversed", call("random", {{txt("3")}, {txt("1")}}), 1, 3, true},
        {"negative bounds reversed", call("random", {n("-1"), n("-4")}), -4, -1, true},
        {"fractional bounds, cut towards zero", call("random", {n("2.9"), n("-1.9")}), -1, 2, true},
        {"one bound", call("random", {n("4")}), 1, 4, true},
        {"one bound below 1", call("random", {n("-2")}), -2, 1, true},
        {"no bounds", call("random", {}), 0, 1, false},
    };
    // The number of draws must be large for the widest range, which has four numbers. With even
    // draws, a given one of them stays away through 120 draws with a chance of 0.75 to the power
    // of 120, about 1 in 10^15. Fewer draws or wider bounds would make the test fail now and then.
    const int draws = 120;
    const std::size_t count = std::size(cases);
    // The loop variable comes right after the variables of the cases, so with eight cases it is
    // number 9 and no case's result shares its place.
    auto loopVariable = Id::make(std::int32_t(count + 1)).value();
    std::vector<BlockRecord> script;
    std::string variables = "[", lists = "[";
    for (std::size_t i = 0; i < count; ++i) {
        auto id = Id::make(std::int32_t(i + 1)).value();
        // The variable after the loop is set to 1 as proof that the script went on. If a draw
        // ended its script, the list would be short and that variable would not be 1.
        script.push_back({"start", {}, true});
        script.push_back({"for", {n("1"), n(std::to_string(draws)), ChoiceParam{"globalVariable", loopVariable}}, true});
        script.push_back({"addElementArray", {cases[i].formula, ChoiceParam{"globalArray", id}}, true});
        script.push_back({"endFor", {}, true});
        script.push_back({"setVariable", {ChoiceParam{"globalVariable", id}, n("1")}, true});
        variables += "[" + std::to_string(i + 1) + ",\"after" + std::to_string(i + 1) + "\"],";
        lists += std::string(i ? "," : "") + "[" + std::to_string(i + 1) + ",\"draws" + std::to_string(i + 1) + "\"]";
    }
    project(encodeScripts(script));
    images(2, {{10, 10}});
    writeFile(docs / "project_1/variables.txt", variables + "[" + loopVariable.text() + ",\"loop\"]]");
    writeFile(docs / "project_1/arrays.txt", lists + "]");
    play();
    harness->step(2);

    // An ASSERT inside this lambda leaves the lambda alone, so a wrong count on the check's side
    // does not keep the game's draws from being examined.
    auto expectDraws = [&](const Case& c, const std::vector<double>& values, const char* side) {
        SCOPED_TRACE(side);
        ASSERT_EQ(values.size(), std::size_t(draws));
        std::set<double> seen;
        for (double v : values) {
            if (c.whole) {
                EXPECT_EQ(v, std::floor(v));
                EXPECT_TRUE(v >= c.low && v <= c.high) << v;
            } else {
                EXPECT_TRUE(v >= c.low && v < c.high) << v;
            }
            seen.insert(v);
        }
        // The draws are already known to be whole and within the bounds, so the count of different
        // ones is enough: for 1 to 3 it must be 3 - 1 + 1 = 3. Fractions have no such count; more
        // than 60 different values out of 120 show that the draw is not stuck.
        if (c.whole) EXPECT_EQ(seen.size(), std::size_t(c.high - c.low + 1));
        else EXPECT_GT(seen.size(), std::size_t(draws / 2));
    };
    formula::CheckSamples samples;
    lua_State* L = runner->host()->state().L();
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<double> check, game;
        for (int k = 0; k < draws; ++k) {
            auto v = formula::checkFormula(c.formula, samples);
            // Unlike the one in the lambda, this ASSERT ends the whole test, because std::get
            // below would throw on a value that is missing or is not a number.
            ASSERT_TRUE(v && std::holds_alternative<double>(*v)) << formula::formulaValueText(v);
            check.push_back(std::get<double>(*v));
        }
        expectDraws(c, check, "check");
        lua_getglobal(L, ("list_" + std::to_string(i + 1)).c_str());
        ASSERT_TRUE(lua_istable(L, -1));
        // The list stays on top of the Lua stack during the loop: rawgeti puts one element above
        // it, and the pop inside takes that element off again, so the index -1 is the list at the
        // start of each round. The pop after the loop removes the list.
        for (int k = 1; k <= int(lua_objlen(L, -1)); ++k) {
            lua_rawgeti(L, -1, k);
            // An element that is not a number becomes NaN, which fails the comparisons in
            // expectDraws instead of passing for a zero.
            game.push_back(lua_isnumber(L, -1) ? lua_tonumber(L, -1) : std::nan(""));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        expectDraws(c, game, "game");
        EXPECT_EQ(var(int(i + 1)), 1) << "the block after the draws ran";
    }
}

// Deep formulas of every shape that spends the parser's levels or registers fastest: the deepest of
// each that the check passes builds inside kFormulaBodies nested bodies of every kind, in the
// cells whose code nests them deepest, and gives there the value the check gives; one step
// deeper the check refuses it.
TEST_F(FormulaAgreement, TheDeepestFormulaTheCheckPassesBuildsInsideNestedBodies) {
    // The local variable is number 1 of the object that runs the scripts; its entry is written to
    // object_2's own variables file further down.
    const Formula v = {kVariable}, local = {{"localVariable", std::int32_t(1)}};
    // The opening is repeated, then comes the core, then the closing as many times: depth 2 with
    // brackets around 1 gives ((1)). An empty closing suits signs that stand in front, such as the
    // minus.
    auto nest = [](int depth, Formula open, Formula inner, Formula close) {
        Formula f;
        for (int i = 0; i < depth; ++i) f.insert(f.end(), open.begin(), open.end());
        f.insert(f.end(), inner.begin(), inner.end());
        for (int i = 0; i < depth; ++i) f.insert(f.end(), close.begin(), close.end());
        return f;
    };
    using Shape = std::function<Formula(int)>;
    // The shape that is returned is called after this function has ended, so it holds copies of
    // the name and the parts. For maximum at depth 2 it gives maximum(v, maximum(v, 1)): the
    // nesting is in the last argument, so the earlier ones are still pending while it is parsed.
    auto callChain = [&](const char* name, Formula before, Formula inner) {
        return [=](int d) {
            Formula open = join({{fn(name), fn("(")}, before});
            return nest(d, open, inner, op(")"));
        };
    };
    const std::pair<const char*, Shape> shapes[] = {
        {"brackets", [&](int d) { return nest(d, op("("), n("1"), op(")")); }},
        {"brackets around an object's value", [&](int d) { return nest(d, op("("), {fn("transparency")}, op(")")); }},
        {"sums", [&](int d) { return nest(d, join({v, op("+"), op("(")}), n("1"), op(")")); }},
        {"an operator of every priority",
         [&](int d) {
             return nest(d, join({v, op("or"), local, op("and"), v, op("="), v, op("+"), local, op("×"), op("(")}),
                         n("1"), op(")"));
         }},
        {"minus signs", [&](int d) { return nest(d, op("-"), n("1"), {}); }},
        {"nots", [&](int d) { return nest(d, op("not"), {fn("true")}, {}); }},
        {"calls", callChain("maximum", join({v, op(",")}), n("1"))},
        {"calls of three", callChain("ternaryExpression", join({v, op("≠"), n("0"), op(","), v, op(",")}), n("1"))},
        {"joins of three", callChain("connect2", join({{txt("a")}, op(","), local, op(",")}), {txt("b")})},
    };
    formula::CheckSamples samples;
    // This asks for a value, not just for a formula that can be parsed. A shape must therefore
    // evaluate without failing at whatever depth the parser takes, or the search below would find
    // a failure instead of the limit.
    auto passes = [&](const Formula& f) { return formula::checkFormula(f, samples).has_value(); };

    std::vector<Row> rows;
    for (const auto& [what, shape] : shapes) {
        SCOPED_TRACE(what);
        // The search keeps `low` at a depth that passes and `high` at one that is refused, which
        // the two ASSERTs establish first. The first middle is (1 + 400) / 2 = 200, and whichever
        // end has the same outcome moves there. It stops when the two are neighbours, which relies
        // on the shape being refused at all depths beyond its first refusal.
        int low = 1, high = 400;
        ASSERT_TRUE(passes(shape(low)));
        ASSERT_FALSE(passes(shape(high)));
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            (passes(shape(mid)) ? low : high) = mid;
        }
        EXPECT_FALSE(passes(shape(low + 1)));
        // The name is compared as a string_view because == on two char pointers would compare
        // addresses. For plain brackets the first refused depth is kFormulaLevels itself, so the
        // deepest that passes is one less.
        if (std::string_view(what) == "brackets") {
            EXPECT_EQ(low + 1, kFormulaLevels) << "a formula keeps its room";
        }
        // The check's value at the limit is stored as the row's expectation, and the game is held
        // against it at the end of the test.
        rows.push_back(same(what, shape(low), shown(formula::checkFormula(shape(low), samples))));
    }
    // 184 brackets, which no game compiles inside a body.
    EXPECT_FALSE(passes(nest(184, op("("), n("1"), op(")"))));

    // Each shape in a script of its own, under kFormulaBodies bodies of every kind that run once
    // each, in the variable's cell and in the camera's, whose code nests its cells deepest.
    const Formula yes = {fn("true")};
    // 998 and 999 belong to the loops and to kVariable, well above the numbers of the shapes'
    // results.
    auto listId = Id::make(1).value(), loopId = Id::make(998).value();
    // Each block is paired with its closer, so that both can be picked by one index. The counts
    // are set to reach the inside: the first repeat computes 0 × 0 + 1 = 1 from the variable, and
    // the `for` runs from 1 to 1.
    const std::vector<std::pair<BlockRecord, const char*>> bodies = {
        {{"if", {yes}}, "endIf"},
        {{"repeat", {join({v, op("×"), n("0"), op("+"), n("1")})}}, "endRepeat"},
        {{"for", {n("1"), n("1"), ChoiceParam{"globalVariable", loopId}}}, "endFor"},
        {{"foreach", {ChoiceParam{"globalArray", listId}, ChoiceParam{"globalVariable", loopId}}}, "endForeach"},
        {{"timer", {n("1"), n("0")}}, "endTimer"},
        {{"repeat", {n("1")}}, "endRepeat"},
        {{"waitIfTrue", {yes}}, "endWait"},
    };
    std::vector<BlockRecord> script;
    std::string variables = "[[999,\"spare\"],[998,\"loop\"]";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto id = Id::make(std::int32_t(i + 1)).value();
        script.push_back({"start", {}, true});
        // The list needs an element before the bodies open, since a foreach over an empty list
        // would skip all that is nested in it, the formula included.
        script.push_back({"addElementArray", {n("1"), ChoiceParam{"globalArray", listId}}, true});
        // The kinds are taken in turn and start over when kFormulaBodies is larger than their
        // number.
        for (int b = 0; b < kFormulaBodies; ++b) script.push_back(bodies[std::size_t(b) % bodies.size()].first);
        script.push_back({"setVariable", {ChoiceParam{"globalVariable", id}, rows[i].formula}, true});
        script.push_back({"focusCameraToObject", {rows[i].formula, rows[i].formula}, true});
        // The closers go from the innermost body outwards, with the same remainder as the openers,
        // so each meets its own block. With nine bodies the openers would end on kinds 0 and 1,
        // and the closers would start with 1 and 0. The counter has to be signed, as the loop ends
        // at -1.
        for (int b = kFormulaBodies - 1; b >= 0; --b)
            script.push_back({bodies[std::size_t(b) % bodies.size()].second, {}, true});
        variables += ",[" + std::to_string(i + 1) + ",\"v" + std::to_string(i + 1) + "\"]";
    }
    project(encodeScripts(script));
    images(2, {{10, 10}});
    writeFile(docs / "project_1/variables.txt", variables + "]");
    writeFile(docs / "project_1/scene_1/object_2/variables.txt", "[[1,\"own\"]]");
    play();
    // The steps grow with the nesting, two for each body and four more, because timers, waits and
    // loops can put off what is inside them to a later step.
    harness->step(kFormulaBodies * 2 + 4);
    lua(kGameShow);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(value("probeShow(var_" + std::to_string(i + 1) + ")"), rows[i].check);
    }
}

// A token the game cannot translate is one the check cannot pass: an unknown name stops the build
// with the words of an unknown token, and a malformed token stops it when the scripts are read.
TEST_F(FormulaAgreement, WhatTheGameCannotTranslateTheCheckRefuses) {
    struct Case {
        FormulaToken token;
        bool named;  // the build's error names the token
    };
    // The named ones are function tokens with a name that has no translation. The others do not
    // fit their own kind: a digit of 12, a text that holds a number, a list numbered 0, and a kind
    // that does not exist.
    const Case refused[] = {
        {fn("indexThisTouch"), true},          {fn("touchesEdge"), true},
        {fn("os.exit"), true},                 {{"number", std::int32_t(12)}, false},
        {{"text", std::int32_t(1)}, false},    {{"localArray", std::int32_t(0)}, false},
        {{"sinus2", std::string("sinus")}, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(formulaTokenText(c.token));
        // The token stands after "1 +", where a value is due, so the formula is well formed apart
        // from the token and the refusal can be put down to it alone.
        const Formula f = {digit(1), fn("+"), c.token};
        EXPECT_FALSE(formula::checkFormula(f, formula::CheckSamples{}).has_value());
        // Each token gets a project of its own, because one bad token stops the build and would
        // hide the others.
        project(encodeScripts({{"start", {}, true},
                               {"setVariable", {ChoiceParam{"globalVariable", Id::make(1).value()}, f}, true}}));
        std::string error = buildError();
        EXPECT_FALSE(error.empty());
        if (c.named) {
            // The error must hold both the words and the token as formulaTokenText writes it, so
            // the message points at the token that is to blame. For malformed tokens any error
            // will do.
            EXPECT_NE(error.find(words(501) + " " + formulaTokenText(c.token)), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace lurvando::testing
