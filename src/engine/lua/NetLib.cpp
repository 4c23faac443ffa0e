// The network table of a game: HTTP GET and downloads over the engine's web service, and opening a
// link in the system browser. Every request carries the game's owner tag, and shutdown() drops
// the owner's requests, so an answer that arrives after the game has ended never reaches it.
// Downloads share the game's quota and, when it has one, land in its own folder, which goes with
// the game.

#include <filesystem>
#include <string>

#include "engine/core/Paths.h"

#include "engine/lua/HostImpl.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/services/web/Web.h"

namespace engine::lua {
namespace {

// Web servers refuse longer request lines and header blocks, and each pending request holds its
// own copy until it ends: these bounds keep a game's requests small.
constexpr std::size_t kMaxUrlBytes = 8192;
constexpr std::size_t kMaxHeaderBytes = 16384;  // names and values together

std::string checkUrl(lua_State* L, int index, const char* what) {
    std::string url = checkString(L, index, what);
    if (url.size() > kMaxUrlBytes)
        throw Error(std::string(what) + ": an address of at most " + std::to_string(kMaxUrlBytes) + " bytes expected");
    return url;
}

// A table of header name -> value (nil: none). Values are texts or numbers; the web service
// refuses names and values that could split the request. Refused past kMaxHeaderBytes.
services::web::Headers readHeaders(lua_State* L, int index, const char* what) {
    services::web::Headers headers;
    std::size_t bytes = 0;
    if (lua_isnoneornil(L, index)) return headers;
    checkTable(L, index, what);
    index = absIndex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING) throw Error(std::string(what) + ": header names must be texts");
        headers.push_back({lua_tostring(L, -2), checkString(L, -1, what)});
        bytes += headers.back().name.size() + headers.back().value.size();
        if (bytes > kMaxHeaderBytes)
            throw Error(std::string(what) + ": headers of at most " + std::to_string(kMaxHeaderBytes) + " bytes expected");
        lua_pop(L, 1);
    }
    return headers;
}

// The event of a finished request: {status=, isError=, error=, ...}.
void pushOutcome(lua_State* L, int status, const std::string& error) {
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, status);
    lua_setfield(L, -2, "status");
    lua_pushboolean(L, !error.empty());
    lua_setfield(L, -2, "isError");
    lua_pushlstring(L, error.data(), error.size());
    lua_setfield(L, -2, "error");
}

// The answers, or, when the frame's budget is used up, in the next frame.
void deliverGet(GameHost::Impl& h, const Ref& fn, std::shared_ptr<services::web::Response> r) {
    if (h.deferIfSpent([&h, fn, r] { deliverGet(h, fn, r); })) return;
    h.invoke(
        fn,
        [&](lua_State* T) {
            pushOutcome(T, r->status, r->error);
            lua_pushlstring(T, r->body.data(), r->body.size());
            lua_setfield(T, -2, "body");
            return 1;
        },
        0, {}, "network.get");
}

void deliverDownload(GameHost::Impl& h, const Ref& fn, const std::string& name, int status, const std::string& error) {
    if (h.deferIfSpent([&h, fn, name, status, error] { deliverDownload(h, fn, name, status, error); })) return;
    h.invoke(
        fn,
        [&](lua_State* T) {
            pushOutcome(T, status, error);
            lua_pushlstring(T, name.data(), name.size());
            lua_setfield(T, -2, "fileName");
            return 1;
        },
        0, {}, "network.download");
}

// network.get(url, headers, fn): fn({status=, body=, isError=, error=}) once the answer came.
// Returns the request's id; nil without a web service or after the game ended.
int netGet(lua_State* L) {
    GameHost::Impl& h = host(L);
    std::string url = checkUrl(L, 1, "network.get (url)");
    services::web::Headers headers = readHeaders(L, 2, "network.get (headers)");
    checkFunction(L, 3, "network.get (function)");
    if (h.shutDown || !h.config.web) {
        lua_pushnil(L);
        return 1;
    }
    Ref fn(h.state, 3);
    std::weak_ptr<int> life = h.life;
    GameHost::Impl* self = &h;
    services::web::RequestId id = h.config.web->get({url, std::move(headers), h.owner}, [fn, life, self](const services::web::Response& r) {
        if (!life.expired()) deliverGet(*self, fn, std::make_shared<services::web::Response>(r));
    });
    lua_pushnumber(L, double(id));
    return 1;
}

// network.download(url, headers, fileName, fn): the body lands in the temporary folder under the
// plain name fileName; fn({status=, isError=, error=, fileName=}) once it is whole or failed.
int netDownload(lua_State* L) {
    GameHost::Impl& h = host(L);
    std::string url = checkUrl(L, 1, "network.download (url)");
    services::web::Headers headers = readHeaders(L, 2, "network.download (headers)");
    std::string name = checkString(L, 3, "network.download (fileName)");
    checkFunction(L, 4, "network.download (function)");
    if (!services::web::isPlainFileName(name)) throw Error("network.download (fileName): a plain file name expected");
    if (h.shutDown || !h.config.web) {
        lua_pushnil(L);
        return 1;
    }
    Ref fn(h.state, 4);
    std::weak_ptr<int> life = h.life;
    GameHost::Impl* self = &h;
    services::web::DownloadPlace place{{}, h.downloads};
    if (!h.temporaryName.empty()) place.folder = Paths::temporaryDir() / h.temporaryName;
    services::web::RequestId id = h.config.web->download(
        {url, std::move(headers), name, h.owner},
        [fn, life, self, name](const services::web::DownloadResult& r) {
            if (!life.expired()) deliverDownload(*self, fn, name, r.status, r.error);
        },
        std::move(place));
    lua_pushnumber(L, double(id));
    return 1;
}

// network.openURL(url): hands an http(s) link to the system browser; true when it was handed on.
// Each link starts a program, so a game gets at most one link per kLinkGapMs of the engine's
// clock; the links asked for in between are dropped (false).
int netOpenUrl(lua_State* L) {
    GameHost::Impl& h = host(L);
    std::string url = checkUrl(L, 1, "network.openURL");
    double now = h.engine.timeMs();
    if (h.shutDown || !h.config.urlOpener || (h.lastLinkMs >= 0 && now - h.lastLinkMs < kLinkGapMs)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    bool ok = h.config.urlOpener->openUrl(url).ok();
    if (ok) h.lastLinkMs = now;
    lua_pushboolean(L, ok);
    return 1;
}

}  // namespace

void removeDownloads(GameHost::Impl& h) {
    if (h.temporaryName.empty()) return;
    // The name is the host's own and plain, and remove_all takes links away without following them.
    std::error_code ec;
    std::filesystem::remove_all(Paths::temporaryDir() / h.temporaryName, ec);
}

void openNetwork(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, lua_gettop(L),
                 {entry<netGet>("get"), entry<netDownload>("download"), entry<netOpenUrl>("openURL")}, &h);
    lua_setglobal(L, "network");
}

}  // namespace engine::lua
