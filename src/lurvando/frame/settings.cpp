/*
 * Owns the shared state g, the typed references derived from its folder texts, and the language
 * tag. Code that changes a folder text in g has nothing to invalidate: openProject, openScene and
 * openObject compare the current text with the one last parsed and parse again only when it
 * differs.
 */
#include "lurvando/frame/settings.h"

#include <cctype>

#include <algorithm>

namespace lurvando {

Globals g;

namespace {

// A typed reference with the folder text it was read from. The empty form (no text, nothing
// read) is already right for a text that is unset.
template <class T>
struct Parsed {
    std::optional<std::string> from;
    std::optional<T> value;
};

struct OpenRefs {
    Parsed<Id> project;
    Parsed<SceneRef> scene;
    Parsed<ObjectRef> object;
};

OpenRefs& openRefs() {
    static OpenRefs refs;
    return refs;
}

template <class T, class Parse>
std::optional<T> readThrough(Parsed<T>& cache, const std::optional<std::string>& text, Parse parse) {
    // A failed parse is remembered too: value stays empty while from holds the rejected text, so
    // the same text is not parsed twice.
    if (cache.from != text) {
        cache.value = text ? parse(*text) : std::nullopt;
        cache.from = text;
    }
    return cache.value;
}

std::optional<TreePath> folderAt(std::string_view text, Level level) {
    auto p = parseFolderPath(text);
    // openScene and openObject dereference the parts of the path without a test of their own, so
    // they depend on this level check.
    if (!p || p->level != level) return std::nullopt;
    return p;
}

}  // namespace

std::optional<Id> openProject() {
    return readThrough(openRefs().project, g.IDPROJECT,
                       [](const std::string& t) { return parseProjectFolderName(t); });
}

std::optional<SceneRef> openScene() {
    return readThrough(openRefs().scene, g.IDSCENE, [](const std::string& t) -> std::optional<SceneRef> {
        auto p = folderAt(t, Level::Scene);
        if (!p) return std::nullopt;
        return SceneRef{*p->project, *p->scene};
    });
}

std::optional<ObjectRef> openObject() {
    return readThrough(openRefs().object, g.IDOBJECT, [](const std::string& t) -> std::optional<ObjectRef> {
        auto p = folderAt(t, Level::Object);
        if (!p) return std::nullopt;
        return ObjectRef{*p->project, *p->scene, *p->object};
    });
}

LayoutConstants layoutFor(double W) {
    // W = 720 gives 36 and 30, capped to 32.5 and 25, then 36.5625 and a radius of 4.0625. W = 480
    // stays under both caps: 24, 20, 27 and 3.
    LayoutConstants c;
    c.fontSize1 = std::min(W / 20, 32.5);
    c.fontSize2 = std::min(W / 24, 25.0);
    c.fontSize0 = c.fontSize1 * 1.125;
    c.roundedRect = c.fontSize1 / 8;
    return c;
}

void resetGlobals(const ScreenMetrics& m) {
    // Built apart and moved in whole, so each field not set here returns to its default instead of
    // keeping an old value.
    Globals fresh;
    fresh.W = m.visibleWidth;
    fresh.H = m.contentHeight;
    fresh.CENTER_X = m.contentWidth / 2;
    fresh.CENTER_Y = m.originY + m.contentHeight / 2;
    LayoutConstants c = layoutFor(fresh.W);
    fresh.fontSize1 = c.fontSize1;
    fresh.fontSize2 = c.fontSize2;
    fresh.fontSize0 = c.fontSize0;
    fresh.roundedRect = c.roundedRect;
    g = std::move(fresh);
    openRefs() = {};
}

void resetGlobals(double contentWidth, double contentHeight) {
    ScreenMetrics m;
    m.contentWidth = m.visibleWidth = contentWidth;
    m.contentHeight = m.visibleHeight = contentHeight;
    resetGlobals(m);
}

namespace {
std::string& languageTag() {
    static std::string tag = "en-EN";
    return tag;
}
}  // namespace

void setDeviceLanguage(std::string_view code) {
    std::string lower, upper;
    for (char c : code)
        if (std::isalpha(static_cast<unsigned char>(c)) && lower.size() < 8) {
            lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
            upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        }
    if (lower.empty()) lower = "en", upper = "EN";
    languageTag() = lower + "-" + upper;
}

const std::string& deviceLanguageTag() { return languageTag(); }

}  // namespace lurvando
