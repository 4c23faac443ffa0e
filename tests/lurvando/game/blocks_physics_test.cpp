// Physics blocks in running games: the signs of velocities and gravity, jumpYIf at rest and while
// rising, rebuilds that keep their settings and take the new size, collision heads one frame late
// with the other object's name (once per pair, also for a concave outline), the count of contacts,
// a body removed inside its own handler, and pictures that cannot be traced.

#include <gtest/gtest.h>

#include <functional>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

// A w x h PNG whose pixels are opaque where `opaque` says.
bool writeShape(const std::filesystem::path& file, int w, int h, const std::function<bool(int, int)>& opaque) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = 40, p[1] = 90, p[2] = 200, p[3] = opaque(x, y) ? 255 : 0;
        }
    bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

inline std::string choice(const std::string& kind, const std::string& value) {
    return R"([")" + kind + R"(",")" + value + R"("])";
}
inline std::string objectChoice(int id) { return R"(["objects",)" + std::to_string(id) + "]"; }
inline std::string head(const std::string& name, const std::vector<std::string>& params,
                        const std::vector<std::string>& blocks) {
    std::string s = blk(name, params);
    for (const auto& b : blocks) s += "," + b;
    return s;
}
inline std::string script(const std::vector<std::string>& heads) {
    std::string s = "[";
    for (const auto& h : heads) s += (s.size() > 1 ? "," : "") + h;
    return s + "]";
}
inline std::string body(const std::string& type) { return blk("addBody", {choice("typeBody", type)}); }
inline std::string at(const std::string& x, const std::string& y) { return blk("setPosition", {num(x), num(y)}); }
inline std::string countInto(int var) { return blk("editVariable", {gvar(var), num("1")}); }

class PhysicsBlocks : public BlocksFixture {
protected:
    // Object 1 is the background; object 2 runs `mover` with a 40 x 40 picture; object 3, when
    // given a script, is a 600 x 40 floor; object 4, when given one, a 40 x 40 block.
    void scene(const std::string& mover, const std::string& floor = "", const std::string& fourth = "") {
        std::map<int, std::string> objs = {{1, "[]"}, {2, mover}};
        if (!floor.empty()) objs[3] = floor;
        if (!fourth.empty()) objs[4] = fourth;
        writeSimpleProject(objs);
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])");
        images(2, {{40, 40}});
        if (!floor.empty()) images(3, {{600, 40}});
        if (!fourth.empty()) images(4, {{40, 40}});
    }
    // The standard floor: static, without bounce (the larger bounce of a pair counts), its top at
    // game y -280.
    static std::string floorScript() {
        return script({head("start", {}, {at("0", "-300"), body("static"), blk("setElasticity", {num("0")})})});
    }
    std::string o(std::size_t i) { return objectExpr(i); }
    double num2(const std::string& expr) { return std::stod(value(expr)); }
    // Display velocity (y down) of the mover.
    double vx() { return num2("(select(1, " + o(1) + ":getLinearVelocity()))"); }
    double vy() { return num2("(select(2, " + o(1) + ":getLinearVelocity()))"); }
};

