#pragma once
// The keys of the two funsL operations that games call to read and write their variables and
// arrays files: the runner registers the operations under them and the data blocks' code calls
// them by them.

#include <string>

namespace lurvando::game {

inline const std::string kGetSaveKey = "получить сохранение";
inline const std::string kWriteSaveKey = "записать сохранение";

}  // namespace lurvando::game
