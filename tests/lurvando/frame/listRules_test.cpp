/*
 * Checks the rules behind editable lists: which names are accepted or proposed, and how a dragged
 * row's y becomes a slot or a step. The group layout is a sequence: applyGroupVisibility marks the
 * hidden rows, stackShownRows places the rest, and lastShownBottom reads the positions that were
 * set. Positions are row centres, measured in multiples of the row height h.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/listRules.h"
#include "lurvando/frame/words.h"

using namespace lurvando;

// checkName returns the message to show, and an empty text means the name is accepted. Upper and
// lower case count as different, so "A" is free beside "a".
TEST(ListRules, NamesChecksLineBreaksAndFirstFreeNames) {
    EXPECT_EQ(checkName("", {"a"}), words(18));
    EXPECT_EQ(checkName("a", {"a", "b"}), words(15));
    EXPECT_EQ(checkName("A", {"a"}), "");
    // A name typed over lines is checked as it will be stored, with blanks for the breaks.
    struct Typed {
        const char* typed;
        const char* expect;
    };
    // The second name has two blanks. "a\r\n\nb" holds two breaks, because \r\n counts as one, and
    // so collides with it. The doubled break in the last row gives two blanks where the taken name
    // has one, so that name is free.
    const std::vector<std::string> taken = {"Большой пёс", "a  b"};
    for (auto c : {Typed{"Большой\nпёс", words(15).c_str()}, Typed{"Большой\r\nпёс", words(15).c_str()},
                   Typed{"Большой\rпёс", words(15).c_str()}, Typed{"a\n\nb", words(15).c_str()},
                   Typed{"a\r\n\nb", words(15).c_str()}, Typed{"Большой\n\nпёс", ""}})
        EXPECT_EQ(checkName(c.typed, taken), c.expect) << c.typed;
    struct Case {
        const char* in;
        const char* out;
    };
    for (auto c : {Case{"a\r\nb", "a b"}, Case{"a\nb\rc", "a b c"}, Case{"\n\n", "  "}, Case{"plain", "plain"}})
        EXPECT_EQ(replaceLineBreaks(c.in), c.out) << c.in;
    struct Unique {
        std::vector<std::string> taken;
        const char* expect;
    };
    // The plain name is tried first, then the numbers from 1 up, and the first gap is taken: with
    // the plain name and (2) in use, the answer is (1).
    const Unique table[] = {
        {{}, "Сцена"},
        {{"Сцена"}, "Сцена (1)"},
        {{"Сцена", "Сцена (1)"}, "Сцена (2)"},
        {{"Сцена (1)"}, "Сцена"},
        {{"Сцена", "Сцена (2)"}, "Сцена (1)"},
    };
    for (auto& u : table) EXPECT_EQ(uniqueName("Сцена", u.taken), u.expect);
}

TEST(ListRules, SceneSlotsFollowTheRoundingRule) {
    const double h = 192;
    struct Case {
        double y;
        int slot;
    };
    // Slot k while the centre lies from the rest of k - 1 (included) to the rest of k (excluded).
    const Case cases[] = {{-500, 1}, {0, 1}, {h * 0.5 - 1, 1}, {h * 0.5, 2}, {h * 1.5 - 1, 2},
                          {h * 1.5, 3}, {h * 2.4, 3}, {h * 10, 3}};
    // With h = 192 the rests lie at 96, 288 and 480, so y = 95 gives slot 1 and y = 96 gives slot
    // 2. Values beyond either end are held to slots 1 and 3.
    for (auto c : cases) EXPECT_EQ(sceneSlotFor(c.y, h, 3), c.slot) << c.y;
}

TEST(ListRules, ObjectLayoutAroundClosedGroupsAndTheStepRule) {
    const double h = 192;
    // background, object, open header, member, closed header, member, member
    std::vector<ObjectsRow> rows = {{false, true, false, h, h / 2}, {false, true, false, h, 0},
                                   {true, true, false, h / 2, 0},  {false, true, false, h, 0},
                                   {true, false, false, h / 2, 0}, {false, true, false, h, 0},
                                   {false, true, false, h, 0}};
    // This must run before the stacking, which leaves no room for hidden rows. Membership goes by
    // position: the rows after a header belong to it.
    applyGroupVisibility(rows);
    std::vector<bool> hidden;
    for (auto& r : rows) hidden.push_back(r.hidden);
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, false, false, true, true}));
    // The second argument is the top edge of the first row below the background: 1.5 h plus half a
    // row puts the centre of row 1 at 2 h. Headers are half as tall, so their centre lies h / 4
    // below their top.
    stackShownRows(rows, 1.5 * h);
    EXPECT_DOUBLE_EQ(rows[1].aimPosY, 2 * h);
    EXPECT_DOUBLE_EQ(rows[2].aimPosY, 2.5 * h + h / 4);
    EXPECT_DOUBLE_EQ(rows[3].aimPosY, 3 * h + h / 2);
    EXPECT_DOUBLE_EQ(rows[4].aimPosY, 4 * h + h / 4);
    EXPECT_DOUBLE_EQ(lastShownBottom(rows), 4.5 * h);

    struct Step {
        int s, n;
        double y;
        int t;
    };
    const double rest = 3 * h;
    // The target is the neighbouring position, and 0 means no move. With the rest at 576, y = 480
    // is exactly half a row away and stays, while 479 steps to 2. Position 2 cannot rise into the
    // background's place, and the last row cannot go further down.
    const Step steps[] = {{3, 5, rest - h / 2 - 1, 2}, {3, 5, rest - h / 2, 0}, {2, 5, 0, 0},
                          {3, 5, rest + h / 2 + 1, 4}, {5, 5, rest + h, 0},     {3, 5, rest, 0}};
    for (auto st : steps) EXPECT_EQ(objectStepTarget(st.s, st.n, rest, h, st.y), st.t) << st.s << " " << st.y;
}
