/*
 * Works out names and row positions for the list screens from plain values. For object rows the
 * order matters: applyGroupVisibility sets the hidden flags, stackShownRows places the rows left
 * visible, and lastShownBottom reads those positions.
 */
#include "lurvando/frame/listRules.h"

#include <algorithm>
#include <cmath>

#include "lurvando/frame/words.h"

namespace lurvando {

std::string replaceLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // Skips the "\n" of a pair, so "a\r\nb" gets one space; "\n\r" is no pair and gets
            // two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string checkName(const std::string& text, const std::vector<std::string>& taken) {
    if (text.empty()) return words(18);
    // Compared as it will be stored: "a\nb" is taken when "a b" is.
    if (std::find(taken.begin(), taken.end(), replaceLineBreaks(text)) != taken.end()) return words(15);
    return "";
}

std::string uniqueName(const std::string& name, const std::vector<std::string>& taken) {
    auto isTaken = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    if (!isTaken(name)) return name;
    // Ends because `taken` is finite: with "a" and "a (1)" taken, the result is "a (2)".
    for (long long k = 1;; ++k) {
        std::string candidate = name + " (" + std::to_string(k) + ")";
        if (!isTaken(candidate)) return candidate;
    }
}

int sceneSlotFor(double y, double h, int n) {
    if (n < 1) return 1;
    double v = std::floor(y / h + 1 + 0.5);
    // Must come before the cast, as a NaN cannot be clamped or converted to int. A zero h
    // therefore gives slot 1. Normally y = 150 and h = 100 give floor(3.0), slot 3.
    if (!std::isfinite(v)) v = 1;
    return int(std::clamp(v, 1.0, double(n)));
}

void applyGroupVisibility(std::vector<ObjectsRow>& rows) {
    // Objects ahead of the first header belong to no group and stay shown.
    bool open = true;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].header) {
            rows[i].hidden = false;
            open = rows[i].open;
        } else {
            rows[i].hidden = !open;
        }
    }
}

void stackShownRows(std::vector<ObjectsRow>& rows, double top) {
    double bottom = top;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].hidden) continue;
        // Positions are centres, hence the half height: from top 150, two rows of 100 rest at 200
        // and 300.
        rows[i].aimPosY = bottom + rows[i].height / 2;
        bottom += rows[i].height;
    }
}

double lastShownBottom(const std::vector<ObjectsRow>& rows) {
    // The test sees i before the decrement, so the body runs from the last index down to 1, and
    // not at all for zero or one row.
    for (std::size_t i = rows.size(); i-- > 1;)
        if (!rows[i].hidden) return rows[i].aimPosY + rows[i].height / 2;
    return rows.empty() ? 0 : rows[0].aimPosY + rows[0].height / 2;
}

int objectStepTarget(int s, int n, double aimPosY, double height, double y) {
    // y grows downwards. A row resting at 300 with height 100 stays put while y is within 250 to
    // 350; 240 moves it up one slot. Slot 2 never moves up, which keeps the background row first.
    if (s > 2 && aimPosY - height / 2 > y) return s - 1;
    if (s < n && aimPosY + height / 2 < y) return s + 1;
    return 0;
}

}  // namespace lurvando
