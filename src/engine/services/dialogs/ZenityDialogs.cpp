/*
 * Runs each file dialog as a separate process and turns the way it ends into a DialogResult. show
 * builds the arguments, starts the child with its output captured and keeps it in open_ beside its
 * callback; poll, run by FrameTasks, collects the finished children and calls back. A request that
 * fails before a child exists is answered through tasks_.post, so no callback runs inside show. A
 * poller is registered while dialogs are open, and a poller_ of zero means there is none.
 */
#include "engine/services/dialogs/ZenityDialogs.h"

#include <algorithm>

#include "engine/core/FrameTasks.h"
#include "engine/services/system/ChildProcess.h"

namespace engine::services {

namespace {

// Changes ASCII letters only and ignores the locale. The bytes of a multi-byte UTF-8 character lie
// outside both ranges, so they pass through unchanged.
std::string withCase(const std::string& s, bool upper) {
    std::string out = s;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// One non-empty variable is enough; a variable set to an empty string counts as unset.
bool hasDisplay(const EnvLookup& env) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (auto v = env(name); v && !v->empty()) return true;
    return false;
}

DialogResult resultOf(const ChildProcess& child) {
    switch (child.state()) {
    case ChildProcess::State::Exited:
        if (child.code() == 0) {
            std::string path = child.output();
            // Takes off one newline and no more, because a file name may itself end in a newline.
            if (!path.empty() && path.back() == '\n') path.pop_back();
            if (path.empty()) return {DialogStatus::Error, {}, "the dialog returned no file"};
            return {DialogStatus::Ok, path, {}};
        }
        if (child.code() == 1) return {DialogStatus::Cancelled, {}, {}};
        return {DialogStatus::Error, {}, "the dialog failed with exit status " + std::to_string(child.code())};
    case ChildProcess::State::Signalled:
        return {DialogStatus::Error, {}, "the dialog was ended by signal " + std::to_string(child.code())};
    // Without an exit status the output cannot be trusted to be a choice, so it is not used.
    // Running does not occur here as poll calls this function: it asks for a result after the
    // child's own poll has returned true.
    case ChildProcess::State::Lost:
    case ChildProcess::State::Running:
        break;
    }
    return {DialogStatus::Error, {}, "the dialog's outcome was lost"};
}

}  // namespace

std::vector<std::string> zenityArguments(const FileDialogRequest& request, const std::string& program,
                                         std::string* error) {
    std::vector<std::string> patterns;
    // Empty stands for refusal. A successful result holds at least the program and
    // --file-selection, which is why show can test args.empty().
    if (!splitFilterPatterns(request.filters, &patterns, error)) return {};
    std::vector<std::string> args{program, "--file-selection"};
    if (request.kind == DialogKind::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        if (!request.suggestedName.empty()) args.push_back("--filename=" + request.suggestedName);
    }
    // "--name=value" in one element: a value starting with "-" can never be read as an option.
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (!patterns.empty()) {
        std::string label, offered;
        std::vector<std::string> seen;
        for (const auto& p : patterns) {
            label += (label.empty() ? "" : " ") + p;
            // The filters "*.png" and "*.jpg" give the label "*.png *.jpg" and the offered list
            // "*.png *.PNG *.jpg *.JPG". The lower-case variant equals the pattern there and is
            // skipped; seen spans all patterns, so overlapping filters add no duplicates either.
            for (const auto& variant : {p, withCase(p, false), withCase(p, true)}) {
                if (std::find(seen.begin(), seen.end(), variant) != seen.end()) continue;
                seen.push_back(variant);
                offered += (offered.empty() ? "" : " ") + variant;
            }
        }
        args.push_back("--file-filter=" + label + " | " + offered);
    }
    return args;
}

ZenityDialogs::ZenityDialogs(FrameTasks& tasks, ZenityOptions options) : tasks_(tasks), options_(std::move(options)) {
    // Calling an empty std::function throws, so an empty lookup is replaced before show can use
    // it.
    if (!options_.env) options_.env = processEnv;
}

ZenityDialogs::~ZenityDialogs() {
    // The poller's lambda holds this, so it must be removed before the object goes.
    if (poller_) tasks_.removePoller(poller_);
    // open_ goes with its children: each is killed and reaped by its destructor.
}

std::vector<int> ZenityDialogs::openProcessIds() const {
    std::vector<int> ids;
    for (const auto& o : open_) ids.push_back(static_cast<int>(o.child->pid()));
    return ids;
}

void ZenityDialogs::answerLater(DialogCallback callback, DialogResult result) {
    tasks_.post([callback = std::move(callback), result = std::move(result)] {
        if (callback) callback(result);
    });
}

void ZenityDialogs::show(const FileDialogRequest& request, DialogCallback callback) {
    if (!hasDisplay(options_.env)) {
        answerLater(std::move(callback), {DialogStatus::Error, {}, "no display for a file dialog"});
        return;
    }
    std::string error;
    std::vector<std::string> args = zenityArguments(request, options_.program, &error);
    if (args.empty()) {
        answerLater(std::move(callback), {DialogStatus::Error, {}, error});
        return;
    }
    auto child = ChildProcess::start(args, true, &error);
    if (!child) {
        answerLater(std::move(callback), {DialogStatus::Error, {}, error});
        return;
    }
    open_.push_back({std::move(child), std::move(callback)});
    // One poller serves all open dialogs, so a second show adds none.
    if (!poller_) poller_ = tasks_.addPoller([this] { poll(); });
}

void ZenityDialogs::poll() {
    // Take the finished ones out first: a callback may open the next dialog.
    std::vector<std::pair<DialogCallback, DialogResult>> done;
    for (std::size_t i = 0; i < open_.size();) {
        // The index moves on only when nothing is erased, since erasing brings the next dialog to
        // position i. The result has to be read before the erase, which destroys the child.
        if (!open_[i].child->poll()) {
            ++i;
            continue;
        }
        done.emplace_back(std::move(open_[i].callback), resultOf(*open_[i].child));
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Back at zero, poller_ lets the next show, perhaps made by a callback below, register a
    // poller again.
    if (open_.empty() && poller_) {
        tasks_.removePoller(poller_);
        poller_ = 0;
    }
    for (auto& [callback, result] : done)
        if (callback) callback(result);
}

}  // namespace engine::services
