#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/display/Stage.h"

namespace engine {

const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began: return "began";
        case TouchPhase::Moved: return "moved";
        case TouchPhase::Ended: return "ended";
        case TouchPhase::Cancelled: return "cancelled";
    }
    return "?";
}

Input::Input(Stage& stage) : stage_(stage) {
    // A removed object drops every focus it held.
    stage_.addRemoveObserver([this](Handle h) {
        for (auto& [id, t] : active_)
            if (t.focus == h) t.focus = {};
    });
}

void Input::queueTouch(TouchPhase phase, std::int64_t id, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    Queued q{Queued::Type::Touch, phase, id, x, y, {}, {}, {}};
    queue_.push_back(std::move(q));
}
void Input::queueKey(KeyEvent e) {
    Queued q{Queued::Type::Key, TouchPhase::Began, 0, 0, 0, std::move(e), {}, {}};
    queue_.push_back(std::move(q));
}
void Input::queueWheel(WheelEvent e) {
    if (!std::isfinite(e.dy)) return;
    Queued q{Queued::Type::Wheel, TouchPhase::Began, 0, 0, 0, {}, e, {}};
    queue_.push_back(std::move(q));
}
void Input::queueText(TextEvent e) {
    Queued q{Queued::Type::Text, TouchPhase::Began, 0, 0, 0, {}, {}, std::move(e)};
    queue_.push_back(std::move(q));
}

template <class E>
bool Input::callGlobal(std::vector<Listener<E>>& list, const E& e) {
    ++delivering_;
    bool consumed = false;
    std::size_t n = list.size();  // listeners added during delivery wait for the next event
    for (std::size_t i = 0; i < n && !consumed; ++i) {
        if (list[i].removed) continue;
        auto fn = list[i].fn;
        consumed = fn(e);
    }
    --delivering_;
    if (!delivering_) {
        sweep(list);
        mergePendingFirstKeys();
    }
    return consumed;
}

void Input::mergePendingFirstKeys() {
    if (pendingFirstKeys_.empty()) return;
    // The latest one goes first, as if each had been added on its own.
    for (auto& l : pendingFirstKeys_) keyListeners_.insert(keyListeners_.begin(), std::move(l));
    pendingFirstKeys_.clear();
}

template <class E>
void Input::sweep(std::vector<Listener<E>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Listener<E>& l) { return l.removed; }), list.end());
}

void Input::dispatch() {
    std::vector<Queued> batch;
    batch.swap(queue_);
    for (auto& q : batch) {
        switch (q.type) {
            case Queued::Type::Touch: deliverTouch(q.phase, q.id, q.x, q.y); break;
            case Queued::Type::Key:
                if (keyOwner_) {
                    auto owner = keyOwner_;
                    if (owner(q.key)) break;
                }
                callGlobal(keyListeners_, q.key);
                break;
            case Queued::Type::Wheel: callGlobal(wheelListeners_, q.wheel); break;
            case Queued::Type::Text:
                if (textOwner_) {
                    auto owner = textOwner_;
                    owner(q.text);
                }
                break;
        }
    }
}

bool Input::callObject(Handle h, TouchEvent e) {
    DisplayObject* o = stage_.get(h);
    if (!o) return false;
    e.target = h;
    bool handled = false;
    // Listeners added during the call wait for the next event; a removed object stops delivery.
    std::size_t n = o->touchListeners.size();
    for (std::size_t i = 0; i < n; ++i) {
        o = stage_.get(h);
        if (!o || i >= o->touchListeners.size()) break;
        auto fn = o->touchListeners[i].fn;
        if (!fn) continue;
        if (fn(e)) handled = true;
    }
    if ((o = stage_.get(h)))
        o->touchListeners.erase(std::remove_if(o->touchListeners.begin(), o->touchListeners.end(),
                                               [](const DisplayObject::ListenerEntry& l) { return !l.fn; }),
                                o->touchListeners.end());
    return handled;
}

void Input::deliverTouch(TouchPhase phase, std::int64_t id, double x, double y) {
    auto it = active_.find(id);
    if (phase == TouchPhase::Began) {
        if (it != active_.end()) {
            // A began for a touch already down (a lost release): end the old one first.
            deliverTouch(TouchPhase::Cancelled, id, it->second.xStart, it->second.yStart);
        }
        if (!multitouch_ && id != 0) {
            for (auto& [other, t] : active_)
                if (other != 0) return;  // one finger at a time
        }
        active_[id] = {x, y, {}};
        it = active_.find(id);
    } else if (it == active_.end()) {
        return;  // moves and releases of a touch we never saw begin (or ignored)
    }

    TouchEvent e;
    e.phase = phase;
    e.id = id;
    e.x = x, e.y = y;
    e.xStart = it->second.xStart, e.yStart = it->second.yStart;
    bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;

    if (!touchObservers_.empty()) {
        callGlobal(touchObservers_, e);
        it = active_.find(id);
        if (it == active_.end()) return;  // an observer cancelled the touch (a nested began)
    }

    Handle focused = it->second.focus;
    if (focused && stage_.alive(focused)) {
        callObject(focused, e);
    } else if (it->second.takenOver) {
        // The owner that took the touch is gone: nobody hears the rest of it.
    } else {
        bool handled = false;
        for (Handle h : hitTest(x, y)) {
            if (callObject(h, e)) {
                handled = true;
                break;
            }
            // A listener may have set focus: the rest of the touch belongs to that object.
            auto cur = active_.find(id);
            if (cur != active_.end() && cur->second.focus) break;
        }
        if (!handled) callGlobal(touchListeners_, e);
    }
    if (ending) active_.erase(id);
}

