/*
 * Cuts text to a ShortString's maximum length by constructor and by assign, and joins it with
 * plain text into a result that has no such limit.
 */
#include "base/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortString, KeepsTheFirstCharactersUpToItsMaximum) {
    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string long_name(300, 'x');
    // clang-format 14 crashes aligning this table.
    // clang-format off
    const Case cases[] = {
        {"",                 ""},
        {"KICK.VOC",         "KICK.VOC"},
        {"THUNDERSTORM",     "THUNDERSTORM"},
        {"THUNDERSTORM.VOC", "THUNDERSTORM"},
        {long_name,          long_name.substr(0, 12)},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        base::ShortString<12> name(std::string_view{c.text});
        EXPECT_EQ(name.str(), c.kept);
        // Shortens the name first, so that assign() can't pass on characters the constructor left
        // there.
        name = "A";
        name.assign(c.text);
        EXPECT_EQ(name.str(), c.kept);
    }
}

TEST(ShortString, JoinsWithTextWithoutCuttingTheResult) {
    // Five characters for a maximum of four: the x is dropped, so the joins below see "/sb/".
    const base::ShortString<4> directory = "/sb/x";
    const base::ShortString<12> file = "KICK.VOC";
    EXPECT_EQ(directory + file, "/sb/KICK.VOC");
    EXPECT_EQ(directory + std::string_view("more"), "/sb/more");
    EXPECT_EQ(std::string_view("c:") + directory, "c:/sb/");
}

} // namespace
