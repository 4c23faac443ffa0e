/*
 * Carries a request from the main thread to a transport and its outcome back. get() and download()
 * check the request and pass it to enqueue(), which records the callback in waiting_ and calls
 * send(), or finish() at once when there is a refusal. finish() posts the outcome to the frame
 * loop, where deliver() takes the record out and runs the callback. waiting_ has no lock, so the
 * methods that touch it must stay on the main thread.
 */
#include "engine/services/web/WebCore.h"

#include "engine/core/Paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace engine::services::web {

namespace {

void removeQuietly(const fs::path& p) {
    if (p.empty()) return;
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

WebCore::WebCore(FrameTasks& tasks) : tasks_(tasks), alive_(std::make_shared<Token>(Token{this})), weak_(alive_) {}

WebCore::~WebCore() = default;

void WebCore::shutdown() {
    // Once this is released, outcomes posted earlier can no longer lock the token, so their tasks
    // discard the part file instead of touching this object.
    alive_.reset();
    for (auto& [id, w] : waiting_) w.cancelled->store(true);
    waiting_.clear();
}

RequestId WebCore::get(GetRequest request, GetCallback done) {
    std::string refusal = checkUrl(request.url);
    if (refusal.empty()) refusal = checkHeaders(request.headers);
    return enqueue(request.owner, std::move(done), std::move(request.url), std::move(request.headers),
                   std::move(refusal), {}, nullptr);
}

RequestId WebCore::download(DownloadRequest request, DownloadCallback done, DownloadPlace place) {
    std::string refusal;
    fs::path target;
    if (!isPlainFileName(request.fileName))
        refusal = "the download file name must be a plain name (no \"/\", \"\\\" or \"..\")";
    else
        target = (place.folder.empty() ? Paths::temporaryDir() : place.folder) / request.fileName;
    if (refusal.empty()) refusal = checkUrl(request.url);
    if (refusal.empty()) refusal = checkHeaders(request.headers);
    // Comes after the other checks, so a request they refuse creates no folder.
    if (refusal.empty() && !place.folder.empty()) {
        std::error_code ec;
        fs::create_directories(place.folder, ec);
        if (ec) refusal = "cannot make the download folder " + place.folder.string() + ": " + ec.message();
    }
    return enqueue(request.owner, std::move(done), std::move(request.url), std::move(request.headers),
                   std::move(refusal), std::move(target), std::move(place.quota));
}

std::string WebCore::quotaError(const Transfer& transfer) {
    std::size_t limit = transfer.quota ? transfer.quota->limit() : 0;
    return "the download folder is full (its downloads may hold " + std::to_string(limit) + " bytes at once)";
}

void WebCore::discardPart(const fs::path& partFile, const std::shared_ptr<DownloadQuota>& quota, std::size_t bytes) {
    removeQuietly(partFile);
    if (quota) quota->giveBack(bytes);
}

RequestId WebCore::enqueue(OwnerTag owner, std::variant<GetCallback, DownloadCallback> done, std::string url,
                           Headers headers, std::string refusal, fs::path target, std::shared_ptr<DownloadQuota> quota) {
    RequestId id = nextId_++;
    Transfer t;
    t.id = id;
    t.url = std::move(url);
    t.headers = std::move(headers);
    t.cancelled = std::make_shared<std::atomic<bool>>(false);
    // Must come before target is moved into the record below. For id 7 and "a.png" the part file
    // is ".part-7-a.png".
    if (!target.empty()) {
        // Beside the target, so the final rename stays inside one folder; the id keeps two
        // downloads of the same name apart.
        t.partFile = target.parent_path() / (".part-" + std::to_string(id) + "-" + target.filename().string());
        t.quota = quota;
    }
    // The record shares the cancelled flag with the transfer; setting it through the record is how
    // a transport on another thread learns of the drop.
    waiting_.emplace(id, Waiting{owner, std::move(done), std::move(target), t.cancelled, std::move(quota)});
    if (!refusal.empty()) {
        Outcome o;
        o.error = std::move(refusal);
        t.partFile.clear();
        finish(t, std::move(o));
    } else {
        send(std::move(t));
    }
    return id;
}

void WebCore::cancelOwner(OwnerTag owner) {
    // The flag does not stop an outcome that is already posted; deliver() finds no record for it
    // and runs no callback.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second.owner == owner) {
            it->second.cancelled->store(true);
            it = waiting_.erase(it);  // the callback goes here, on the main thread
        } else {
            ++it;
        }
    }
}

void WebCore::finish(const Transfer& transfer, Outcome outcome) {
    // Captures copies, since the transfer may be gone when the task runs, and weak_ in place of
    // this, since the service may be gone too. weak_ is const, so other threads can copy it while
    // shutdown() resets alive_.
    tasks_.post([w = weak_, id = transfer.id, part = transfer.partFile, quota = transfer.quota,
                 o = std::move(outcome)]() mutable {
        if (auto t = w.lock())
            t->core->deliver(id, part, std::move(o));
        else
            discardPart(part, quota, o.partBytes);
    });
}

void WebCore::deliver(RequestId id, const fs::path& partFile, Outcome outcome) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) {
        // Its owner ended while the answer was on its way. The quota went with the request's record
        // (an owner's requests are dropped together), so nothing is given back.
        removeQuietly(partFile);
        return;
    }
    // Taken out before the callback runs, so the callback can start or cancel requests without
    // disturbing this record, and pending() no longer counts it.
    Waiting w = std::move(it->second);
    waiting_.erase(it);
    if (!outcome.error.empty()) outcome.status = 0;

    if (auto* get = std::get_if<GetCallback>(&w.done)) {
        Response r{outcome.status, std::move(outcome.error), std::move(outcome.body), std::move(outcome.headers)};
        if (*get) (*get)(r);
        return;
    }
    DownloadResult r;
    r.status = outcome.status;
    r.error = std::move(outcome.error);
    r.headers = std::move(outcome.headers);
    if (r.error.empty() && (r.status < 200 || r.status > 299))
        r.error = "the server answered " + std::to_string(r.status) + "; nothing was saved";
    if (r.error.empty()) {
        std::error_code ec;
        // The file it replaces gives its bytes back.
        std::uintmax_t replaced = fs::is_regular_file(w.target, ec) ? fs::file_size(w.target, ec) : 0;
        if (ec) replaced = 0;
        fs::rename(partFile, w.target, ec);
        if (ec) {
            r.error = "cannot save " + w.target.string() + ": " + ec.message();
        } else {
            r.file = w.target;
            // Only after the rename, since a failed one leaves the old file in place. Replacing
            // 300 bytes with 500 holds 800 of the quota until here, then 500.
            if (w.quota) w.quota->giveBack(std::size_t(replaced));
        }
    }
    // Covers a failed transfer, a status outside 2xx and a failed rename alike; with partBytes at
    // 0 the quota stays as it was.
    if (!r.ok()) discardPart(partFile, w.quota, outcome.partBytes);
    auto& done = std::get<DownloadCallback>(w.done);
    if (done) done(r);
}

}  // namespace engine::services::web
