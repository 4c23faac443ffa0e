#pragma once
// File dialogs in memory for unit tests: every request is recorded and waits until the test
// answers it. Answers go to the oldest waiting request and run its callback at once, inside the
// answering call (the test is the frame loop here).

#include <deque>
#include <string>
#include <vector>

#include "engine/services/dialogs/FileDialogs.h"

namespace engine::services {

class FakeFileDialogs : public FileDialogs {
public:
    void show(const FileDialogRequest& request, DialogCallback callback) override;

    // Every request made, answered or not, oldest first.
    const std::vector<FileDialogRequest>& requests() const { return requests_; }
    std::size_t waiting() const { return waiting_.size(); }

    // Each answers the oldest waiting request; returns false when none waits.
    bool answer(const DialogResult& result);
    bool choose(const std::string& path) { return answer({DialogStatus::Ok, path, {}}); }
    bool cancel() { return answer({DialogStatus::Cancelled, {}, {}}); }
    bool fail(const std::string& message) { return answer({DialogStatus::Error, {}, message}); }

private:
    std::vector<FileDialogRequest> requests_;
    std::deque<DialogCallback> waiting_;
};

}  // namespace engine::services
