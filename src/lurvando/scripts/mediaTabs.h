#pragma once
// The script editor's images and sounds tabs: one row per picture or sound of the object (the
// picture cropped to cover its box, or a play icon), the 250 ms long press that starts a drag
// reorder, the row menu with delete and rename, and "+" importing a picked file. The sounds tab
// previews one sound at a time through the audio service. Every change writes images.txt or
// sounds.txt at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/services/audio/Audio.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/storePaths.h"

namespace lurvando::scripts {

struct Editor;

// The audio service the sounds tab previews through (main installs the real one, tests the
// fake); without one a tap on a play icon shows the error notice and plays nothing.
void setPreviewAudio(engine::services::audio::Audio* audio);
engine::services::audio::Audio* previewAudio();

enum class MediaKind { Images, Sounds };

struct MediaRow {
    engine::Display group;   // myGroup: its y is the row's centre in the tab's content
    engine::Display rect;    // the background rectangle, the row's touch target
    engine::Display icon;    // the picture, or the play icon on the sounds tab (may be null)
    engine::Display name;    // nameProject
    engine::Display menu;    // the row menu icon
    int idSlot = 0;          // 1-based
    double yGoalPos = 0;     // resting centre, R * (idSlot - 0.5)
    std::string path;        // pathImage or pathSound, documents folder
};
using MediaRowPtr = std::shared_ptr<MediaRow>;

// One build of an images or sounds tab; lives until another tab is chosen or the editor goes.
struct MediaTab {
    MediaTab(engine::Engine& e, const ObjectRef& object) : e(e), object(object) {}
    engine::Engine& e;
    ObjectRef object;
    MediaKind kind = MediaKind::Images;
    std::vector<NamedId> list;  // the tab's list, in display order
    // Set when the list file could not be read (damaged or unreadable): the tab then shows no
    // rows, writes nothing, and "+" repeats this notice.
    std::string readOnlyNotice;
    std::vector<MediaRowPtr> rows;
    bool pending = false, dragging = false;
    std::uint64_t longTimer = 0;
    void cancelLongPress();
};

// The preview of the sounds tab, kept by the editor across builds of the tab.
struct PreviewState {
    bool active = false;                          // playingIcon is set
    engine::Display icon;                         // playingIcon (may have been removed with its row)
    engine::services::audio::Playback playback;   // previewChannel
};

// Builds tab 1 (images) or 2 (sounds) into ed.content, which the caller has made anew and empty.
void buildMediaTab(Editor& ed, MediaKind kind);
// Ends the shown images or sounds tab (before its content goes): the long press is cancelled and
// the preview silenced. Nothing when neither tab is shown.
void leaveMediaTab(Editor& ed);
// Ends the preview: playingIcon cleared first, then previewChannel stopped.
void stopPreview(Editor& ed);
// "+" on tab 1 or 2: picks a file and adds it at the end of the shown tab.
void importMedia(Editor& ed);

// The name of a picked file: its file part (never a folder path), then the text before its last
// "." (taken whole when the only "." is its first character, or there is none).
std::string mediaName(const std::string& origFileName);

// The viewer of one picture over the script editor, which it hides until Back (an Overlay that
// leaves SCENE as it is). A second call replaces the viewer shown.
void scene_viewsprite(const std::string& imagePath, const std::string& title);
// The viewer's scale for a picture of that pixel size within the visible area: 1 when it fits,
// else the largest factor that fits it inside.
double viewerScale(double width, double height, double areaWidth, double areaHeight);

}  // namespace lurvando::scripts
