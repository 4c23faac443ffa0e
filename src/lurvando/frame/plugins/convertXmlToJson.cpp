/*
 * Turns an XML text into nested JSON by recursive descent over code points. xmlToTable refuses
 * empty or malformed UTF-8 input, widens the rest to UTF-32 and hands it to a Reader, which takes
 * the declaration first because that tells it where the body starts. From there readElements,
 * readElement and readContent call one another in a ring, one turn per nesting level. They pass
 * bounds into one shared text, not cut-out pieces, so error positions count from the start of the
 * whole text. Pieces become UTF-8 again where they enter the JSON or a message.
 */
#include "lurvando/frame/plugins/convertXmlToJson.h"

#include <utf8.h>

#include <iterator>
#include <string>
#include <utility>

namespace lurvando::plugins::convertXmlToJson {

// The position goes into the message as well as the field, so what() alone shows it, as in "the
// XML text is empty (character 0)".
ReadError::ReadError(const std::string& message, std::size_t position)
    : std::runtime_error(message + " (character " + std::to_string(position) + ")"),
      position_(position) {}

namespace {

using Text = std::u32string_view;

// The unchecked conversion relies on xmlToTable having validated the text first. The reserved size
// is a lower bound, since one code point can take up to four bytes.
std::string utf8Of(Text s) {
    std::string out;
    out.reserve(s.size());
    utf8::unchecked::utf32to8(s.begin(), s.end(), std::back_inserter(out));
    return out;
}

// Replaces every occurrence of from, left to right, without reading the replacement again.
std::string replaceAll(const std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    // from must not be empty: find would then return p itself and the loop would never advance.
    std::size_t p = 0;
    for (std::size_t q; (q = s.find(from, p)) != std::string::npos; p = q + from.size()) {
        out.append(s, p, q - p);
        out.append(to);
    }
    out.append(s, p, std::string::npos);
    return out;
}

// The passes run one after the other over the whole text; their order is part of the result.
std::string decodeEntities(std::string s) {
    // Moving a row changes results: "&amp;quot;" becomes "&quot;" in the third pass and a bare
    // double quote in the fourth.
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : kEntities)
        s = replaceAll(s, from, to);
    return s;
}

std::string quoted(Text name) {
    return "\"" + utf8Of(name) + "\"";
}

// Holds only a view, so the text must outlive the reader; the JSON it returns owns its strings.
class Reader {
public:
    explicit Reader(Text text) : t_(text) {}

    nlohmann::json read() {
        std::size_t bodyStart = 0;
        // Needs its own statement before the body is read, because it fills bodyStart.
        nlohmann::json declaration = readDeclaration(bodyStart);
        return nlohmann::json::array(
            {std::move(declaration), readElements(bodyStart, t_.size(), 1)});
    }

private:
    Text t_;

    // Every look stays before end, so no scan can pass the end of the text or of a content.
    bool startsWith(std::size_t p, std::size_t end, Text s) const {
        // Testing p <= end first keeps the unsigned end - p from wrapping round.
        return p <= end && s.size() <= end - p && t_.substr(p, s.size()) == s;
    }

