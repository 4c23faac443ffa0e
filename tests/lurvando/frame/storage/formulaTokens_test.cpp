#include "lurvando/frame/storage/formulaTokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lurvando/frame/words.h"

namespace lurvando {
namespace {

// The editors show 13 symbols as themselves and 74 tokens by a words entry; `layer`, which no
// editor makes, shows as its name. Every shown token is accepted by the import, but
// `indexThisTouch`, which no game can translate.
TEST(FormulaTokens, DisplayNamesHoldThirteenSymbolsAndTheWordedTokens) {
    const std::set<std::string_view> symbols = {"-", "+", "÷", "×", "(", ")", "=", "≠", "<", "≤", ">", "≥", ","};
    std::set<std::string_view> names;
    int worded = 0;
    for (const auto& row : formulaTokenRows()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " has two rows";
        if (row.word) {
            ++worded;
            EXPECT_FALSE(words(row.word).empty()) << row.name;
        } else {
            EXPECT_TRUE(symbols.count(row.name) || row.name == "layer") << row.name << " has no display name";
        }
        EXPECT_EQ(findFormulaToken(row.name), &row);
        EXPECT_EQ(isFormulaTokenName(row.name), row.name != "indexThisTouch") << row.name;
    }
    EXPECT_EQ(worded, 74);
    for (auto s : symbols) EXPECT_EQ(findFormulaToken(s)->word, 0) << s;
    EXPECT_EQ(names.size(), 13u + 74u + 1u);
    EXPECT_EQ(findFormulaToken("connect")->word, findFormulaToken("connect2")->word);
    EXPECT_EQ(findFormulaToken("sinus")->word, 293);
    EXPECT_EQ(findFormulaToken("positionCameraY")->word, 474);
    EXPECT_EQ(findFormulaToken("touchesEdge"), nullptr);
    EXPECT_FALSE(isFormulaTokenName("touchesEdge"));
    EXPECT_FALSE(isFormulaTokenName("os.exit"));
}

// What each side may write: a shared row is the same text for both and names no object; a sampled
// row gives the check a text of its own; the rows the sources write carry no fixed check text.
TEST(FormulaTokens, RowsSayWhatEachSideWrites) {
    for (const auto& row : formulaTokenRows()) {
        SCOPED_TRACE(std::string(row.name));
        switch (row.use) {
            case TokenUse::Shared:
                EXPECT_FALSE(row.game.empty());
                EXPECT_EQ(row.game.find('@'), std::string_view::npos);
                EXPECT_TRUE(row.check.empty());
                break;
            case TokenUse::Sampled:
                EXPECT_FALSE(row.game.empty());
                EXPECT_FALSE(row.check.empty());
                break;
            case TokenUse::ImageCount:
            case TokenUse::ImageName:
                EXPECT_FALSE(row.game.empty());
                EXPECT_TRUE(row.check.empty());
                break;
            case TokenUse::Language:
            case TokenUse::ShownOnly:
                EXPECT_TRUE(row.game.empty());
                EXPECT_TRUE(row.check.empty());
                break;
        }
    }
}

// A source that marks what it writes, to see which door each token goes through.
class MarkingSource : public FormulaSource {
public:
    std::string data(bool local, bool list, std::int32_t id) const override {
        return std::string(local ? "L" : "G") + (list ? "list" : "var") + std::to_string(id);
    }
    std::string value(const FormulaTokenRow& row) const override { return "<" + std::string(row.name) + ">"; }
};

TEST(FormulaTokens, TheLoopWritesEachTokenThroughItsDoor) {
    MarkingSource source;
    const Formula f = {{"number", std::int32_t(1)}, {"number", std::string(".")}, {"number", std::int32_t(5)},
                       {"×", std::string("×")},     {"function", std::string("positionX")},
                       {"+", std::string("+")},     {"localArray", std::int32_t(3)},
                       {"text", std::string("a\r\n\"b")}, {"function", std::string("sinus")},
                       {"globalVariable", std::int32_t(2)}};
    FormulaTranslation t = translateTokens(f, source);
    ASSERT_FALSE(t.fault);
    EXPECT_EQ(t.expression, "(1.5 *  <positionX>  +  Llist3  \"a\\010\\034b\"  lurvandoFuns.sin  Gvar2 )");

    struct Bad {
        FormulaToken token;
        int word;
    };
    const Bad bad[] = {
        {{"number", std::int32_t(10)}, 502},         {{"number", std::string("1)")}, 502},
        {{"text", std::int32_t(1)}, 502},            {{"localVariable", std::int32_t(0)}, 502},
        {{"globalArray", std::string("1")}, 502},    {{"function", std::string("indexThisTouch")}, 501},
        {{"function", std::string("touchesEdge")}, 501}, {{"sinus2", std::string("sinus")}, 501},
        {{"function", std::int32_t(4)}, 501},
    };
    for (const auto& b : bad) {
        FormulaTranslation r = translateTokens({{"number", std::int32_t(1)}, b.token}, source);
        ASSERT_TRUE(r.fault) << formulaTokenText(b.token);
        EXPECT_TRUE(r.expression.empty());
        EXPECT_EQ(r.fault->word, b.word) << formulaTokenText(b.token);
        EXPECT_EQ(r.fault->token, formulaTokenText(b.token));
    }
}

}  // namespace
}  // namespace lurvando
