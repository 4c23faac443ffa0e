#pragma once
// The platform services the screens call: the file dialogs (image pick, import,
// export), the archiver (export, import) and the URL opener (the community links). main installs
// the real forms, tests the fakes. A screen whose service is missing does nothing for that
// control.

#include "engine/services/archive/Archiver.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "engine/services/url/UrlOpener.h"

namespace lurvando {

struct Services {
    engine::services::FileDialogs* dialogs = nullptr;
    engine::services::Archiver* archiver = nullptr;
    engine::services::UrlOpener* urls = nullptr;
};

void setServices(const Services& services);
const Services& services();

// The two community links of the project list: the messenger channel and the chat-server
// invitation. Kept here, in one place.
inline constexpr const char* kCommunityChannelUrl = "https://community.lurvando.example/channel";
inline constexpr const char* kCommunityChatUrl = "https://community.lurvando.example/chat";

}  // namespace lurvando
