#pragma once
// The module convertXmlToJson: `xmlToTable`, a small reader that turns an XML text of a simple,
// regular form into nested records of tags, attributes and values, ready to be written out as
// JSON. Nothing in the system loads it.
//
// The form it reads: an XML declaration at the very start; elements separated only by spaces and
// line feeds; attribute values in double quotes written directly after "="; no space before ">"
// or "/>"; at most one character after the last element. It reads no comments, character-data
// sections, processing instructions or document types, and text beside child elements is refused.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lurvando::plugins::convertXmlToJson {

// Elements nested deeper than this are refused, so a hostile text cannot exhaust the stack; each
// level also scans its content once more to find its end tag.
inline constexpr int kMaxDepth = 256;

// The text cannot be read. position() counts characters (not bytes) from the text's start, 0 first.
class ReadError : public std::runtime_error {
public:
    ReadError(const std::string& message, std::size_t position);
    std::size_t position() const { return position_; }

private:
    std::size_t position_;
};

// Reads the whole XML text (UTF-8) into a list of two elements:
//   [0] the declaration record {"tag": "xml", "attributes": {name: value text}}; a declaration
//       name without "=" gets the empty text;
//   [1] the list of the top-level element records, in document order.
// An element record holds "tag" (its name); "attributes" (name to value text, entities left as
// written) only when the start tag has attributes; "value" only for an element written with a
// start and an end tag: the list of its child records when its content holds a "<", otherwise
// its text with trailing spaces and line feeds cut off and "&lt;", "&gt;", "&amp;", "&quot;",
// "&apos;" decoded in that order, each pass over the whole text (so "&amp;lt;" gives "&lt;").
// A later attribute of the same name replaces an earlier one.
// Refuses (ReadError) an empty text, a text that does not start with "<?xml", a declaration
// without "?>", invalid UTF-8, a start tag without its ">", an attribute without "=\"" after its
// name or without its closing quote, an element without a name or without its end tag, text
// where an element must start, and nesting deeper than kMaxDepth.
// Cost: linear in the text's length times the nesting depth (each element scans its content for
// its end tag); the text is held once as code points.
nlohmann::json xmlToTable(std::string_view xml);

}  // namespace lurvando::plugins::convertXmlToJson