TEST_F(PhysicsBlocks, VelocityAndGravitySignsFollowGameY) {
    const struct {
        const char* name;
        std::vector<std::string> blocks;
        double vx, vy;  // display velocity after the blocks (y down)
    } cases[] = {
        {"jump up", {blk("jump", {num("0"), num("50")})}, 0, -50},
        {"jump right", {blk("jump", {num("30"), num("0")})}, 30, 0},
        {"speed down left", {blk("speedStepsToSecoond", {num("-10"), num("-20")})}, -10, 20},
        {"jumpX keeps the vertical", {blk("jump", {num("0"), num("50")}), blk("jumpX", {num("30")})}, 30, -50},
        {"jumpY keeps the horizontal", {blk("jump", {num("30"), num("0")}), blk("jumpY", {num("40")})}, 30, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> blocks = {body("dynamic"), blk("setGravityAllObjects", {num("0"), num("0")})};
        blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
        scene(script({head("start", {}, blocks)}));
        play();
        harness->step(2);
        EXPECT_NEAR(vx(), c.vx, 1e-3);
        EXPECT_NEAR(vy(), c.vy, 1e-3);
        runner->leave();
    }
    // Gravity with game y up: (0, -9.8) pulls down the screen, (3, 9.8) up and to the right.
    const struct {
        const char* gx;
        const char* gy;
        int dx, dy;  // signs of the display move
    } gravity[] = {{"0", "-9.8", 0, 1}, {"3", "9.8", 1, -1}};
    for (const auto& g : gravity) {
        SCOPED_TRACE(std::string(g.gx) + ", " + g.gy);
        scene(script({head("start", {}, {body("dynamic"), blk("setGravityAllObjects", {num(g.gx), num(g.gy)})})}));
        play();
        harness->step(20);
        auto sign = [](double v) { return std::fabs(v) < 1e-3 ? 0 : v > 0 ? 1 : -1; };
        EXPECT_EQ(sign(obj(1).x), g.dx);
        EXPECT_EQ(sign(obj(1).y), g.dy);
        runner->leave();
    }
}

TEST_F(PhysicsBlocks, JumpYIfJumpsAtRestAndNotWhileRising) {
    // After a second on the floor, two passes of one frame each: the first finds the body at rest
    // and jumps at 300; the second, a frame later while it rises, would jump at 900.
    scene(script({head("start", {}, {at("0", "-240"), body("dynamic"), blk("setVariable", {gvar(1), num("300")}),
                                      blk("timer", {num("1"), num("1")}), blk("repeat", {num("2")}),
                                      blk("jumpYIf", {readVar(1)}), blk("setVariable", {gvar(1), num("900")}),
                                      blk("endRepeat"), blk("endTimer")})}),
          floorScript());
    play();
    harness->step(60);
    EXPECT_NEAR(obj(1).y, 280 - 20, 1.0);  // resting on the floor
    EXPECT_NEAR(vy(), 0, 1.0);
    harness->step(3);
    EXPECT_EQ(var(1), 900);   // both passes ran
    EXPECT_LT(vy(), -250);    // jumped
    EXPECT_GT(vy(), -300.1);  // once
}

TEST_F(PhysicsBlocks, ARebuildKeepsItsSettingsAndTakesTheNewSize) {
    scene(script({head("start", {}, {at("0", "-240"), body("dynamic"), blk("setTypeRotate", {choice("typeRotate", "false")}),
                                      blk("setGravityScale", {num("0.5")}), blk("setElasticity", {num("0")}),
                                      blk("timer", {num("1"), num("1.5")}), blk("setSize", {num("200")}),
                                      blk("setWeight", {num("7")}), blk("endTimer")})}),
          floorScript());
    play();
    harness->step(80);
    EXPECT_NEAR(obj(1).y, 280 - 20, 1.0);
    harness->step(60);  // the size doubled at 1.5 s: the body grew with the picture
    EXPECT_NEAR(obj(1).width, 80, 1e-9);
    EXPECT_NEAR(obj(1).y, 280 - 40, 1.0);
    EXPECT_EQ(value(o(1) + ".isFixedRotation"), "true");
    EXPECT_EQ(value(o(1) + ".gravityScale"), "0.5");
    EXPECT_EQ(value(o(1) + ".physicsTable.density .. ' ' .. " + o(1) + ".physicsTable.bounce"), "7 0");
    runner->leave();

    // An image change rebuilds too: the stored outline stretched over the taller picture.
    scene(script({head("start", {}, {at("0", "-240"), body("dynamic"), blk("setElasticity", {num("0")}),
                                      blk("timer", {num("1"), num("1.5")}), blk("setImageToId", {num("2")}),
                                      blk("endTimer")})}),
          floorScript());
    images(2, {{40, 40}, {40, 100}});
    play();
    harness->step(140);
    EXPECT_NEAR(obj(1).height, 100, 1e-9);
    EXPECT_NEAR(obj(1).y, 280 - 50, 1.0);
    runner->leave();

    // A text gravity scale gives 0: the body floats.
    scene(script({head("start", {}, {body("dynamic"), blk("setGravityScale", {text("много")})})}));
    play();
    harness->step(30);
    EXPECT_EQ(value(o(1) + ".gravityScale"), "0");
    EXPECT_DOUBLE_EQ(obj(1).y, 0);
}

TEST_F(PhysicsBlocks, CollisionHeadsRunAFrameLateOncePerPairWithTheOtherName) {
    // A U-shaped picture: both legs land on the floor, one pair.
    std::string mover = script({head("start", {}, {at("0", "-230"), body("dynamic"), body("dynamic"), blk("setElasticity", {num("0")})}),
                                head("collision", {objectChoice(3)}, {countInto(1)}),
                                head("collision", {R"(["objects"])"}, {countInto(2)}),
                                head("collision", {objectChoice(4)}, {countInto(3)}),
                                head("endedCollision", {R"(["objects"])"}, {countInto(4)})});
    scene(mover, floorScript());
    ASSERT_TRUE(writeShape(docs / "project_1/scene_1/object_2/image_1.png", 90, 60,
                           [](int x, int y) { return x < 20 || x >= 70 || y < 20; }));
    play();
    int touchedAt = -1;
    for (int f = 0; f < 120 && touchedAt < 0; ++f) {
        harness->step(1);
        if (value(o(1) + ".isTouchObject") == "true") touchedAt = f;
    }
    ASSERT_GE(touchedAt, 0);
    EXPECT_EQ(var(1), 0);  // the listener has run; the heads wait for the next frame
    harness->step(1);
    EXPECT_EQ(var(1), 1);  // named 'object_3'
    EXPECT_EQ(var(2), 1);  // any object
    EXPECT_EQ(var(3), 0);  // another object's name
    harness->step(60);
    EXPECT_EQ(var(1), 1);  // addBody twice, two legs on the floor: still once
    EXPECT_EQ(var(4), 0);
    EXPECT_EQ(value(o(1) + ".isTouchObject"), "true");
}

TEST_F(PhysicsBlocks, TouchingHoldsWhileAnyContactLasts) {
    // The mover lies across the floor's right end and block 4 beside it, level with the floor;
    // block 4 loses its body at 1.5 s.
    std::string fourth = script({head("start", {}, {at("320", "-300"), body("static"), blk("setElasticity", {num("0")}),
                                                     blk("timer", {num("1"), num("1.5")}), body("noPhysic"),
                                                     blk("endTimer")})});
    std::string mover = script({head("start", {}, {at("270", "-200"), blk("setSize", {num("300")}), body("dynamic"),
                                                     blk("setElasticity", {num("0")})}),
                                head("endedCollision", {objectChoice(4)}, {countInto(1)})});
    scene(mover, floorScript(), fourth);
    play();
    harness->step(60);
    EXPECT_EQ(value(o(1) + ".physicsContacts"), "2");
    harness->step(40);
    EXPECT_EQ(var(1), 1);  // block 4 ended
    EXPECT_EQ(value(o(1) + ".physicsContacts"), "1");
    EXPECT_EQ(value(o(1) + ".isTouchObject"), "true");  // still on the floor
}

TEST_F(PhysicsBlocks, ABodyRemovedInItsOwnHandlerStopsThere) {
    std::string mover = script({head("start", {}, {at("0", "-200"), body("dynamic")}),
                                head("collision", {R"(["objects"])"}, {body("noPhysic"), countInto(1),
                                                                         blk("setWeight", {num("9")}),
                                                                         blk("jump", {num("0"), num("500")})}),
                                head("endedCollision", {R"(["objects"])"}, {countInto(2)})});
    scene(mover, floorScript());
    play();
    harness->step(90);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 1);  // the pair ended with the body
    // No body comes back: setWeight after "noPhysic" does nothing, the jump moves nothing.
    EXPECT_EQ(value(o(1) + ".bodyType"), "nil");
    EXPECT_EQ(value(o(1) + ".physicsTable.density"), "3");
    double y = obj(1).y;
    harness->step(10);
    EXPECT_DOUBLE_EQ(obj(1).y, y);
    EXPECT_EQ(value(o(1) + ".isTouchObject"), "false");
}