    nlohmann::json readDeclaration(std::size_t& bodyStart) {
        const std::size_t n = t_.size();
        if (!startsWith(0, n, U"<?xml"))
            throw ReadError("the text does not start with an XML declaration \"<?xml\"", 0);
        const auto unclosed = [] {
            return ReadError("the XML declaration is not closed by \"?>\"", 0);
        };
        nlohmann::json attributes = nlohmann::json::object();
        std::size_t p = 5;
        for (;;) {
            if (p >= n) throw unclosed();
            if (startsWith(p, n, U"?>")) break;
            if (t_[p] == U' ') {
                ++p;
                continue;
            }
            // Neither a space nor "?>" starts here, so the scan below takes at least one character
            // unless it meets "=" at once; that case is the empty name refused further down.
            const std::size_t nameStart = p;
            while (p < n && t_[p] != U'=' && t_[p] != U' ' && !startsWith(p, n, U"?>"))
                ++p;
            if (p >= n) throw unclosed();
            const Text name = t_.substr(nameStart, p - nameStart);
            if (t_[p] != U'=') {
                // p stays on the space or "?>" for the next turn to handle: <?xml a b="1"?> gives
                // a the empty text and b "1".
                attributes[utf8Of(name)] = "";
                continue;
            }
            if (name.empty()) throw ReadError("a value without a name in the XML declaration", p);
            if (p + 1 >= n || t_[p + 1] != U'"') {
                throw ReadError("the declaration's attribute " + quoted(name) +
                                    " has no double quote after \"=\"",
                                p + 1);
            }
            const std::size_t valueStart = p + 2;
            // The search runs to the next quote wherever it is, so a "?>" between the quotes
            // belongs to the value.
            const std::size_t valueEnd = t_.find(U'"', valueStart);
            if (valueEnd == Text::npos) {
                throw ReadError("the value of the declaration's attribute " + quoted(name) +
                                    " has no closing double quote",
                                valueStart);
            }
            attributes[utf8Of(name)] = utf8Of(t_.substr(valueStart, valueEnd - valueStart));
            p = valueEnd + 1;
        }
        bodyStart = p + 2;
        return {{"tag", "xml"}, {"attributes", std::move(attributes)}};
    }

    // The elements of [begin, end): the body, or the content of an element that holds a "<".
    nlohmann::json readElements(std::size_t begin, std::size_t end, int depth) {
        // The body is depth 1 and each readContent that finds children adds one, so depth 257 is
        // the first refused.
        if (depth > kMaxDepth) {
            throw ReadError(
                "elements are nested deeper than " + std::to_string(kMaxDepth) + " levels", begin);
        }
        nlohmann::json list = nlohmann::json::array();
        std::size_t p = begin;
        // A single character after the last element is allowed and ignored.
        while (p + 1 < end) {
            // Other white space, such as a tab or carriage return, is not skipped and is refused
            // as text.
            while (p < end && (t_[p] == U' ' || t_[p] == U'\n'))
                ++p;
            if (p >= end) break;
            if (t_[p] != U'<') throw ReadError("text where an element must start", p);
            list.push_back(readElement(p, end, depth));
        }
        return list;
    }

    // Reads the element whose "<" is at p and leaves p after it.
    nlohmann::json readElement(std::size_t& p, std::size_t end, int depth) {
        const std::size_t tagStart = p;
        std::size_t q = p + 1;
        // A "/" ends the name only when ">" follows: "<a/b>" is named "a/b". The "/" branch below
        // can therefore step over two characters unchecked.
        while (q < end && t_[q] != U'>' && t_[q] != U' ' && !startsWith(q, end, U"/>"))
            ++q;
        const Text name = t_.substr(p + 1, q - p - 1);
        const auto unclosedTag = [&] {
            return ReadError("the start tag <" + utf8Of(name) + " is not closed by \">\"",
                             tagStart);
        };
        if (q >= end) throw unclosedTag();
        if (name.empty()) throw ReadError("an element without a name", tagStart);

        nlohmann::json record = {{"tag", utf8Of(name)}};
        nlohmann::json attributes = nlohmann::json::object();
        p = q;
        // Separates "<a></a>", whose value is the empty text, from "<a/>", which gets no "value"
        // key.
        bool hasContent = false;
        if (t_[p] == U'>') {
            hasContent = true;
            ++p;
        } else if (t_[p] == U'/') {
            p += 2;
        } else {
            for (;;) {
                while (p < end && t_[p] == U' ')
                    ++p;
                if (p >= end) throw unclosedTag();
                if (t_[p] == U'>') {
                    hasContent = true;
                    ++p;
                    break;
                }
                if (startsWith(p, end, U"/>")) {
                    p += 2;
                    break;
                }
                const std::size_t nameStart = p;
                while (p < end && t_[p] != U' ' && t_[p] != U'=' && t_[p] != U'>' &&
                       !startsWith(p, end, U"/>"))
                    ++p;
                const Text attribute = t_.substr(nameStart, p - nameStart);
                if (attribute.empty())
                    throw ReadError("an attribute without a name in <" + utf8Of(name) + ">", p);
                if (!startsWith(p, end, U"=\"")) {
                    throw ReadError("the attribute " + quoted(attribute) + " of <" + utf8Of(name) +
                                        "> is not followed by =\"",
                                    p);
                }
                const std::size_t valueStart = p + 2;
                // Cutting the view at end keeps the search inside the enclosing content, while
                // starting it at 0 keeps the index valid for t_.
                const std::size_t valueEnd = t_.substr(0, end).find(U'"', valueStart);
                if (valueEnd == Text::npos) {
                    throw ReadError("the value of the attribute " + quoted(attribute) + " of <" +
                                        utf8Of(name) + "> has no closing double quote",
                                    valueStart);
                }
                attributes[utf8Of(attribute)] =
                    utf8Of(t_.substr(valueStart, valueEnd - valueStart));
                p = valueEnd + 1;
            }
        }
        if (!attributes.empty()) record["attributes"] = std::move(attributes);
        if (hasContent) record["value"] = readContent(p, end, name, tagStart, depth);
        return record;
    }

