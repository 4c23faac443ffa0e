#pragma once
// The new-project dialog (`inputLineProject`) and what its OK stores.

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "lurvando/browser/listScreen.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/storage/records.h"

namespace lurvando::browser {

struct ProjectInput {
    bool isOk = false;
    std::string value;  // trimmed, when isOk
    Orientation orientation = Orientation::Vertical;
};

// The text input dialog with one line of text in place of title and label, and the choice of
// portrait or landscape above its buttons (portrait at opening). The callback runs once.
void inputLineProject(engine::Engine& e, const std::string& text, Validator validator, const std::string& initial,
                      std::function<void(const ProjectInput&)> callback);

// The add flow's OK: a new project number, the list entry first in both orders, the project
// tree, its options (orientation, no aspect ratio, the content size in portrait), then the
// objects list of its scene 1 in place of the project list `from`.
void createProject(ListScreen& from, const std::string& typedName, Orientation orientation);

}  // namespace lurvando::browser
