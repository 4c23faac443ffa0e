#include "engine/services/dialogs/FakeFileDialogs.h"

namespace engine::services {

void FakeFileDialogs::show(const FileDialogRequest& request, DialogCallback callback) {
    requests_.push_back(request);
    waiting_.push_back(std::move(callback));
}

bool FakeFileDialogs::answer(const DialogResult& result) {
    if (waiting_.empty()) return false;
    // Out of the queue before the call: the callback may open the next dialog.
    DialogCallback callback = std::move(waiting_.front());
    waiting_.pop_front();
    if (callback) callback(result);
    return true;
}

}  // namespace engine::services
