#pragma once
// The web service for headless tests: requests are recorded, nothing touches the network, and a
// test answers each one by hand. Refusals, owners, dropping and the download file's rename work
// as in the real service, because they are the same code.

#include "engine/services/web/WebCore.h"

#include <vector>

namespace engine::services::web {

class FakeWeb final : public WebCore {
public:
    explicit FakeWeb(FrameTasks& tasks) : WebCore(tasks) {}
    ~FakeWeb() override { shutdown(); }

    struct Sent {
        RequestId id = 0;
        std::string url;
        Headers headers;
        bool download = false;
    };
    // Every request that passed the checks, in the order made.
    const std::vector<Sent>& sent() const { return sent_; }

    // Answers the request as the network would; the callback runs at the next FrameTasks::run().
    // For a download the body is written as its part file first. False when the request is not
    // waiting for an answer (unknown, answered, or dropped with its owner).
    bool respond(RequestId id, Response answer);

private:
    void send(Transfer transfer) override;

    std::vector<Sent> sent_;
    std::vector<Transfer> open_;
};

}  // namespace engine::services::web