    // The content starting at p of the element name; leaves p after its end tag. Start tags of the
    // same name inside raise the depth and end tags lower it, so nested namesakes pair up.
    nlohmann::json readContent(std::size_t& p, std::size_t end, Text name, std::size_t tagStart,
                               int depth) {
        const std::u32string open = U"<" + std::u32string(name);
        const std::u32string close = U"</" + std::u32string(name) + U">";
        const std::size_t contentStart = p;
        std::size_t s = p;
        // level counts the open elements of this name, the current one included. For the outer
        // element of "<a><a>x</a></a>" it goes 1, 2, 1, 0, and the scan stops at the second end
        // tag.
        for (int level = 1;; ++s) {
            if (s >= end) {
                throw ReadError(
                    "the element <" + utf8Of(name) + "> is not closed by </" + utf8Of(name) + ">",
                    tagStart);
            }
            if (t_[s] != U'<') continue;
            // The character after the name must end it, so "<ab>" inside "<a>" is not counted as
            // another "a".
            if (startsWith(s, end, open) && s + open.size() < end &&
                (t_[s + open.size()] == U'>' || t_[s + open.size()] == U' ')) {
                ++level;
            } else if (startsWith(s, end, close) && --level == 0) {
                break;
            }
        }
        // Set before the trimming, so the caller goes on after the end tag however much of the
        // content is cut.
        p = s + close.size();
        std::size_t contentEnd = s;
        // Only the end is trimmed: " hi \n" gives " hi". The lower bound stops content made up of
        // such characters at empty.
        while (contentEnd > contentStart &&
               (t_[contentEnd - 1] == U' ' || t_[contentEnd - 1] == U'\n' ||
                t_[contentEnd - 1] == U'<')) {
            --contentEnd;
        }
        const Text content = t_.substr(contentStart, contentEnd - contentStart);
        // Decided on the raw text, before any decoding, so "&lt;" does not make the content a list
        // of children.
        if (content.find(U'<') != Text::npos)
            return readElements(contentStart, contentEnd, depth + 1);
        return decodeEntities(utf8Of(content));
    }
};

}  // namespace

nlohmann::json xmlToTable(std::string_view xml) {
    if (xml.empty()) throw ReadError("the XML text is empty", 0);
    const auto invalid = utf8::find_invalid(xml.begin(), xml.end());
    if (invalid != xml.end()) {
        // The bytes before invalid are well formed, so they can be counted as characters: a bad
        // byte after one two-byte character is reported at 1, not 2.
        throw ReadError("the text is not valid UTF-8",
                        static_cast<std::size_t>(utf8::unchecked::distance(xml.begin(), invalid)));
    }
    std::u32string text;
    // The byte count is an upper bound for the code points, so the conversion never reallocates.
    text.reserve(xml.size());
    utf8::unchecked::utf8to32(xml.begin(), xml.end(), std::back_inserter(text));
    return Reader(text).read();
}

}  // namespace lurvando::plugins::convertXmlToJson
