/*
 * Checks the reader that turns an XML text into a two-element JSON array: the declaration record,
 * then the list of top-level element records. A record has a tag, attributes if the element has
 * them, and a value that is either a text or a list of child records. Two helpers let tables of
 * cases look at that list alone or at the message of a refusal alone. The tests run from accepted
 * forms to refused ones and end with a sweep over damaged and random texts.
 */
#include "lurvando/frame/plugins/convertXmlToJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using lurvando::plugins::convertXmlToJson::kMaxDepth;
using lurvando::plugins::convertXmlToJson::ReadError;
using lurvando::plugins::convertXmlToJson::xmlToTable;
using nlohmann::json;
using testing::HasSubstr;

// The list of top-level records of a text with an empty declaration.
json body(const std::string& elements) {
    return xmlToTable("<?xml?>" + elements).at(1);
}

std::string errorOf(const std::string& text) {
    try {
        xmlToTable(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    // An accepted text gives an empty message, which cannot contain the part a caller looks for,
    // so a missing refusal fails the test.
    return "";
}

TEST(XmlToTable, ReadsDeclarationRootAttributeTextChildAndEmptyChild) {
    const json got = xmlToTable(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<root id=\"7\"><title>Tom &amp; Jerry</title><br/></root>");
    // json::array is spelled out because nlohmann::json turns a brace list made up of pairs that
    // start with a string into an object; it also keeps a list of one record a list.
    const json expected = json::array({
        {{"tag", "xml"}, {"attributes", {{"version", "1.0"}, {"encoding", "UTF-8"}}}},
        json::array({{{"tag", "root"},
                      {"attributes", {{"id", "7"}}},
                      {"value", json::array({{{"tag", "title"}, {"value", "Tom & Jerry"}},
                                             {{"tag", "br"}}})}}}),
    });
    EXPECT_EQ(got, expected);
}

TEST(XmlToTable, DeclarationAttributes) {
    struct Case {
        const char* text;
        json attributes;
    };
    // An attribute without a value is kept as an empty text here, while an element's start tag
    // refuses one. Quotes decide where a value ends, so a ?> inside them does not close the
    // declaration. The attributes object is there even when it is empty.
    const Case cases[] = {
        {"<?xml?>", json::object()},
        {"<?xml version=\"1.0\" standalone?>", {{"version", "1.0"}, {"standalone", ""}}},
        {"<?xml   version=\"1.0\"   ?>", {{"version", "1.0"}}},
        {"<?xml a=\"1\"b=\"2\"?>", {{"a", "1"}, {"b", "2"}}},
        {"<?xml a=\"?>\"?>", {{"a", "?>"}}},
        {"<?xml a=\"\"?>", {{"a", ""}}},
        {"<?xml имя=\"ёж\"?>", {{"имя", "ёж"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json got = xmlToTable(c.text);
        EXPECT_EQ(got.at(0), json({{"tag", "xml"}, {"attributes", c.attributes}}));
        EXPECT_EQ(got.at(1), json::array());
    }
}

TEST(XmlToTable, TextValues) {
    struct Case {
        const char* element;
        const char* value;
    };
    // White space is cut from the end of a text but kept at its start. Two rows show the entity
    // order: &amp;lt; turns into &lt; when the lt pass is already over, so it stays, whereas
    // &amp;quot; turns into &quot; before the quot pass and ends as a double quote.
    const Case cases[] = {
        {"<a></a>", ""},
        {"<a>x</a>", "x"},
        {"<a>  hi there \n \n</a>", "  hi there"},
        {"<a>\n  line</a>", "\n  line"},
        {"<a>x<</a>", "x"},
        {"<a>&lt;b&gt; &amp; &quot;q&quot; &apos;s&apos;</a>", "<b> & \"q\" 's'"},
        // Each entity is one pass over the whole text, in the order lt, gt, amp, quot, apos.
        {"<a>&amp;lt;</a>", "&lt;"},
        {"<a>&amp;gt;</a>", "&gt;"},
        {"<a>&amp;quot;</a>", "\""},
        {"<a>&nbsp; &#65;</a>", "&nbsp; &#65;"},
        {"<a>Привет, мир</a>", "Привет, мир"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(body(c.element), json::array({{{"tag", "a"}, {"value", c.value}}}));
    }
}

TEST(XmlToTable, Attributes) {
    struct Case {
        const char* element;
        json record;
    };
    // Attribute values keep their entities as written, unlike element text. A repeated name keeps
    // the last value, a > inside quotes does not end the tag, and an element closed by /> has no
    // value key, where <a></a> has an empty one.
    const Case cases[] = {
        {"<a/>", {{"tag", "a"}}},
        {"<img src=\"x.png\"/>", {{"tag", "img"}, {"attributes", {{"src", "x.png"}}}}},
        {"<a t=\"1 > 2\" u=\"\">v</a>",
         {{"tag", "a"}, {"attributes", {{"t", "1 > 2"}, {"u", ""}}}, {"value", "v"}}},
        {"<a x=\"1\"y=\"2\"/>", {{"tag", "a"}, {"attributes", {{"x", "1"}, {"y", "2"}}}}},
        {"<a  x=\"1\"  />", {{"tag", "a"}, {"attributes", {{"x", "1"}}}}},
        {"<a x=\"a&amp;b\"/>", {{"tag", "a"}, {"attributes", {{"x", "a&amp;b"}}}}},
        {"<a x=\"1\" x=\"2\"/>", {{"tag", "a"}, {"attributes", {{"x", "2"}}}}},
        {"<книга название=\"Мир\">текст</книга>",
         {{"tag", "книга"}, {"attributes", {{"название", "Мир"}}}, {"value", "текст"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(body(c.element), json::array({c.record}));
    }
}

TEST(XmlToTable, NestingPairsNamesakesAndIgnoresLongerNames) {
    // The first </a> belongs to the inner element; pairing it with the outer one would cut that
    // short before <b/>.
    EXPECT_EQ(
        body("<a><a>in</a><b/></a>"),
        json::array({{{"tag", "a"},
                      {"value", json::array({{{"tag", "a"}, {"value", "in"}}, {{"tag", "b"}}})}}}));
    EXPECT_EQ(
        body("<a><a x=\"1\"><a>deep</a></a></a>"),
        json::array(
            {{{"tag", "a"},
              {"value",
               json::array({{{"tag", "a"},
                             {"attributes", {{"x", "1"}}},
                             {"value", json::array({{{"tag", "a"}, {"value", "deep"}}})}}})}}}));
    // <ab> must not count as another opening of <a>, or the one </a> at the end would leave the
    // outer element unclosed.
    EXPECT_EQ(
        body("<a><ab>x</ab><a/></a>"),
        json::array({{{"tag", "a"},
                      {"value", json::array({{{"tag", "ab"}, {"value", "x"}}, {{"tag", "a"}}})}}}));
}

TEST(XmlToTable, TopLevelOrderAndSeparators) {
    // Records keep the order of the text, here b, a, c, and are not sorted or grouped by tag.
    EXPECT_EQ(body("\n<b>1</b>\n  <a/> <c>3</c>\n"), json::array({{{"tag", "b"}, {"value", "1"}},
                                                                  {{"tag", "a"}},
                                                                  {{"tag", "c"}, {"value", "3"}}}));
    EXPECT_EQ(
        body("<a>\n  <b/>\n  <c/>\n</a>"),
        json::array({{{"tag", "a"}, {"value", json::array({{{"tag", "b"}}, {{"tag", "c"}}})}}}));
    // One character after the last element is passed over; so is any run of spaces and line feeds.
    EXPECT_EQ(body("<a/>x"), json::array({{{"tag", "a"}}}));
    EXPECT_EQ(body("<a/>\n\n \n"), json::array({{{"tag", "a"}}}));
    EXPECT_EQ(body(""), json::array());
}

TEST(XmlToTable, DeepNestingUpToTheLimit) {
    std::string text;
    for (int i = 0; i < kMaxDepth; ++i)
        text += "<e>";
    text += "leaf";
    for (int i = 0; i < kMaxDepth; ++i)
        text += "</e>";
    // at(0) is already the first level, so the loop takes kMaxDepth - 1 steps down to the
    // innermost record.
    json node = body(text).at(0);
    for (int i = 1; i < kMaxDepth; ++i)
        node = node.at("value").at(0);
    EXPECT_EQ(node, json({{"tag", "e"}, {"value", "leaf"}}));

    // One more <e> makes kMaxDepth + 1 levels, the first depth that is refused.
    EXPECT_THAT(errorOf("<?xml?><e>" + text + "</e>"), HasSubstr("nested deeper"));
}

TEST(XmlToTable, ErrorPositionsCountCharacters) {
    try {
        xmlToTable("<?xml a=\"ёж\"?><книга>");
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        // Positions start at 0 and count characters. The declaration fills 0 to 13, so <книга>
        // stands at 14, though at byte 16, since ё and ж take two bytes each.
        EXPECT_EQ(e.position(), 14u);
        EXPECT_THAT(e.what(), HasSubstr("<книга>"));
    }
    try {
        xmlToTable("<?xml?>ж\xff");
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        // Seven characters of declaration and the ж come before the bad byte; a byte count would
        // give 9.
        EXPECT_EQ(e.position(), 8u);
    }
}

// Texts outside the form the reader takes: each is refused with a message that names the fault.
TEST(XmlToTable, RefusesMalformedTexts) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Content that starts as text and then holds a child is refused, as a value is one or the
    // other. A carriage return is not a separator and counts as text. The row with a NUL passes
    // its length, 16, since a plain literal would be read only up to the NUL and lose the closing
    // tag.
    const Case cases[] = {
        {"", "empty"},
        {"<", "does not start with an XML declaration"},
        {"x", "does not start with an XML declaration"},
        {"<?xm", "does not start with an XML declaration"},
        {"<a/>", "does not start with an XML declaration"},
        {"<?xml", "not closed by \"?>\""},
        {"<?xml version=\"1.0\"", "not closed by \"?>\""},
        {"<?xml version=\"1.0\"?", "not closed by \"?>\""},
        {"<?xml version=1.0?>", "no double quote after \"=\""},
        {"<?xml version=", "no double quote after \"=\""},
        {"<?xml version=\"1.0?>", "no closing double quote"},
        {"<?xml =\"1\"?>", "without a name"},
        {"<?xml?><a>", "<a> is not closed by </a>"},
        {"<?xml?><a>text", "<a> is not closed by </a>"},
        {"<?xml?><a></b>", "<a> is not closed by </a>"},
        {"<?xml?><a><b></a>", "<b> is not closed by </b>"},
        {"<?xml?><a><a x=\"1\"/></a>", "<a> is not closed by </a>"},
        {"<?xml?><a", "start tag <a is not closed"},
        {"<?xml?><a b=\"1\"", "start tag <a is not closed"},
        {"<?xml?><a b=\"1\" ", "start tag <a is not closed"},
        {"<?xml?><a b=\"1></a>", "no closing double quote"},
        {"<?xml?><a b></a>", "is not followed by =\""},
        {"<?xml?><a b=1></a>", "is not followed by =\""},
        {"<?xml?><a b =\"1\"></a>", "is not followed by =\""},
        {"<?xml?><a =\"1\"></a>", "without a name"},
        {"<?xml?><>x</>", "without a name"},
        {"<?xml?>text", "text where an element must start"},
        {"<?xml?><a/>xy", "text where an element must start"},
        {"<?xml?><a>hi<b/></a>", "text where an element must start"},
        {"<?xml?>\r\n<a/>", "text where an element must start"},
        {"<?xml?><a>\xff</a>", "not valid UTF-8"},
        {"<?xml?><a>\xd0</a>", "not valid UTF-8"},
        {std::string("<?xml?><a>\0</a>x", 16) + "<", "text where an element must start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_THAT(errorOf(c.text), HasSubstr(c.message));
    }
}

// Every prefix of a well-formed text, and many random texts over the characters that steer the
// reader, end with a result or a ReadError: no hang, no other failure. (Run under a sanitizer this
// also shows that no scan reads past the end.)
TEST(XmlToTable, EveryMalformedTextEnds) {
    const std::string whole =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<книга id=\"1\" x=\"&amp;\">\n  <a><a>в</a></a>\n  <br/>\n  <t>&lt;&amp;</t>\n</книга>\n";
    std::vector<std::string> texts;
    // n runs up to the full size, so the whole text is among the prefixes. Both loops cut by bytes
    // and so also split two-byte Cyrillic letters, which feeds in broken UTF-8.
    for (std::size_t n = 0; n <= whole.size(); ++n)
        texts.push_back(whole.substr(0, n));
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        texts.push_back(whole.substr(0, cut) + whole.substr(cut + 1));

    const char alphabet[] = {'<', '>', '/', '=', '"', ' ', '\n', '?', 'a', 'b', '&', ';', 'x'};
    // A fixed start gives the same texts on every run, so a failure can be repeated. The unsigned
    // product wraps modulo 2^32, and the shift drops the lowest bits, which repeat with short
    // periods in such a generator.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int k = 0; k < 4000; ++k) {
        // Odd rounds put the random characters at top level, even ones inside an open <a>.
        std::string text = k % 2 ? "<?xml?>" : "<?xml a=\"1\"?><a>";
        const std::uint32_t length = next() % 40;
        for (std::uint32_t i = 0; i < length; ++i)
            text += alphabet[next() % sizeof alphabet];
        texts.push_back(text);
    }

    int results = 0, refusals = 0;
    for (const std::string& text : texts) {
        try {
            const json got = xmlToTable(text);
            ASSERT_TRUE(got.is_array() && got.size() == 2) << testing::PrintToString(text);
            ++results;
        } catch (const ReadError&) {
            ++refusals;
        }
    }
    EXPECT_EQ(results + refusals, static_cast<int>(texts.size()));
    // A count of 0 on either side would mean that the sweep reached only one outcome of the
    // reader.
    EXPECT_GT(results, 0);
    EXPECT_GT(refusals, 0);
}

}  // namespace
