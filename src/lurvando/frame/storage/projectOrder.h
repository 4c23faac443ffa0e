#pragma once
// The project list and its two orders, and the rules every writer keeps.
//
// An order is a list of 1-based positions in the project list, most recent first; the settings
// keep one by last opening and one by creation. Each holds every position 1..n exactly once.
// All functions here are pure: they change the values given and touch no file.

#include <cstddef>
#include <string>
#include <vector>

#include "lurvando/frame/storage/storePaths.h"

namespace lurvando {

using ProjectOrder = std::vector<int>;

// [display name, folder name]; the folder is "project_" plus the project's number.
struct ProjectListEntry {
    std::string name;
    Id project;

    std::string folder() const { return projectFolder(project); }
    bool operator==(const ProjectListEntry&) const = default;
};

// True when order holds every position 1..n exactly once.
bool isValidOrder(const ProjectOrder& order, std::size_t n);

// The order with every position outside 1..n and every repeat dropped, and the missing
// positions appended in ascending order; a valid order comes back unchanged. Cost: O(n).
ProjectOrder repairedOrder(const ProjectOrder& order, std::size_t n);

// An entry appended at the end of a list that now has newLength entries: newLength goes first.
ProjectOrder orderAfterAppend(const ProjectOrder& order, int newLength);

// An entry inserted at position 1: every position rises by one, then 1 goes first.
ProjectOrder orderAfterInsertFirst(const ProjectOrder& order);

// The entry at position p removed: p leaves the order and every larger position drops by one.
ProjectOrder orderAfterRemove(const ProjectOrder& order, int p);

// The project at position p opened from a list shown in `shown`: p moves to the front; the
// result is the new opening order (also when the list was shown by creation).
ProjectOrder orderAfterOpen(const ProjectOrder& shown, int p);

// The list with both orders, as the settings file keeps them.
struct ProjectIndex {
    std::vector<ProjectListEntry> projects;
    ProjectOrder byOpening;
    ProjectOrder byCreation;
};

// A new, imported or row-menu-copied project: appended, its position first in both orders.
void appendProject(ProjectIndex& index, ProjectListEntry entry);

// A copy made by confirming the copy selection: inserted at position 1 of the list.
void insertProjectFirst(ProjectIndex& index, ProjectListEntry entry);

// Removes the entry at position p (1-based). Refuses (false, nothing changed) p outside the list.
bool removeProject(ProjectIndex& index, int p);

// Opening the project at position p from the list shown by last opening (shownByOpening) or by
// creation: stores the resulting opening order; the creation order stays. Refuses p outside.
bool openProject(ProjectIndex& index, int p, bool shownByOpening);

// Renames the entry at position p; neither order changes. Refuses p outside the list.
bool renameProject(ProjectIndex& index, int p, std::string name);

}  // namespace lurvando
