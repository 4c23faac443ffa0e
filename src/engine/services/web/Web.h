#pragma once
// HTTP GET and downloads into the temporary folder (or a folder the caller names), answered on
// the frame loop.
//
// Every request carries an owner tag (a running game's, say). Its callback runs exactly once,
// inside FrameTasks::run() on the main thread, unless the owner is cancelled first or the service
// is destroyed first: then it never runs, and a download leaves no file behind.
//
// Refused up front, answered through the callback like any failure: an address that is not
// http:// or https:// (also when a redirect points elsewhere), an address holding spaces or
// control characters, an address on this machine or the local network (CurlWeb, checked on the
// address connected to, also after a redirect), a header name that is not an HTTP token, a header value holding CR, LF or
// NUL, and a download file name that is not plain (see isPlainFileName).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::services::web {

using OwnerTag = std::uint64_t;
using RequestId = std::uint64_t;  // never 0

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

struct Response {
    int status = 0;     // of the final answer after redirects; 0 when error is set
    std::string error;  // empty when an answer came
    std::string body;   // bytes as received
    Headers headers;    // of the final answer, in the order received

    bool ok() const { return error.empty(); }
};

struct DownloadResult {
    int status = 0;              // 0 when no answer came
    std::string error;           // empty exactly when the whole body landed in file
    std::filesystem::path file;  // the saved file in the temporary folder
    Headers headers;

    bool ok() const { return error.empty(); }
};

struct GetRequest {
    std::string url;
    Headers headers;
    OwnerTag owner = 0;
};

// The bytes the downloads of one owner may hold on disk at once, shared by its requests and safe
// to use from any thread. A transfer takes each piece of a body before it writes it and fails once
// the quota is full ("the download folder is full"); a file that goes (a failed or dropped
// download, a file replaced by a newer one of the same name) gives its bytes back.
class DownloadQuota {
public:
    explicit DownloadQuota(std::size_t limit) : limit_(limit) {}
    // False, taking nothing, when the bytes do not fit.
    bool take(std::size_t bytes);
    // Never below nothing.
    void giveBack(std::size_t bytes);
    std::size_t used() const { return used_.load(); }
    std::size_t limit() const { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

struct DownloadRequest {
    std::string url;
    Headers headers;
    std::string fileName;  // a plain name in the place's folder; an earlier file of that name is replaced
    OwnerTag owner = 0;
};

// Where a download lands and what bounds it.
struct DownloadPlace {
    std::filesystem::path folder;          // made when missing; empty: the temporary folder
    std::shared_ptr<DownloadQuota> quota;  // null: none
};

using GetCallback = std::function<void(const Response&)>;
using DownloadCallback = std::function<void(const DownloadResult&)>;

class Web {
public:
    virtual ~Web() = default;

    // Starts the request and returns at once.
    virtual RequestId get(GetRequest request, GetCallback done) = 0;
    // The body lands under a temporary name and is renamed to fileName on the frame loop just
    // before done runs, so the file is whole whenever it exists. Only a 2xx answer is saved; any
    // other status is an error and leaves no file.
    virtual RequestId download(DownloadRequest request, DownloadCallback done, DownloadPlace place) = 0;
    RequestId download(DownloadRequest request, DownloadCallback done) {
        return download(std::move(request), std::move(done), {});
    }

    // Drops every request made so far under the owner: their callbacks never run, their transfers
    // are aborted, their download files are removed. Requests made later under the same tag are
    // not affected, so a tag can be reused by the next game.
    virtual void cancelOwner(OwnerTag owner) = 0;

    // Requests whose callback has neither run nor been dropped.
    virtual std::size_t pending() const = 0;
};

// Not empty, no "/" or "\" or NUL, no "..", not ".".
bool isPlainFileName(const std::string& name);

// True for an address on the public internet; false for one on this machine or the local network:
// IPv4 0/8, 10/8, 100.64/10, 127/8, 169.254/16, 172.16/12, 192.0.0/24, 192.168/16, 198.18/15,
// 224/4 and up (multicast, reserved, broadcast); IPv6 ::, ::1, fc00::/7, fe80::/10, fec0::/10,
// ff00::/8, and the IPv4 forms inside IPv6 (::ffff:a.b.c.d, ::a.b.c.d, 64:ff9b::a.b.c.d) by their
// IPv4 address. `bytes` is the address in network order, 4 or 16 bytes; any other length is false.
bool isPublicAddress(const unsigned char* bytes, std::size_t length);

// The reason an address or header set is refused, or empty when acceptable.
std::string checkUrl(const std::string& url);
std::string checkHeaders(const Headers& headers);

}  // namespace engine::services::web