void Input::setFocus(Handle object, std::int64_t touchId) {
    auto it = active_.find(touchId);
    if (it == active_.end()) return;
    it->second.focus = stage_.alive(object) ? object : Handle{};
}

Handle Input::focus(std::int64_t touchId) const {
    auto it = active_.find(touchId);
    return it == active_.end() ? Handle{} : it->second.focus;
}

void Input::takeOver(std::int64_t touchId, Handle owner) {
    auto it = active_.find(touchId);
    if (it == active_.end()) return;
    it->second.focus = stage_.alive(owner) ? owner : Handle{};
    it->second.takenOver = true;
}

Input::Id Input::addTouchListener(std::function<bool(const TouchEvent&)> fn) {
    touchListeners_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Input::Id Input::addKeyListener(std::function<bool(const KeyEvent&)> fn) {
    keyListeners_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Input::Id Input::addKeyListenerFirst(std::function<bool(const KeyEvent&)> fn) {
    // During a delivery the list is being walked by index; the listener joins once it is over.
    if (delivering_) pendingFirstKeys_.push_back({nextId_, std::move(fn)});
    else keyListeners_.insert(keyListeners_.begin(), {nextId_, std::move(fn)});
    return nextId_++;
}
Input::Id Input::addWheelListener(std::function<bool(const WheelEvent&)> fn) {
    wheelListeners_.push_back({nextId_, std::move(fn)});
    return nextId_++;
}
Input::Id Input::addTouchObserver(std::function<void(const TouchEvent&)> fn) {
    if (!fn) return 0;
    touchObservers_.push_back({nextId_, [fn = std::move(fn)](const TouchEvent& e) {
                                   fn(e);
                                   return false;  // observers never consume
                               }});
    return nextId_++;
}

void Input::removeListener(Id id) {
    auto mark = [&](auto& list) {
        for (auto& l : list)
            if (l.id == id) l.removed = true;
        if (!delivering_) sweep(list);
    };
    mark(touchListeners_);
    mark(keyListeners_);
    mark(pendingFirstKeys_);
    mark(wheelListeners_);
    mark(touchObservers_);
}

void Input::removeListeners(const std::unordered_set<Id>& gone) {
    if (gone.empty()) return;
    auto mark = [&](auto& list) {
        for (auto& l : list)
            if (gone.count(l.id)) l.removed = true;
        if (!delivering_) sweep(list);
    };
    mark(touchListeners_);
    mark(keyListeners_);
    mark(pendingFirstKeys_);
    mark(wheelListeners_);
    mark(touchObservers_);
}

Input::Id Input::setKeyboardOwner(std::function<bool(const KeyEvent&)> keys, std::function<bool(const TextEvent&)> text,
                                  std::function<void()> released) {
    auto previous = std::move(ownerReleased_);
    keyOwner_ = std::move(keys);
    textOwner_ = std::move(text);
    ownerReleased_ = std::move(released);
    keyOwnerId_ = nextId_++;
    // The previous owner hears of its loss only once the new one is in place, so it may look at
    // who holds the keyboard now (and must not take it back).
    if (previous) previous();
    return keyOwnerId_;
}

void Input::clearKeyboardOwner() {
    auto previous = std::move(ownerReleased_);
    keyOwner_ = nullptr;
    textOwner_ = nullptr;
    ownerReleased_ = nullptr;
    keyOwnerId_ = 0;
    if (previous) previous();
}

namespace {

bool containsLocal(const DisplayObject& o, const Affine& world, double x, double y) {
    Affine inv;
    // An emitter has no area of its own: its particles take no touches.
    if (o.kind == Kind::Emitter || !world.invert(inv)) return false;
    Vec2 p = inv.apply(x, y);
    if (o.kind == Kind::Circle) return p.x * p.x + p.y * p.y <= o.radius * o.radius;
    return o.localBounds().contains(p.x, p.y);
}

// Walks the subtree top-down; appends objects with listeners that the point hits; returns whether
// anything in the subtree was hit.
bool hitWalk(const DisplayObject& o, const Affine& parentWorld, double x, double y, std::vector<Handle>* out,
             Handle* topmost) {
    if (!o.isVisible || o.alpha <= 0) return false;
    Affine world = parentWorld * o.localTransform();
    bool hit = false;
    if (o.isGroupLike()) {
        if (o.kind == Kind::Container && !containsLocal(o, world, x, y)) return false;
        for (std::size_t i = o.children.size(); i-- > 0;) {
            if (hitWalk(*o.children[i], world, x, y, out, topmost)) {
                hit = true;
                if (!out && topmost) return true;
            }
        }
    } else {
        hit = containsLocal(o, world, x, y);
        if (hit && topmost && !*topmost) *topmost = o.handle;
    }
    if (hit && out) {
        bool listens = std::any_of(o.touchListeners.begin(), o.touchListeners.end(),
                                   [](const DisplayObject::ListenerEntry& l) { return bool(l.fn); });
        if (listens) out->push_back(o.handle);
    }
    return hit;
}

}  // namespace

std::vector<Handle> Input::hitTest(double x, double y) const {
    std::vector<Handle> out;
    for (Handle top : {stage_.overlay(), stage_.root()})
        if (const DisplayObject* root = stage_.get(top)) hitWalk(*root, Affine{}, x, y, &out, nullptr);
    return out;
}

Handle Input::topmostAt(double x, double y) const {
    Handle top;
    for (Handle layer : {stage_.overlay(), stage_.root()})
        if (const DisplayObject* root = stage_.get(layer); root && !top) hitWalk(*root, Affine{}, x, y, nullptr, &top);
    return top;
}

}  // namespace engine
