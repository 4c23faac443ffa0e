#pragma once
// Native open and save dialogs. A request names the kind, a title, name filters and, for saving,
// a proposed name; the answer comes later, through the callback, always exactly once and always
// from FrameTasks::run() on the frame loop (never inside the call), so the window keeps drawing
// while a dialog is open and callers never see a re-entrant answer.
//
// Forms:
//   ZenityDialogs   (ZenityDialogs.h)   the desktop form, zenity started without a shell;
//   ScriptedDialogs (ScriptedDialogs.h) answers from a file named by LURVANDO_DIALOG_ANSWERS and
//                                       records every request, for tests of the whole app;
//   FakeFileDialogs (FakeFileDialogs.h) in memory, answered by hand, for unit tests.
// makeFileDialogs picks the scripted form when LURVANDO_DIALOG_ANSWERS is set, else zenity.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/system/SystemInfo.h"

namespace engine {
class FrameTasks;
}

namespace engine::services {

enum class DialogKind { Open, Save };

struct FileDialogRequest {
    DialogKind kind = DialogKind::Open;
    std::string title;                 // empty: the dialog's own title
    std::vector<std::string> filters;  // name patterns such as "*.png"; an element may hold several
                                       // separated by blanks ("*.png *.jpg"); empty: every file
    std::string suggestedName;         // save only: the name proposed in the dialog
};

enum class DialogStatus { Ok, Cancelled, Error };

struct DialogResult {
    DialogStatus status = DialogStatus::Error;
    std::string path;     // the chosen file's full path when Ok, else empty
    std::string message;  // why, when Error
};

using DialogCallback = std::function<void(const DialogResult&)>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Shows the dialog; the callback runs later on the frame loop. A form that cannot show it
    // (no display, a bad filter, the program missing) answers Error, also later.
    virtual void show(const FileDialogRequest& request, DialogCallback callback) = 0;

    void openFile(std::string title, std::vector<std::string> filters, DialogCallback callback);
    void saveFile(std::string title, std::string suggestedName, DialogCallback callback,
                  std::vector<std::string> filters = {});
};

// The filters split into single patterns. Refuses (returns false, sets *error) a pattern holding
// "|" or a control character, which a dialog program would read as syntax.
bool splitFilterPatterns(const std::vector<std::string>& filters, std::vector<std::string>* patterns,
                         std::string* error);

// ScriptedDialogs when LURVANDO_DIALOG_ANSWERS is set and not empty, else ZenityDialogs.
std::unique_ptr<FileDialogs> makeFileDialogs(FrameTasks& tasks, const EnvLookup& env = processEnv);

const char* dialogKindName(DialogKind kind);    // "open", "save"
const char* dialogStatusName(DialogStatus s);   // "ok", "cancelled", "error"

}  // namespace engine::services
