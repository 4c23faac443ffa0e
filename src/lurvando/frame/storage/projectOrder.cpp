/*
 * Keeps two orders, each a permutation of 1-based list positions, in step with the project list
 * they describe. The order functions build a fresh vector from the old one, and the functions that
 * take a ProjectIndex change the list and store the rebuilt orders. These updates assume valid
 * orders and do not check them; isValidOrder tests for that and repairedOrder restores it.
 */
#include "lurvando/frame/storage/projectOrder.h"

#include <algorithm>

namespace lurvando {

bool isValidOrder(const ProjectOrder& order, std::size_t n) {
    // With the length fixed at n, entries that are in range and free of repeats must cover every
    // position, so no final scan for gaps is needed.
    if (order.size() != n) return false;
    std::vector<bool> seen(n + 1, false);
    for (int p : order) {
        // The range tests come before the lookup, so seen is not indexed out of bounds.
        if (p < 1 || static_cast<std::size_t>(p) > n || seen[static_cast<std::size_t>(p)]) return false;
        seen[static_cast<std::size_t>(p)] = true;
    }
    return true;
}

ProjectOrder repairedOrder(const ProjectOrder& order, std::size_t n) {
    std::vector<bool> seen(n + 1, false);
    ProjectOrder out;
    out.reserve(n);
    for (int p : order) {
        // The first occurrence wins: {3, 3, 7, 1} with n = 4 keeps 3 and 1, and the loop below
        // adds 2 and 4, giving {3, 1, 2, 4}.
        if (p < 1 || static_cast<std::size_t>(p) > n || seen[static_cast<std::size_t>(p)]) continue;
        seen[static_cast<std::size_t>(p)] = true;
        out.push_back(p);
    }
    for (std::size_t p = 1; p <= n; ++p)
        if (!seen[p]) out.push_back(static_cast<int>(p));
    return out;
}

ProjectOrder orderAfterAppend(const ProjectOrder& order, int newLength) {
    ProjectOrder out;
    out.reserve(order.size() + 1);
    out.push_back(newLength);
    out.insert(out.end(), order.begin(), order.end());
    return out;
}

ProjectOrder orderAfterInsertFirst(const ProjectOrder& order) {
    ProjectOrder out;
    out.reserve(order.size() + 1);
    out.push_back(1);
    for (int p : order) out.push_back(p + 1);
    return out;
}

ProjectOrder orderAfterRemove(const ProjectOrder& order, int p) {
    ProjectOrder out;
    out.reserve(order.size());
    for (int q : order) {
        if (q == p) continue;
        // Removing 2 from {3, 1, 2} gives {2, 1}: old position 3 is now 2.
        out.push_back(q > p ? q - 1 : q);
    }
    return out;
}

ProjectOrder orderAfterOpen(const ProjectOrder& shown, int p) {
    ProjectOrder out;
    out.reserve(shown.size());
    out.push_back(p);
    for (int q : shown)
        if (q != p) out.push_back(q);
    return out;
}

void appendProject(ProjectIndex& index, ProjectListEntry entry) {
    index.projects.push_back(std::move(entry));
    int n = static_cast<int>(index.projects.size());
    index.byOpening = orderAfterAppend(index.byOpening, n);
    index.byCreation = orderAfterAppend(index.byCreation, n);
}

void insertProjectFirst(ProjectIndex& index, ProjectListEntry entry) {
    index.projects.insert(index.projects.begin(), std::move(entry));
    index.byOpening = orderAfterInsertFirst(index.byOpening);
    index.byCreation = orderAfterInsertFirst(index.byCreation);
}

bool removeProject(ProjectIndex& index, int p) {
    if (p < 1 || static_cast<std::size_t>(p) > index.projects.size()) return false;
    index.projects.erase(index.projects.begin() + (p - 1));
    index.byOpening = orderAfterRemove(index.byOpening, p);
    index.byCreation = orderAfterRemove(index.byCreation, p);
    return true;
}

bool openProject(ProjectIndex& index, int p, bool shownByOpening) {
    if (p < 1 || static_cast<std::size_t>(p) > index.projects.size()) return false;
    // The result follows the list on screen: opening 1 with byCreation {3, 2, 1} stores {1, 3, 2},
    // whatever byOpening held.
    index.byOpening = orderAfterOpen(shownByOpening ? index.byOpening : index.byCreation, p);
    return true;
}

bool renameProject(ProjectIndex& index, int p, std::string name) {
    if (p < 1 || static_cast<std::size_t>(p) > index.projects.size()) return false;
    index.projects[static_cast<std::size_t>(p - 1)].name = std::move(name);
    return true;
}

}  // namespace lurvando
