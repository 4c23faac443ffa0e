#pragma once
// Image and sound import: a pick copies the chosen file to a transfer file at the root of the
// documents folder and reports a PickedFile; an add then copies the transfer file into an object
// under its final name.
//
//   importfile.png   the last picked image    removed by addImageToObject after its copy
//   fileimport.mp3   the last picked sound    kept
//   importfile.zip   the last picked archive  kept (projectTransfer.h)
//
// The bytes are kept whatever their format (a JPEG lands in importfile.png as it is). Picks show
// the desktop open dialog through the FileDialogs service given by the caller, whose answer
// arrives later on the frame loop; the callback runs then, exactly once.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/result.h"
#include "lurvando/frame/storage/storePaths.h"

namespace engine::services {
class FileDialogs;
struct DialogResult;
}

namespace lurvando {

enum class TransferFile { Image, Sound, Archive };

// "importfile.png", "fileimport.mp3", "importfile.zip".
const char* transferFileName(TransferFile file);

// What a pick's callback gets.
struct PickedFile {
    bool ok = false;       // `done`: "ok" when a file was chosen and copied, "error" otherwise
    bool isError = true;   // true in every result; callers test `ok`
    std::optional<std::string> origFileName;  // the chosen file's full path; nothing when none was chosen
    std::string done() const { return ok ? "ok" : "error"; }
};
using PickCallback = std::function<void(const PickedFile&)>;

// Runs a callback after a delay in milliseconds (the app passes its timers; a test its own queue).
using Deferrer = std::function<void(int delayMs, std::function<void()>)>;

// The file name patterns the open dialog offers for a type pattern: "image/*" -> *.png *.jpg
// *.jpeg *.gif; "audio/*" -> *.wav *.mp3 *.ogg; "zdeck/*" -> *.zdeck *.zip; "text/x-lua" -> *.lua
// *.txt; "video/*" -> *.mov *.mp4 *.m4v *.3gp; any other ("*/*") -> none, every file shown.
std::vector<std::string> filtersForType(std::string_view typePattern);

// The desktop pick: shows the open dialog for one file with the filters of typePattern, no title;
// when a file is chosen, copies it over the transfer file. The callback gets ok with the chosen
// path, or an error result (no origFileName when nothing was chosen; the path when the copy
// failed) after a cancel, a dialog failure or a failed copy; the transfer file is then as it was.
// What every file dialog that failed to open (no dialog program, an error) does: the notice
// words[479] and the reason in the log.
void dialogFailed(const engine::services::DialogResult& answer);

void pickFile(engine::services::FileDialogs& dialogs, std::string_view typePattern, TransferFile destination,
              PickCallback callback);
// For a pick whose file was chosen but could not be copied: the notice of a change not stored
// (funsL::notifyNotStored). Nothing for a pick that succeeded or chose nothing.
void notifyIfNotCopied(const PickedFile& picked);

// The file part of a picked path: the text after the last "/" or "\". A path that ends in a
// separator gives its last non-empty piece; a text of separators only is kept as it is.
std::string fileNamePart(std::string_view path);

// The default display name of a picked file: the text before its last "." (the whole text when it
// holds none). The callers take the file part (fileNamePart) where they need it.
std::string defaultDisplayName(std::string_view origFileName);

namespace funsL {

// "импортировать изображение": opens the image picker at once, into importfile.png.
void importImage(engine::services::FileDialogs& dialogs, PickCallback callback);

// "импортировать звук": opens the sound picker, into fileimport.mp3, 20 ms later through defer.
void importSound(engine::services::FileDialogs& dialogs, const Deferrer& defer, PickCallback callback);

// "добавить изображение в объект": copies importfile.png to image_<image>.png of the object, then
// deletes importfile.png. Missing when there is no picked image; Io when the object folder is
// missing. Cost: one read and one atomic write of the image.
Result<void> addImageToObject(const ObjectRef& object, Id image);

// "добавить звук в объект": copies fileimport.mp3 to sound_<sound>.mp3 of the object; the
// transfer file stays. Missing when there is no picked sound.
Result<void> addSoundToObject(const ObjectRef& object, Id sound);

// The same two, given the destination path as the screens keep it
// ("project_1/scene_1/object_2/image_5.png"); Refused for any path that is not an image (or
// sound) file of an object.
Result<void> addImageToObject(std::string_view destinationPath);
Result<void> addSoundToObject(std::string_view destinationPath);

}  // namespace funsL
}  // namespace lurvando
