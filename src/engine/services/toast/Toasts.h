#pragma once
// Short notices that show for a while over everything and fade out by themselves: a long toast
// (3.5 s) for the system's notices, a short one (2 s) for games.
//
// InAppToasts draws them in the stage's overlay layer, above every screen and dialog, near the
// bottom of the content area; they take no touches. One shows at a time; a toast asked for while
// another shows waits for it (first come, first shown). The clock is the engine's frame clock, read
// by a frame poller, so neither a game's cancel-all of timers or transitions nor a removal of its
// display objects can leave a notice stuck on the screen. FakeToasts records what was asked.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {
class Engine;
}

namespace engine::services {

enum class ToastLength { Short, Long };

// How long a toast of that length stays on the screen in all, fades included: 2000 or 3500 ms.
double toastDurationMs(ToastLength length);

class Toasts {
public:
    virtual ~Toasts() = default;
    // Shows a text (UTF-8; line breaks start new lines). Returns at once.
    virtual void show(const std::string& text, ToastLength length) = 0;
};

class InAppToasts : public Toasts {
public:
    // Toasts waiting beyond this number are dropped (with a warning), so a game that asks for one
    // every frame cannot queue hours of notices.
    static constexpr std::size_t kMaxWaiting = 50;
    static constexpr double kFadeInMs = 150, kFadeOutMs = 400;

    // Uses the engine's stage overlay and frame tasks; destroy it before the engine shuts down.
    explicit InAppToasts(Engine& engine);
    ~InAppToasts() override;
    InAppToasts(const InAppToasts&) = delete;
    InAppToasts& operator=(const InAppToasts&) = delete;

    // An empty text shows nothing.
    void show(const std::string& text, ToastLength length) override;

    // The group of the toast on the screen (null when none) and the number still waiting.
    Handle current() const { return current_; }
    std::size_t waiting() const { return queue_.size(); }

private:
    struct Pending {
        std::string text;
        ToastLength length;
    };
    void poll();
    void start(const Pending& p);

    Engine& engine_;
    std::uint64_t poller_ = 0;
    std::deque<Pending> queue_;
    Handle current_;
    double startMs_ = 0, durationMs_ = 0;
};

class FakeToasts : public Toasts {
public:
    struct Shown {
        std::string text;
        ToastLength length;
    };
    void show(const std::string& text, ToastLength length) override { shown.push_back({text, length}); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& s : shown) out.push_back(s.text);
        return out;
    }

    std::vector<Shown> shown;
};

}  // namespace engine::services
