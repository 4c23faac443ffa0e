/*
 * Vets a link as plain text, hands it to a child process and watches that process from the frame
 * loop. openUrl runs checkWebUrl first, so a refused link starts nothing. A started child is kept
 * in children_ until pollChildren sees that it has ended. The poller lives only as long as
 * children_ holds something: openUrl adds it with the first child and pollChildren removes it with
 * the last.
 */
#include "engine/services/url/UrlOpener.h"

#include "engine/core/FrameTasks.h"
#include "engine/core/Log.h"
#include "engine/services/system/ChildProcess.h"

namespace engine::services {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string checkWebUrl(std::string_view url) {
    if (url.empty()) return "empty link";
    if (url.front() == '-') return "a link may not start with '-'";
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return "the link holds a control character";
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return "the link has no scheme";
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return "the link has no scheme";
        scheme.push_back(lower(c));
    }
    if (scheme != "http" && scheme != "https") return "only http and https links are opened, not " + scheme + ":";
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return "the link has no host";
    // For "//a.b/c" the search from index 2 finds the slash at 5, giving 5 - 2 = 3 characters,
    // "a.b". With no delimiter the count is npos - 2, which substr cuts to the end of the text.
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // The last '@' ends the user part, so "u@v@host" yields "host". A host that begins with ':' is
    // a port without a name and is refused below.
    std::size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host.front() == ':') return "the link has no host";
    return {};
}

XdgUrlOpener::XdgUrlOpener(FrameTasks& tasks, std::string program) : tasks_(tasks), program_(std::move(program)) {}

XdgUrlOpener::~XdgUrlOpener() {
    // The poller's callback holds this object's pointer, so it must be gone before the object is.
    if (poller_) tasks_.removePoller(poller_);
}

std::size_t XdgUrlOpener::running() const { return children_.size(); }

UrlResult XdgUrlOpener::openUrl(const std::string& url) {
    if (std::string why = checkWebUrl(url); !why.empty()) return {UrlStatus::Refused, why};
    std::string error;
    auto child = ChildProcess::start({program_, url}, false, &error);
    if (!child) {
        log::warning("cannot open link: " + error);
        return {UrlStatus::Error, error};
    }
    children_.push_back(std::move(child));
    if (!poller_) poller_ = tasks_.addPoller([this] { pollChildren(); });
    return {UrlStatus::Started, {}};
}

void XdgUrlOpener::pollChildren() {
    // The index moves on only past a child that is still running; erasing one shifts its successor
    // into the same slot.
    for (std::size_t i = 0; i < children_.size();) {
        ChildProcess& c = *children_[i];
        if (!c.poll()) {
            ++i;
            continue;
        }
        if (c.state() != ChildProcess::State::Exited || c.code() != 0)
            log::warning(program_ + " did not open the link (status " + std::to_string(c.code()) + ")");
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (children_.empty()) {
        // This runs inside the callback of the poller being removed. Setting poller_ back to 0
        // lets the next openUrl register a new one.
        tasks_.removePoller(poller_);
        poller_ = 0;
    }
}

UrlResult FakeUrlOpener::openUrl(const std::string& url) {
    UrlResult result{UrlStatus::Started, {}};
    if (std::string why = checkWebUrl(url); !why.empty()) result = {UrlStatus::Refused, why};
    // Refused links are recorded too, with their reason; opened() filters them out by result.
    requests.push_back({url, result});
    return result;
}

std::vector<std::string> FakeUrlOpener::opened() const {
    std::vector<std::string> out;
    for (const auto& r : requests)
        if (r.result.ok()) out.push_back(r.url);
    return out;
}

}  // namespace engine::services