TEST_F(PhysicsBlocks, PicturesThatCannotBeTracedGiveBoxesAndNoPictureNoBody) {
    // A fully transparent picture: the object's box.
    scene(script({head("start", {}, {at("0", "-200"), body("dynamic")})}), floorScript());
    ASSERT_TRUE(writeShape(docs / "project_1/scene_1/object_2/image_1.png", 40, 40, [](int, int) { return false; }));
    play();
    harness->step(80);
    EXPECT_NEAR(obj(1).y, 280 - 20, 1.0);
    runner->leave();

    // A picture 4,000 pixels wide: its box too, nothing traced.
    scene(script({head("start", {}, {body("static")})}));
    images(2, {{4000, 20}});
    play();
    harness->step(2);
    EXPECT_EQ(value(o(1) + ".bodyType"), "static");
    runner->leave();

    // No picture at all: no body, no rebuild action; later body blocks do nothing.
    writeSimpleProject({{1, "[]"}, {2, script({head("start", {}, {body("dynamic"), blk("setWeight", {num("2")}),
                                                                   blk("jump", {num("5"), num("5")})})})}});
    play();
    harness->step(30);
    EXPECT_EQ(value("tostring(" + o(1) + ".bodyType) .. '|' .. tostring(" + o(1) + ".physicsReload)"), "nil|nil");
    EXPECT_DOUBLE_EQ(obj(1).y, 0);
}

}  // namespace
}  // namespace lurvando
