/*
 * Turns a failed read of a record into the text shown to the user, logging the error and, for a
 * damaged file, copying it aside first.
 */
#include "lurvando/frame/unreadableNotice.h"

#include "engine/core/Log.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace lurvando {

std::string unreadableFileText(const Error& error, const std::string& recordPath) {
    const std::string file = recordPath + ".txt";
    engine::log::warning("not read: " + error.message);
    if (error.kind == ErrorKind::Damaged) {
        // When the copy fails, control falls through to the plain "cannot read" words, so no copy
        // is promised that does not exist.
        if (auto copy = funsL::keepDamagedCopy(recordPath)) return wordsWith(476, {{"<file>", file}, {"<copy>", *copy}});
        else engine::log::warning("damaged file not copied aside: " + copy.error().message);
    }
    return wordsWith(477, {{"<file>", file}});
}

std::string readOnlyNotice(const Error& error, const std::string& recordPath) {
    return unreadableFileText(error, recordPath) + "; " + words(478);
}

}  // namespace lurvando
