#pragma once
// File dialogs answered from a script, for tests that drive the whole app. The app uses this form
// when the environment variable LURVANDO_DIALOG_ANSWERS names an answers file.
//
// Answers file: one answer per line, taken in order, one for each dialog the app opens:
//
//     open /home/user/cat.png    an open dialog chose this path (the rest of the line, verbatim)
//     save /tmp/out.lvd          a save dialog chose this path
//     cancel                     the user cancelled the dialog
//     error no printer           the dialog failed (the text after "error" is the message)
//
// Blank lines and lines starting with "#" are skipped. An "open" answer to a save dialog, or a
// "save" answer to an open dialog, is used up and answers Error, so a test written for other
// dialogs fails loudly; so does a dialog with no answer left, or a line that is none of the above.
// A request with a filter that splitFilterPatterns refuses answers Error and uses up no answer.
// The file is read again at every request, so a test may append answers while the app runs; the
// position is this process's count of answers used.
//
// Record: every request is appended to "<answers file>.asked" as one line of JSON:
//
//     {"kind":"open","title":"","filters":["*.png","*.jpg"],"suggestedName":"",
//      "status":"ok","path":"/home/user/cat.png","message":""}
//
// kind "open" or "save"; filters as the app gave them; status "ok", "cancelled" or "error" with
// the path or message handed back. The answer reaches the callback at the next FrameTasks::run().

#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/services/dialogs/FileDialogs.h"

namespace engine::services {

class ScriptedDialogs : public FileDialogs {
public:
    ScriptedDialogs(FrameTasks& tasks, std::filesystem::path answersFile);

    void show(const FileDialogRequest& request, DialogCallback callback) override;

    const std::filesystem::path& answersFile() const { return answers_; }
    // Where requests are recorded: the answers file's path with ".asked" appended.
    const std::filesystem::path& recordFile() const { return record_; }

private:
    DialogResult nextAnswer(DialogKind kind);

    FrameTasks& tasks_;
    std::filesystem::path answers_;
    std::filesystem::path record_;
    std::size_t used_ = 0;
};

}  // namespace engine::services
