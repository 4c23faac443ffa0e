/*
 * Packs the arguments of the open and save helpers into a FileDialogRequest and passes it to the
 * virtual show, so the concrete form decides how the dialog is presented and answered. The factory
 * picks that form through the environment lookup it is given. The remaining helpers split filter
 * strings into single patterns and name kinds and statuses as text.
 */
#include "engine/services/dialogs/FileDialogs.h"

#include "engine/services/dialogs/ScriptedDialogs.h"
#include "engine/services/dialogs/ZenityDialogs.h"

namespace engine::services {

void FileDialogs::openFile(std::string title, std::vector<std::string> filters, DialogCallback callback) {
    FileDialogRequest r;
    r.kind = DialogKind::Open;
    r.title = std::move(title);
    r.filters = std::move(filters);
    show(r, std::move(callback));
}

void FileDialogs::saveFile(std::string title, std::string suggestedName, DialogCallback callback,
                           std::vector<std::string> filters) {
    FileDialogRequest r;
    r.kind = DialogKind::Save;
    r.title = std::move(title);
    r.suggestedName = std::move(suggestedName);
    r.filters = std::move(filters);
    show(r, std::move(callback));
}

bool splitFilterPatterns(const std::vector<std::string>& filters, std::vector<std::string>* patterns,
                         std::string* error) {
    patterns->clear();
    for (const auto& f : filters) {
        std::string current;
        // Skips empty text, so repeated or trailing blanks add no pattern: "*.png  *.jpg " gives
        // just "*.png" and "*.jpg".
        auto flush = [&] {
            if (!current.empty()) patterns->push_back(current);
            current.clear();
        };
        for (char c : f) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the
            // control character test below.
            auto b = static_cast<unsigned char>(c);
            if (c == ' ' || c == '\t') {
                flush();
            } else if (c == '|' || b < 0x20 || b == 0x7F) {
                if (error) *error = "bad character in the file filter \"" + f + "\"";
                // Drops patterns gathered from earlier filters too, so a refusal never leaves a
                // partial list.
                patterns->clear();
                return false;
            } else {
                current.push_back(c);
            }
        }
        flush();
    }
    return true;
}

std::unique_ptr<FileDialogs> makeFileDialogs(FrameTasks& tasks, const EnvLookup& env) {
    if (auto answers = env("LURVANDO_DIALOG_ANSWERS"); answers && !answers->empty())
        return std::make_unique<ScriptedDialogs>(tasks, *answers);
    ZenityOptions options;
    options.env = env;
    return std::make_unique<ZenityDialogs>(tasks, std::move(options));
}

const char* dialogKindName(DialogKind kind) { return kind == DialogKind::Save ? "save" : "open"; }

const char* dialogStatusName(DialogStatus s) {
    switch (s) {
    case DialogStatus::Ok: return "ok";
    case DialogStatus::Cancelled: return "cancelled";
    case DialogStatus::Error: break;
    }
    return "error";
}

}  // namespace engine::services
