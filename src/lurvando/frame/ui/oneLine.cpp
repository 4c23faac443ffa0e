/*
 * Fits a name onto one line, sparing a copy number at its end. oneLineName works with any
 * measuring function: it flattens line breaks, returns a fitting name at once, and otherwise
 * splits off the suffix and searches for the longest head that fits. showOneLine supplies a
 * measure bound to the text object's font and size, and writes the result back.
 */
#include "lurvando/frame/ui/oneLine.h"

#include <vector>

#include "engine/display/Assets.h"
#include "engine/display/DisplayObject.h"
#include "engine/render/Graphics.h"

namespace lurvando {

namespace {

std::string withoutBreaks(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') continue;  // "\r\n": one space
        out += (name[i] == '\n' || name[i] == '\r') ? ' ' : name[i];
    }
    return out;
}

// The length of a trailing " (digits)", or 0.
std::size_t copySuffixLength(const std::string& s) {
    if (s.size() < 4 || s.back() != ')') return 0;
    std::size_t i = s.size() - 1;
    std::size_t digitsEnd = i;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    // At least one digit, an opening bracket and a space are required. In "Name (12)" i stops at
    // 6, so the suffix is 9 - 4 = 5 bytes.
    if (i == digitsEnd || i < 2 || s[i - 1] != '(' || s[i - 2] != ' ') return 0;
    return s.size() - (i - 2);
}

// Byte offsets at which a UTF-8 character starts, and the end.
std::vector<std::size_t> characterStarts(const std::string& s) {
    // "Ёж" gives 0, 2, 4: entry k is the byte length of the first k characters, so entry 0 keeps
    // nothing and the last keeps everything.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

}  // namespace

std::string oneLineName(const std::string& name, double width, const std::function<double(const std::string&)>& measure) {
    std::string line = withoutBreaks(name);
    if (measure(line) <= width) return line;
    const std::string ellipsis = "…";
    std::size_t suffixLen = copySuffixLength(line);
    std::string suffix = line.substr(line.size() - suffixLen);
    std::string head = line.substr(0, line.size() - suffixLen);
    auto shown = [&](std::size_t bytes) {
        std::string h = head.substr(0, bytes);
        while (!h.empty() && (h.back() == ' ' || h.back() == '\t')) h.pop_back();
        return h + ellipsis + suffix;
    };
    // The most characters of the head that still fit: fitting shrinks as the head grows.
    auto starts = characterStarts(head);
    std::size_t lo = 0, hi = starts.size() - 1;  // counts of characters kept
    while (lo < hi) {
        // Rounding up guarantees progress: with lo = 3 and hi = 4, mid is 4 and one bound moves.
        // Rounding down would try 3 again forever.
        std::size_t mid = (lo + hi + 1) / 2;
        if (measure(shown(starts[mid])) <= width) lo = mid;
        else hi = mid - 1;
    }
    return shown(starts[lo]);
}

void showOneLine(engine::Display text, const std::string& name, double width) {
    engine::Stage* st = text.stage();
    const engine::DisplayObject* o = st ? st->get(text.handle()) : nullptr;
    engine::Assets* assets = st ? st->assets() : nullptr;
    // Without an object, its assets or a positive width there is nothing to measure against, so
    // the name is set uncut, line breaks included.
    if (!o || !assets || width <= 0) {
        text.setText(name);
        return;
    }
    std::string font = o->fontPath;
    double size = o->fontSize;
    auto* gfx = dynamic_cast<engine::Graphics*>(assets);
    text.setText(oneLineName(name, width, [&](const std::string& t) {
        if (gfx) return gfx->measureText(font, size, t);  // measures without rendering
        engine::TextStyle style;
        style.text = t;
        style.fontPath = font;
        style.size = size;
        return assets->layoutText(style).width;
    }));
}

}  // namespace lurvando
