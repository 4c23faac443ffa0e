#pragma once
// What every web service shares: refusing bad requests, the callbacks waiting on the frame loop
// with their owners, dropping them when an owner is cancelled, and turning a finished download's
// part file into the named file. A transport (curl, the fake) carries the transfers and hands
// back outcomes through finish(); callbacks never leave the main thread.

#include "engine/core/FrameTasks.h"
#include "engine/services/web/Web.h"

#include <atomic>
#include <memory>
#include <unordered_map>
#include <variant>

namespace engine::services::web {

class WebCore : public Web {
public:
    explicit WebCore(FrameTasks& tasks);
    ~WebCore() override;
    WebCore(const WebCore&) = delete;
    WebCore& operator=(const WebCore&) = delete;

    RequestId get(GetRequest request, GetCallback done) override;
    RequestId download(DownloadRequest request, DownloadCallback done) override;
    void cancelOwner(OwnerTag owner) override;
    std::size_t pending() const override { return waiting_.size(); }

protected:
    struct Transfer {
        RequestId id = 0;
        std::string url;
        Headers headers;
        std::filesystem::path partFile;  // downloads: where the body goes; empty for a GET
        // Set when the request is dropped; the transport aborts and reports nothing.
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Outcome {
        int status = 0;
        std::string error;
        std::string body;  // a GET's body; a download's is in the part file
        Headers headers;
    };

    // Main thread: carry the transfer, then call finish() once, from any thread, unless it was
    // cancelled (then remove its part file, if any, and call nothing).
    virtual void send(Transfer transfer) = 0;

    // Thread-safe: the transfer's outcome goes to the frame loop. When it arrives after its request
    // was dropped or the service destroyed, its part file is removed and no callback runs.
    void finish(const Transfer& transfer, Outcome outcome);

    // For the transport's destructor: drops every waiting callback, so nothing runs afterwards.
    void shutdown();

private:
    struct Waiting {
        OwnerTag owner = 0;
        std::variant<GetCallback, DownloadCallback> done;
        std::filesystem::path target;  // downloads only
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Token {
        WebCore* core;
    };

    RequestId enqueue(OwnerTag owner, std::variant<GetCallback, DownloadCallback> done, std::string url,
                      Headers headers, std::string refusal, std::filesystem::path target);
    void deliver(RequestId id, const std::filesystem::path& partFile, Outcome outcome);

    FrameTasks& tasks_;
    std::shared_ptr<Token> alive_;
    const std::weak_ptr<Token> weak_;
    std::unordered_map<RequestId, Waiting> waiting_;
    RequestId nextId_ = 1;
};

}  // namespace engine::services::web
