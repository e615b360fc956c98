// Names and descriptions written in UTF-8 (what a Linux disk and editor give) read as their
// letters on the board where code page 437 has them.
#include "sonikeys_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

TEST(Utf8Names, ShowAsTheirLettersInTheListTheDescriptionsAndTheStatusLine) {
    ScratchDir dir;
    dir.write_driver();
    dir.write("CAF\xC3\x89.VOC", voc_file());
    dir.write("SOUND.1", bank_file({"\xC3\x89t\xC3\xA9", ".\\",
                                    "CAF\xC3\x89.VOC;Caf\xC3\xA9 \xC2\xBD cr\xC3\xA8me",
                                    "\xC5\x90.VOC;\xE2\x82\xAC"}));
    PtyHarness term(sonikeys(dir, {"/B1"}));
    ASSERT_TRUE(wait_for_board(term)) << term.dump();

    EXPECT_EQ(term.row_text(1), "SOUND BANK # 1  --  \xC3\x89t\xC3\xA9");
    EXPECT_EQ(term.text(2, 4, 9), "CAF\xC3\x89.VOC ");
    EXPECT_EQ(term.text(2, 21, 2), "A:") << "the upper-case label stays where it was";
    // A letter that code page 437 lacks shows its bytes' glyphs, as before.
    EXPECT_EQ(term.text(3, 4, 6), "\xE2\x94\xBC\xC3\x89.VOC");

    term.send("a");
    ASSERT_TRUE(term.wait_for_text(playing_notice("CAF\xC3\x89.VOC"))) << term.dump();

    term.press(Key::Tab);
    ASSERT_TRUE(wait_for_wide_board(term)) << term.dump();
    EXPECT_EQ(term.text(2, 4, 13), "Caf\xC3\xA9 \xC2\xBD cr\xC3\xA8me ");
    EXPECT_EQ(term.text(2, 41, 2), "A:");
}

} // namespace
} // namespace e2e
