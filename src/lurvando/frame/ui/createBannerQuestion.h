#pragma once
// The modal yes-or-no question over a dimmed screen (the `hallorix.newBannerQuestion` dialog).

#include <functional>
#include <optional>
#include <string>

#include "engine/Engine.h"

namespace lurvando {

struct QuestionResult {
    bool isOk = false;  // true for the confirming button
};

// Opens the dialog in the group the shell gives for the screen on top (dialogHost), or in `parent`
// when given. Without a confirm label both labels come from words (55 cancel, 56 confirm). The
// callback runs once, on the release of a button; taps elsewhere do nothing.
void newBannerQuestion(engine::Engine& e, const std::string& question, std::function<void(QuestionResult)> callback,
                       std::optional<std::string> cancelText = std::nullopt,
                       std::optional<std::string> confirmText = std::nullopt, engine::Handle parent = {});

}  // namespace lurvando
