/*
 * Keeps each transfer that passed the checks open until a test answers it, then builds the outcome
 * a network transport would and hands it to finish(), so the callback still waits for the frame
 * loop.
 */
#include "engine/services/web/FakeWeb.h"

#include <algorithm>
#include <fstream>

namespace engine::services::web {

void FakeWeb::send(Transfer transfer) {
    sent_.push_back({transfer.id, transfer.url, transfer.headers, !transfer.partFile.empty()});
    open_.push_back(std::move(transfer));
}

bool FakeWeb::respond(RequestId id, Response answer) {
    auto it = std::find_if(open_.begin(), open_.end(), [id](const Transfer& t) { return t.id == id; });
    if (it == open_.end()) return false;
    // Taken out before the cancelled check, so a dropped transfer is cleared away too and a second
    // answer to the same id finds nothing.
    Transfer t = std::move(*it);
    open_.erase(it);
    if (t.cancelled->load()) return false;
    Outcome o;
    o.status = answer.status;
    o.error = std::move(answer.error);
    o.headers = std::move(answer.headers);
    if (t.partFile.empty()) {
        o.body = std::move(answer.body);
    } else if (o.error.empty() && t.quota && !t.quota->take(answer.body.size())) {
        o.error = quotaError(t);
    } else if (o.error.empty()) {
        std::ofstream out(t.partFile, std::ios::binary);
        out.write(answer.body.data(), static_cast<std::streamsize>(answer.body.size()));
        o.partBytes = answer.body.size();
        if (!out) o.error = "cannot write " + t.partFile.string();
    }
    finish(t, std::move(o));
    return true;
}

}  // namespace engine::services::web
