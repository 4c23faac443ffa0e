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
    using Web::download;
    RequestId download(DownloadRequest request, DownloadCallback done, DownloadPlace place) override;
    void cancelOwner(OwnerTag owner) override;
    std::size_t pending() const override { return waiting_.size(); }

protected:
    struct Transfer {
        RequestId id = 0;
        std::string url;
        Headers headers;
        std::filesystem::path partFile;  // downloads: where the body goes; empty for a GET
        std::shared_ptr<DownloadQuota> quota;  // downloads: what the body's bytes are taken from, or null
        // Set when the request is dropped; the transport aborts and reports nothing.
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Outcome {
        int status = 0;
        std::string error;
        std::string body;  // a GET's body; a download's is in the part file
        Headers headers;
        std::size_t partBytes = 0;  // a download's bytes in its part file, taken from its quota
    };

    // What a download reports when its quota refused a piece of its body.
    static std::string quotaError(const Transfer& transfer);
    // Removes a part file holding `bytes` taken from the transfer's quota, and gives them back.
    static void discardPart(const std::filesystem::path& partFile, const std::shared_ptr<DownloadQuota>& quota,
                            std::size_t bytes);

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
        std::shared_ptr<DownloadQuota> quota;
    };
    struct Token {
        WebCore* core;
    };

    RequestId enqueue(OwnerTag owner, std::variant<GetCallback, DownloadCallback> done, std::string url,
                      Headers headers, std::string refusal, std::filesystem::path target,
                      std::shared_ptr<DownloadQuota> quota);
    void deliver(RequestId id, const std::filesystem::path& partFile, Outcome outcome);

    FrameTasks& tasks_;
    std::shared_ptr<Token> alive_;
    const std::weak_ptr<Token> weak_;
    std::unordered_map<RequestId, Waiting> waiting_;
    RequestId nextId_ = 1;
};

}  // namespace engine::services::web
