#pragma once
// The words shown for a stored list that read as an error, shared by every screen that opens a
// list read-only rather than write over what it could not read.

#include <string>

#include "lurvando/frame/storage/result.h"

namespace lurvando {

// The words for a file that read as an error (not Missing): "cannot read <file>", or for a
// damaged file "<file> is damaged, its copy kept as <copy>" once the copy is made
// (funsL::keepDamagedCopy, which replaces an older copy). The error goes to the log.
// Cost: for a damaged file, one copy of it.
std::string unreadableFileText(const Error& error, const std::string& recordPath);

}  // namespace lurvando
