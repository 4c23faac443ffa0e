#pragma once
// Touch, key and wheel input in content units.
//
// Touches: each event is delivered to the object that holds the touch's focus, if any; otherwise
// to the objects under the point that have touch listeners, top-down (invisible and alpha-0
// subtrees are skipped; a transparent picture at alpha 1 is hit by its box), until one returns
// true. A touch no object took goes to the global touch listeners. A scroll view can take a touch
// over from the child that has it: the child hears nothing more of that touch.
//
// Keys and the wheel go to global listeners in registration order until one consumes the event.
// A key interceptor (the text widget that has keyboard focus) sees keys first; typed text goes
// to it alone, and with no such owner nothing takes it.
//
// Everything runs on the frame loop: queue*() only records; dispatch() delivers at the start of
// the next frame. Listeners removed during delivery are marked and swept afterwards; delivery
// checks that its target is still alive after every callback.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class Stage;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* phaseName(TouchPhase p);

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    std::int64_t id = 0;  // the touch: the mouse is 0, fingers their platform id + 1
    double x = 0, y = 0;
    double xStart = 0, yStart = 0;
    Handle target;  // the object receiving this event (null for global listeners)
};

struct KeyEvent {
    std::string name;   // "a", "enter", "back", "deleteBack", "escape", "up", ...
    std::string phase;  // "down" or "up"
    bool repeat = false;
    bool shift = false, ctrl = false, alt = false;
};

struct WheelEvent {
    double dy = 0;  // content units; positive = towards the top of the content
    double x = 0, y = 0;
};

struct TextEvent {
    enum class Kind { Input, Editing } kind = Kind::Input;
    std::string text;
    int start = 0, length = 0;  // composition cursor (Editing)
};

class Input {
public:
    explicit Input(Stage& stage);

    // Queueing (any time on the main thread).
    void queueTouch(TouchPhase phase, std::int64_t id, double x, double y);
    void queueKey(KeyEvent e);
    void queueWheel(WheelEvent e);
    void queueText(TextEvent e);

    // Delivers everything queued, in order. Called by the engine at the start of a frame.
    void dispatch();

    // Focus pins a touch to an object until the touch ends (or focus is released with a null
    // object). Without an id, applies to every touch in progress on the object... here: the mouse.
    void setFocus(Handle object, std::int64_t touchId);
    Handle focus(std::int64_t touchId) const;
    // Hands a touch in progress to `owner`: the previous holder hears nothing more of it.
    void takeOver(std::int64_t touchId, Handle owner);

    using Id = std::uint64_t;
    Id addTouchListener(std::function<bool(const TouchEvent&)> fn);  // touches no object took
    Id addKeyListener(std::function<bool(const KeyEvent&)> fn);
    // As addKeyListener, but ahead of every key listener registered so far (a running game's back
    // key goes to the game before the app's own routing sees it).
    Id addKeyListenerFirst(std::function<bool(const KeyEvent&)> fn);
    Id addWheelListener(std::function<bool(const WheelEvent&)> fn);
    // Sees every touch event that is delivered, before any object or listener does; it cannot
    // consume it. A focused text widget uses it to let go of the keyboard when a touch begins
    // elsewhere. Removed with removeListener.
    Id addTouchObserver(std::function<void(const TouchEvent&)> fn);
    void removeListener(Id id);
    // Removes every listener whose id `gone` holds, in one pass over each list (removeListener
    // walks every list once per id).
    void removeListeners(const std::unordered_set<Id>& gone);

    // The keyboard owner sees keys before the global listeners (return true to consume) and is the
    // only receiver of typed text.
    // `released` runs once when the owner is replaced by another or cleared (after the new owner
    // is in place), so a text widget learns that it lost the keyboard. Returns the owner's id.
    Id setKeyboardOwner(std::function<bool(const KeyEvent&)> keys, std::function<bool(const TextEvent&)> text,
                        std::function<void()> released = nullptr);
    void clearKeyboardOwner();
    bool hasKeyboardOwner() const { return keyOwnerId_ != 0; }
    Id keyboardOwner() const { return keyOwnerId_; }  // 0 when none

    // Multitouch off: only the first finger down is followed; the others are ignored.
    void setMultitouch(bool on) { multitouch_ = on; }
    bool multitouch() const { return multitouch_; }

    // Objects under a point with touch listeners, top-down (what a touch there would reach).
    std::vector<Handle> hitTest(double x, double y) const;
    // The topmost visible object of any kind under the point (listeners or not).
    Handle topmostAt(double x, double y) const;

    bool touchDown(std::int64_t id) const { return active_.count(id) != 0; }

private:
    void deliverTouch(TouchPhase phase, std::int64_t id, double x, double y);
    bool callObject(Handle h, TouchEvent e);
    template <class E>
    struct Listener {
        Id id;
        std::function<bool(const E&)> fn;
        bool removed = false;
    };
    template <class E>
    bool callGlobal(std::vector<Listener<E>>& list, const E& e);
    template <class E>
    void sweep(std::vector<Listener<E>>& list);

    struct Queued {
        enum class Type { Touch, Key, Wheel, Text } type;
        TouchPhase phase;
        std::int64_t id;
        double x, y;
        KeyEvent key;
        WheelEvent wheel;
        TextEvent text;
    };
    struct ActiveTouch {
        double xStart, yStart;
        Handle focus;
        bool takenOver = false;
    };

    Stage& stage_;
    std::vector<Queued> queue_;
    std::map<std::int64_t, ActiveTouch> active_;
    std::vector<Listener<TouchEvent>> touchListeners_;
    std::vector<Listener<KeyEvent>> keyListeners_;
    std::vector<Listener<KeyEvent>> pendingFirstKeys_;  // addKeyListenerFirst during a delivery
    void mergePendingFirstKeys();
    std::vector<Listener<WheelEvent>> wheelListeners_;
    std::vector<Listener<TouchEvent>> touchObservers_;
    std::function<bool(const KeyEvent&)> keyOwner_;
    std::function<bool(const TextEvent&)> textOwner_;
    std::function<void()> ownerReleased_;
    Id keyOwnerId_ = 0;
    Id nextId_ = 1;
    bool multitouch_ = false;
    int delivering_ = 0;
};

}  // namespace engine
