// Looks blocks: the image an object shows.

#include "lurvando/game/blocks.h"

#include "lurvando/frame/storage/luaString.h"

namespace lurvando::game::blocks {

// The next image of the object's list, the first after the last; nothing for fewer than two
// images. The new image keeps the object's size in percent.
BlockCode nextImage(const BlockRecord&, BuildContext& ctx) {
    if (ctx.images.size() < 2) return {};
    const std::string& t = ctx.target;
    std::string count = std::to_string(ctx.images.size());
    std::string code;
    code += t + ".numberImage = (" + t + ".numberImage == " + count + ") and 1 or (" + t + ".numberImage + 1)\n";
    code += "local path = " + luaString(ctx.objectFolder + "/image_") + " .. listImages[" + t + ".numberImage] .. \".png\"\n";
    code += t + ".image_path = path\n";
    code += t + ":setFillImage(path, \"documents\")\n";
    code += t + ".origWidth, " + t + ".origHeight = getImageProperties(path, \"documents\")\n";
    code += t + ".width = " + t + ".origWidth * " + t + ".property_size / 100\n";
    code += t + ".height = " + t + ".origHeight * " + t + ".property_size / 100";
    return {code, {}, {}};
}

}  // namespace lurvando::game::blocks
