#include "engine/services/web/CurlWeb.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace engine::services::web {

namespace {

// Global to the process, because curl_global_init sets up state that every CurlWeb shares. The
// constructor runs it before any worker exists.
std::once_flag gCurlInit;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// What the curl callbacks of one transfer share.
struct Exchange {
    std::size_t cap = 0;
    std::size_t received = 0;
    bool overCap = false;
    DownloadQuota* quota = nullptr;  // a download's: each piece is taken from it before it is written
    bool overQuota = false;
    bool writeFailed = false;
    std::string body;
    // Null for a plain get, whose bytes collect in body; set for a download, whose bytes go
    // straight to the part file.
    std::FILE* file = nullptr;
    Headers headers;
    // Both flags are borrowed, from the Transfer and from CurlWeb, and must outlive the curl call.
    const std::atomic<bool>* cancelled = nullptr;
    const std::atomic<bool>* abortAll = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    size_t n = size * count;
    if (x->received + n > x->cap) {
        x->overCap = true;
        return 0;  // anything but n aborts the transfer
    }
    if (x->quota && !x->quota->take(n)) {
        x->overQuota = true;
        return 0;
    }
    x->received += n;
    if (x->file) {
        if (std::fwrite(data, 1, n, x->file) != n) {
            x->writeFailed = true;
            return 0;
        }
    } else {
        x->body.append(data, n);
    }
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    size_t n = size * count;
    // Trimming takes off the line's CR LF, which leaves the blank line that ends the headers
    // empty; having no colon, it is skipped below.
    std::string_view line = trim(std::string_view(data, n));
    if (line.substr(0, 5) == "HTTP/") {
        x->headers.clear();  // a new answer (after a redirect, or past a 100): keep the last one's
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        x->headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return n;
}

struct SocketGate {
    // Called on worker threads, possibly on several at once.
    const std::function<bool(const std::string&, unsigned)>* allowLocal = nullptr;
    bool refused = false;   // a connection to a local address was refused
    std::string refusedAddress;
};

// Every connection curl opens passes here with the address it is about to connect to.
curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* gate = static_cast<SocketGate*>(user);
    // Starts as refused, so another address family, a too short address or another purpose gets no
    // socket unless allowLocal lets it through.
    bool allowed = false;
    char text[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (purpose == CURLSOCKTYPE_IPCXN) {
        if (address->family == AF_INET && address->addrlen >= sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
            allowed = isPublicAddress(reinterpret_cast<const unsigned char*>(&in->sin_addr), 4);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (address->family == AF_INET6 && address->addrlen >= sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
            allowed = isPublicAddress(reinterpret_cast<const unsigned char*>(&in6->sin6_addr), 16);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        if (!allowed && gate->allowLocal && *gate->allowLocal) allowed = (*gate->allowLocal)(text, port);
    }
    if (!allowed) {
        gate->refused = true;
        // A name can resolve to several addresses that curl tries in turn; the first one refused
        // is kept for the message.
        if (gate->refusedAddress.empty()) gate->refusedAddress = text;
        return CURL_SOCKET_BAD;
    }
    // Close-on-exec keeps the socket from being inherited by programs this process starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A non-zero return makes curl abort. Curl also calls this while no data flows, so a stalled
// transfer notices a cancel too.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* x = static_cast<Exchange*>(user);
    return (x->cancelled->load() || x->abortAll->load()) ? 1 : 0;
}

}  // namespace

CurlWeb::CurlWeb(FrameTasks& tasks, WebOptions options) : WebCore(tasks), options_(options) {
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlWeb::~CurlWeb() {
    {
        // Set under the mutex, so a worker that has just tested the wait condition cannot fall
        // asleep and miss the notify below.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    abortAll_.store(true);
    wake_.notify_all();
    // abortAll_ makes running transfers end early, so the join does not wait for their full
    // time-out. After it no other thread touches the members.
    for (auto& t : workers_) t.join();
    // Never carried: their part files were never created.
    queue_.clear();
    // Comes after the join: outcomes the workers have already posted then find the service gone
    // and delete their part files instead of calling back.
    shutdown();
}

void CurlWeb::send(Transfer transfer) {
    ++running_;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(transfer));
    // A thread is added when none is waiting and the pool is below its limit. The max keeps one
    // worker even when workers is 0 or negative, since otherwise nothing would empty the queue.
    if (idle_ == 0 && workers_.size() < static_cast<std::size_t>(std::max(1, options_.workers)))
        workers_.emplace_back([this] { workerLoop(); });
    wake_.notify_one();
}

void CurlWeb::workerLoop() {
    for (;;) {
        Transfer t;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_) return;
            t = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!t.cancelled->load()) {
            Outcome o = perform(t);
            if (t.cancelled->load() || abortAll_.load()) {
                if (!t.partFile.empty()) discardPart(t.partFile, t.quota, o.partBytes);
            } else {
                finish(t, std::move(o));
            }
        }
        --running_;
    }
}

WebCore::Outcome CurlWeb::perform(const Transfer& t) {
    Outcome out;
    Exchange x;
    x.cap = options_.maxBodyBytes;
    x.cancelled = t.cancelled.get();
    x.abortAll = &abortAll_;
    if (!t.partFile.empty()) x.quota = t.quota.get();

    if (!t.partFile.empty()) {
        x.file = std::fopen(t.partFile.c_str(), "wb");
        if (!x.file) {
            out.error = "cannot write " + t.partFile.string() + ": " + std::generic_category().message(errno);
            return out;
        }
    }

    CURL* h = curl_easy_init();
    if (!h) {
        if (x.file) std::fclose(x.file);
        out.error = "cannot start a transfer";
        return out;
    }
    curl_slist* headerList = nullptr;
    for (const Header& hd : t.headers) {
        // "Name:" alone would remove a header curl adds itself; "Name;" sends it empty.
        std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no alarm signals for time-outs
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    SocketGate gate;
    gate.allowLocal = &options_.allowLocal;
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    // No proxy, not even one named in the environment: through a proxy the address reached could
    // not be checked.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &gate);

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(headerList);
    if (x.file && std::fclose(x.file) != 0 && rc == CURLE_OK) x.writeFailed = true;

    std::string detail = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
    if (x.overQuota) {
        out.error = quotaError(t);
    } else if (x.overCap || rc == CURLE_FILESIZE_EXCEEDED) {
        out.error = "the answer is larger than " + std::to_string(options_.maxBodyBytes) + " bytes";
    } else if (x.writeFailed) {
        out.error = "cannot write " + t.partFile.string();
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        out.error = "timed out: " + detail;
    } else if (gate.refused && rc != CURLE_OK) {
        out.error = "refused: " + gate.refusedAddress + " is on this machine or the local network";
    } else if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
        out.error = "refused: only http and https are allowed (" + detail + ")";
    } else if (rc != CURLE_OK) {
        out.error = detail;
    } else {
        out.status = static_cast<int>(status);
        out.body = std::move(x.body);
        out.headers = std::move(x.headers);
        out.partBytes = x.received;
        return out;
    }
    if (!t.partFile.empty()) discardPart(t.partFile, t.quota, x.received);
    return out;
}

}  // namespace engine::services::web
