/*
 * Queues callbacks from other threads and runs them, then the registered pollers, once per run()
 * call. The mutex guards the posted queue alone, so the pollers belong to the thread that calls
 * run(). Removal marks a poller, and run() erases the marked ones at its end.
 */
#include "engine/core/FrameTasks.h"

#include <algorithm>

namespace engine {

FrameTasks::Id FrameTasks::addPoller(std::function<void()> fn) {
    Id id = nextId_++;
    pollers_.push_back({id, std::move(fn)});
    return id;
}

void FrameTasks::removePoller(Id id) {
    for (auto& p : pollers_)
        if (p.id == id) p.removed = true;
}

void FrameTasks::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
}

std::size_t FrameTasks::pendingPosts() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

void FrameTasks::run() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue in one swap lets the callbacks run without the lock, so one of
        // them may call post() without deadlocking.
        batch.swap(posted_);
    }
    for (auto& fn : batch) fn();
    // Index loop: a poller may add pollers while it runs.
    for (std::size_t i = 0; i < pollers_.size(); ++i) {
        if (pollers_[i].removed) continue;
        auto fn = pollers_[i].fn;  // copy: the vector may grow during the call
        fn();
    }
    pollers_.erase(std::remove_if(pollers_.begin(), pollers_.end(), [](const Poller& p) { return p.removed; }),
                   pollers_.end());
}

}  // namespace engine
