#pragma once
// The colours the editor's screens and dialogs share, named once. A colour one screen alone uses
// stays beside that screen.

#include "engine/core/Geometry.h"

namespace lurvando::colors {

// Light blue of titles, chosen marks, the text cursor and highlighted texts.
inline const engine::Color kAccent = engine::Color::rgb255(171, 219, 241);
// The screens' background, also the stroke of the keypad's keys.
inline const engine::Color kBackground = engine::Color::rgb255(4, 34, 44);
// List rows, pad rows and pad keys, and a row under the finger.
inline const engine::Color kRow = engine::Color::rgb255(0, 71, 93);
inline const engine::Color kRowPressed = engine::Color::rgb255(23, 91, 114);
// Popup menu entries (the lists' and the media tabs' menus, the script editor's top menu).
inline const engine::Color kMenuItem = engine::Color::rgb255(48, 48, 48);
// Dialog panels and block-menu entries, and the same under the finger.
inline const engine::Color kPanel = engine::Color::rgb255(66, 66, 66);
inline const engine::Color kPanelPressed = engine::Color::rgb255(99, 99, 99);
// The round "+" button of the lists and tabs.
inline const engine::Color kAddButton = engine::Color::rgb255(255, 172, 8);
// A refused input (a taken or empty name).
inline const engine::Color kError = engine::Color::rgb255(255, 113, 67);

}  // namespace lurvando::colors
