#include <gtest/gtest.h>

#include "engine/services/clipboard/Clipboard.h"
#include "engine/testing/Harness.h"

using namespace engine;
using engine::services::SdlClipboard;

// The SDL form round-trips UTF-8 through the window system's clipboard (headless: SDL's own).
TEST(SdlClipboard, RoundTripsCyrillicText) {
    engine::testing::Harness h;
    ASSERT_TRUE(h.ready());
    SdlClipboard clipboard;
    ASSERT_TRUE(clipboard.setText("Привет, мир\nвторая строка"));
    EXPECT_EQ(clipboard.text(), "Привет, мир\nвторая строка");
    ASSERT_TRUE(clipboard.setText(""));
    EXPECT_EQ(clipboard.text(), "");
}
