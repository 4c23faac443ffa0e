#pragma once
// The modal text input dialog (`hallorix.newInputLine`): title, label, a growing input box with an
// underline, a message line from the caller's validator, OK and Cancel, over a dimmed screen.

#include <functional>
#include <optional>
#include <string>

#include "engine/Engine.h"

namespace lurvando {

struct InputResult {
    bool isOk = false;
    std::string value;  // set only when isOk
};

// The validator returns "" for an acceptable text, else the message to show (OK is disabled while
// one shows). newInputLine hands the validator and the callback the text trimmed of leading and
// trailing white space; newInputLineUntrimmed (the formula editor's text key) hands it as typed.
using Validator = std::function<std::string(const std::string&)>;

void newInputLine(engine::Engine& e, const std::string& title, const std::string& label, Validator validator,
                  const std::string& initial, std::function<void(InputResult)> callback);
void newInputLineUntrimmed(engine::Engine& e, const std::string& title, const std::string& label,
                           Validator validator, const std::string& initial, std::function<void(InputResult)> callback);

// A part a caller adds between the message line and the buttons: `height` units of room above
// the buttons, and `build`, called once with a group of the panel whose y the dialog keeps on the
// buttons' centre line (x 0 is the screen's left edge), into which it puts its objects.
struct InputLineExtra {
    double height = 0;
    std::function<void(engine::Handle group)> build;
};
void newInputLineWithExtra(engine::Engine& e, const std::string& title, const std::string& label,
                           Validator validator, const std::string& initial,
                           std::function<void(InputResult)> callback, const InputLineExtra& extra);
// The same with the text handed to the validator and the callback as typed (the variable and
// list dialog of the script editor).
void newInputLineUntrimmedWithExtra(engine::Engine& e, const std::string& title, const std::string& label,
                                    Validator validator, const std::string& initial,
                                    std::function<void(InputResult)> callback, const InputLineExtra& extra);

// Leading and trailing space, tab, line feed, vertical tab, form feed and carriage return removed.
std::string trimSpace(const std::string& text);

}  // namespace lurvando
