/*
 * Checks how stored script text is parsed into records and written back. A record is a list of a
 * block name, its parameters and an optional state; a parameter becomes either a formula made of
 * tokens or a choice with an optional value. The tests go from accepted shapes through states and
 * round trips to damaged input, then cover the optional name checks, the error position and the
 * helper that spells numbers as tokens.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando {
namespace {

// One record per line; each wraps a parameter list into ["block", <params>, "on"].
std::string withParams(const std::string& params) { return "[[\"block\"," + params + ",\"on\"]]"; }

TEST(ScriptsReader, AcceptsEveryStoredShape) {
    // The raw string needs the delimiter j because the closing-bracket token in the "if" record
    // contains the characters that would end a plain one.
    const char* text = R"j([
        ["start", [], "on"],
        ["transitionPosition", [[["number",5]], [["-","-"],["number",7],["number",2],["number",0]], [["number",0]]], "on"],
        ["setVariable", [["localVariable", 3], [["number",0],["number","."],["number",2]]], "off"],
        ["hide", []],
        ["if", [[["function","("], ["number",1], [")",")"], ["function","<"], ["globalVariable",2]]], "on"],
        ["showToast", [[["text","привет\n'мир'"]]], "on"],
        ["collision", [["objects"]], "on"],
        ["goTo", [["goTo","random"]], "on"],
        ["goTo", [["goTo",4]], "on"],
        ["addBody", [["typeBody","noPhysic"]], "on"],
        ["createRadialParticle", [[["text","k"]], ["images", 2], ["GL","GL_DST_COLOR"], ["GL","SRC_COLOR"]], "on"],
        ["changeBackground", [["backgrounds", null]], "on"],
        ["changeBackground", [["backgrounds", false]], "on"],
        ["foreach", [["globalArray"], ["globalVariable"]], "on"],
        ["commentary", [[]], "on"]
    ])j";
    auto r = parseScripts(text);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The checks below pick records by position, so a record added in the middle of the text
    // shifts their indexes.
    ASSERT_EQ(r->size(), 15u);

    const auto& glide = (*r)[1];
    ASSERT_EQ(glide.params.size(), 3u);
    const auto& x = std::get<Formula>(glide.params[1]);
    // The second parameter holds the tokens minus, 7, 2, 0, which is how numberFormula spells
    // -720.
    EXPECT_EQ(x, numberFormula("-720"));

    EXPECT_FALSE((*r)[2].on);
    EXPECT_TRUE((*r)[3].on);  // no state: on
    const auto& choice = std::get<ChoiceParam>((*r)[2].params[0]);
    EXPECT_EQ(choice.kind, "localVariable");
    // The value is optional and holds either an id or a text: a stored number such as 3 arrives as
    // an Id.
    EXPECT_EQ(std::get<Id>(*choice.value).value(), 3);

    EXPECT_FALSE(std::get<ChoiceParam>((*r)[6].params[0]).value);  // nothing chosen
    EXPECT_EQ(std::get<std::string>(*std::get<ChoiceParam>((*r)[7].params[0]).value), "random");
    EXPECT_EQ(std::get<Id>(*std::get<ChoiceParam>((*r)[8].params[0]).value).value(), 4);
    // A stored null reads the same as a missing value: nothing chosen.
    EXPECT_FALSE(std::get<ChoiceParam>((*r)[11].params[0]).value);
    EXPECT_EQ(std::get<std::string>(*std::get<ChoiceParam>((*r)[12].params[0]).value), "false");  // chosen, no image
    // The two cases stay apart when written: null comes back as a choice without a value, while
    // the text "false" becomes the JSON value false again.
    EXPECT_EQ(encodeScripts({(*r)[11], (*r)[12]}),
              R"([["changeBackground",[["backgrounds"]],"on"],["changeBackground",[["backgrounds",false]],"on"]])");
    // An empty inner list is a formula without tokens, not a missing parameter.
    EXPECT_TRUE(std::get<Formula>((*r)[14].params[0]).empty());
}

TEST(ScriptsReader, OnlyOffSwitchesABlockOff) {
    // Every state but the text "off" is on, whether a text or not: the object stays readable.
    auto r = parseScripts(R"([["hide",[],"maybe"],["hide",[],""],["hide",[],"OFF"],["hide",[],"off"],["hide",[],"on"],)"
                          R"(["hide",[],null],["hide",[],true],["hide",[],1],["hide",[],[]],["hide",[],{"off":1}],)"
                          R"(["hide",[],false],["hide",[],["off"]]])");
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::vector<bool> on;
    for (const auto& b : *r) on.push_back(b.on);
    // Only the fourth record is off. "OFF" differs by case, and neither false nor the list ["off"]
    // is the text itself, so they count as on.
    EXPECT_EQ(on, (std::vector<bool>{true, true, true, false, true, true, true, true, true, true, true, true}));
    // Written again, an odd state becomes "on".
    EXPECT_EQ(encodeScripts({(*r)[0], (*r)[5], (*r)[8]}), R"([["hide",[],"on"],["hide",[],"on"],["hide",[],"on"]])");
}

TEST(ScriptsReader, RoundTripWritesStatesAndIntegers) {
    auto r = parseScripts(R"([["hide",[]],["setPosition",[[["number",7],["number",2]],[["number",0]]],"off"]])");
    ASSERT_TRUE(r.ok());
    // Every record written carries its state; digits and ids stay integers.
    EXPECT_EQ(encodeScripts(*r), R"([["hide",[],"on"],["setPosition",[[["number",7],["number",2]],[["number",0]]],"off"]])");
    // The text may differ from the first input, since the missing state was filled in as "on", but
    // the parsed records must be equal.
    auto again = parseScripts(encodeScripts(*r));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *r);
}

TEST(ScriptsReader, DamagedRecords) {
    // Most cases use withParams, so the record around the parameters is sound and the refusal
    // comes from the parameter itself. A "number" token holds one digit written as an integer, so
    // 10, -1, 5.0 and "5" all fail. Ids start at 1 and must fit an int: 0 fails, and so does
    // 2147483648, one above the 32-bit maximum.
    const std::string cases[] = {
        "{}",
        "[[\"start\"]]",                          // no params
        "[[1, []]]",                              // name not a text
        "[[\"start\", {}]]",                      // params not a list
        "[[\"start\", [], \"on\", 1]]",
        // formula tokens
        withParams("[[[\"number\", 10]]]"),
        withParams("[[[\"number\", 5.0]]]"),
        withParams("[[[\"number\", \"5\"]]]"),
        withParams("[[[\"number\", -1]]]"),
        withParams("[[[\"text\", 5]]]"),
        withParams("[[[\"globalVariable\", \"1\"]]]"),
        withParams("[[[\"localArray\", 1.0]]]"),
        withParams("[[[\"globalArray\", 0]]]"),
        withParams("[[[\"localVariable\", 2147483648]]]"),
        withParams("[[[\"function\"]]]"),
        withParams("[[[\"function\", \"sinus\", 1]]]"),
        withParams("[[[\"function\", 5]]]"),
        withParams("[[[\"-\", \"+\"]]]"),          // keypad kind must equal its value
        withParams("[[[5, \"sinus\"]]]"),
        withParams("[[5]]"),
        withParams("[5]"),
        // choices
        withParams("[[\"colours\"]]"),
        withParams("[[\"objects\", \"1\"]]"),
        withParams("[[\"objects\", 1.0]]"),
        withParams("[[\"objects\", -2]]"),
        withParams("[[\"scenes\", \"1/../..\"]]"),
        withParams("[[\"objects\", 1, 2]]"),
        withParams("[[\"goTo\", \"everywhere\"]]"),
        withParams("[[\"typeBody\", \"kinematic\"]]"),
        withParams("[[\"typeRotate\", true]]"),   // texts, not JSON booleans
        withParams("[[\"alignText\", \"middle\"]]"),
        withParams("[[\"GL\", \"GL_TWO\"]]"),
        withParams("[[\"onOrOff\", 1]]"),
        withParams("[[\"functions\", \"new\"]]"),  // a marker, never stored
    };
    for (const auto& c : cases) {
        // Adds the input to a failure message, as the loop would otherwise not tell which case
        // broke. The ASSERT below ends the whole test at the first text that is accepted, so later
        // cases are then not tried.
        SCOPED_TRACE(c);
        auto r = parseScripts(c);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::Damaged);
    }
}

TEST(ScriptsReader, NameChecksArePluggable) {
    ScriptNames names;
    // The caller supplies the known names; these short lists make it easy to see which check
    // refuses a text.
    names.isBlockName = [](std::string_view n) { return n == "start" || n == "if"; };
    names.isTokenName = [](std::string_view v) { return v == "<" || v == "("; };
    EXPECT_TRUE(parseScripts(R"([["start",[]],["if",[[["number",1],["function","<"],["number",2]]]]])", names).ok());
    auto unknownBlock = parseScripts(R"([["flyAway",[]]])", names);
    ASSERT_FALSE(unknownBlock.ok());
    // The message must contain the refused name.
    EXPECT_NE(unknownBlock.error().message.find("flyAway"), std::string::npos);
    // The block "if" is known here, so it is the token check that refuses "sinus".
    EXPECT_FALSE(parseScripts(R"([["if",[[["function","sinus"]]]]])", names).ok());
    // Numbers, texts and data tokens are not names and are not asked about.
    EXPECT_TRUE(parseScripts(R"([["if",[[["text","x"],["localArray",1],["number","."]]]]])", names).ok());
}

TEST(ScriptsReader, ErrorNamesRecordAndParameter) {
    auto r = parseScripts(R"([["start",[]],["setPosition",[[["number",1]],[["number",12]]]]])");
    ASSERT_FALSE(r.ok());
    // Records and parameters are counted from 1. The fault is the 12 in the second parameter of
    // the second record, as a number token holds a single digit.
    EXPECT_NE(r.error().message.find("record 2, parameter 2"), std::string::npos) << r.error().message;
}

TEST(FormulaHelpers, NumbersSpellDigitByDigit) {
    Formula f = numberFormula("-0.2");
    // One token per character: minus, 0, point, 2.
    ASSERT_EQ(f.size(), 4u);
    // The minus is a keypad token, whose kind and value are the same text.
    EXPECT_EQ(f[0], (FormulaToken{"-", std::string("-")}));
    EXPECT_EQ(f[1], (FormulaToken{"number", 0}));
    // The point has the kind "number" like a digit, but its value is a text where digits are
    // integers.
    EXPECT_EQ(f[2], (FormulaToken{"number", std::string(".")}));
    EXPECT_EQ(f[3], (FormulaToken{"number", 2}));
}

}  // namespace
}  // namespace lurvando
