#pragma once
// The words a screen shows for a record file it cannot read, so that every list and the script
// editor say it alike.

#include <string>

#include "lurvando/frame/storage/result.h"

namespace lurvando {

// The words for a file that read as an error (not Missing): "cannot read <file>", or for a
// damaged file "<file> is damaged, its copy kept as <copy>" once the copy is made
// (funsL::keepDamagedCopy). The error goes to the log. Cost: one file copy for a damaged file.
std::string unreadableFileText(const Error& error, const std::string& recordPath);

// unreadableFileText followed by words[478]: the notice of a list opened read-only.
std::string readOnlyNotice(const Error& error, const std::string& recordPath);

}  // namespace lurvando
