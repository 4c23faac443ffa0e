#pragma once
// The system clipboard, for the text widgets' copy, cut and paste. Text only, UTF-8.
//
// SdlClipboard is the desktop form (the window system's clipboard through SDL; it needs the
// engine's video subsystem, so make it after Engine::init). FakeClipboard keeps the text in memory
// and counts the writes, for tests.

#include <string>

namespace engine::services {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; empty when it holds none or cannot be read. The text is passed on as
    // it was stored: callers that show it must check its encoding.
    virtual std::string text() = 0;
    // Replaces the clipboard's content with a text; false when the clipboard refused it.
    virtual bool setText(const std::string& utf8) = 0;
};

class SdlClipboard : public Clipboard {
public:
    std::string text() override;
    bool setText(const std::string& utf8) override;
};

class FakeClipboard : public Clipboard {
public:
    std::string text() override { return content; }
    bool setText(const std::string& utf8) override {
        content = utf8;
        ++writes;
        return true;
    }

    std::string content;
    int writes = 0;
};

}  // namespace engine::services
