#pragma once
// Opens a web link in the system browser. Only http and https links are taken: the scheme is read
// case-insensitively and must be followed by "//" and a host; anything else ("file:",
// "javascript:", "mailto:", a bare word), a link holding a control character (a byte below 0x20
// or 0x7F) and a link starting with "-" (which a helper program could read as an option) are
// refused before anything is started.
//
// XdgUrlOpener is the desktop form: it starts xdg-open with the link as its one argument (an
// argument vector, never a shell) and reaps it from a FrameTasks poller. FakeUrlOpener applies
// the same check and records what it was asked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class FrameTasks;
}

namespace engine::services {

class ChildProcess;

enum class UrlStatus { Started, Refused, Error };

struct UrlResult {
    UrlStatus status = UrlStatus::Error;
    std::string message;  // why it was refused or failed; empty when started
    bool ok() const { return status == UrlStatus::Started; }
};

// Empty when the link may be opened, else why not.
std::string checkWebUrl(std::string_view url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the link to the browser and returns at once; whether a browser then shows it is not
    // reported (the program's outcome is only logged).
    virtual UrlResult openUrl(const std::string& url) = 0;
};

class XdgUrlOpener : public UrlOpener {
public:
    // program: the opener to start, "xdg-open" on PATH by default (tests give a script).
    explicit XdgUrlOpener(FrameTasks& tasks, std::string program = "xdg-open");
    // Stops watching; openers still running are killed and reaped.
    ~XdgUrlOpener() override;

    UrlResult openUrl(const std::string& url) override;

    // Openers started and not yet ended.
    std::size_t running() const;

private:
    void pollChildren();

    FrameTasks& tasks_;
    std::string program_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
    std::uint64_t poller_ = 0;
};

class FakeUrlOpener : public UrlOpener {
public:
    struct Request {
        std::string url;
        UrlResult result;
    };
    UrlResult openUrl(const std::string& url) override;

    std::vector<Request> requests;  // every call, refused ones included
    std::vector<std::string> opened() const;  // the links that passed the check
};

}  // namespace engine::services
