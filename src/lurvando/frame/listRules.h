#pragma once
// The pure rules of the list screens: names typed by the user, first free names, the slot a
// dragged scene row takes, and the layout of object rows around folded groups. Nothing here
// touches the display or the files.

#include <string>
#include <vector>

namespace lurvando {

// A dialog's value made storable: every "\r\n", "\n" and "\r" becomes one space (the desktop
// takes all three, since text widgets give "\n").
std::string replaceLineBreaks(const std::string& text);

// The validator of every name dialog: words[18] for an empty text, words[15] for a text whose
// stored form (replaceLineBreaks) equals, byte for byte, any name in `taken`, else "".
std::string checkName(const std::string& text, const std::vector<std::string>& taken);

// `name` when no element of `taken` has it, else name + " (k)" with the smallest free k >= 1.
// Cost: O(k * taken).
std::string uniqueName(const std::string& name, const std::vector<std::string>& taken);

// The scenes list's slot for a dragged row whose centre is at y (list units, rows h high): the
// nearest whole number to y / h + 1, halves upwards, held to 1..n.
int sceneSlotFor(double y, double h, int n);

// One row of the objects list as the layout sees it. Element 0 is the background row.
struct ObjectsRow {
    bool header = false;
    bool open = true;     // headers: the group's state
    bool hidden = false;  // members of closed groups
    double height = 0;
    double aimPosY = 0;   // resting centre in the list
};

// Visibility at build: objects after a closed header are hidden, headers always shown.
void applyGroupVisibility(std::vector<ObjectsRow>& rows);

// Stacks the shown rows after the background one under another from `top` (1.5 h at build),
// setting each aimPosY; hidden rows keep theirs.
void stackShownRows(std::vector<ObjectsRow>& rows, double top);

// The bottom of the last shown row (the background row when nothing else is shown).
double lastShownBottom(const std::vector<ObjectsRow>& rows);

// The objects list's one-step slot rule for a dragged row at 1-based slot s whose centre is now
// at y: s - 1 when s > 2 and the row's top rest lies below y, s + 1 when s < n and its bottom rest
// lies above y, else 0 (no step).
int objectStepTarget(int s, int n, double aimPosY, double height, double y);

}  // namespace lurvando
