#pragma once
// The desktop file dialogs: zenity, started with an argument vector (posix_spawnp, no shell) and
// watched from a FrameTasks poller, so the frame loop keeps running while the dialog is open.
//
// Outcome: exit 0 with a path on standard output (one trailing newline removed) is Ok; exit 1 is
// Cancelled; any other exit, a signal, an empty path, or no display at all (neither DISPLAY nor
// WAYLAND_DISPLAY set) is Error. Filters are offered in their own case, lower case and upper case,
// so "*.png" also shows CAT.PNG. The save dialog asks before it replaces an existing file.
//
// Several dialogs may be open at once; each answers once. Destroying the object kills the dialogs
// still open and drops their callbacks uncalled. Cost per frame with a dialog open: one
// non-blocking read and one waitpid per dialog.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/dialogs/FileDialogs.h"

namespace engine::services {

class ChildProcess;

struct ZenityOptions {
    std::string program = "zenity";  // looked up on PATH; tests point it at a stand-in
    EnvLookup env = processEnv;      // where DISPLAY and WAYLAND_DISPLAY are read
};

// The argument vector for a request, program name first. Refuses (returns empty, sets *error) a
// request whose filters splitFilterPatterns refuses.
std::vector<std::string> zenityArguments(const FileDialogRequest& request, const std::string& program,
                                         std::string* error);

class ZenityDialogs : public FileDialogs {
public:
    explicit ZenityDialogs(FrameTasks& tasks, ZenityOptions options = {});
    ~ZenityDialogs() override;

    void show(const FileDialogRequest& request, DialogCallback callback) override;

    // Dialogs started and not yet answered.
    std::size_t openDialogs() const { return open_.size(); }
    // The process ids of the open dialogs, oldest first (the smoke test closes them by hand).
    std::vector<int> openProcessIds() const;

private:
    struct Open {
        std::unique_ptr<ChildProcess> child;
        DialogCallback callback;
    };
    void answerLater(DialogCallback callback, DialogResult result);
    void poll();

    FrameTasks& tasks_;
    ZenityOptions options_;
    std::vector<Open> open_;
    std::uint64_t poller_ = 0;
};

}  // namespace engine::services
