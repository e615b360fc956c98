/*
 * Checks the text form of macros and the book that holds them. The MacroLine tests go from text to
 * steps and back and list what is refused. The MacroBook tests load a whole file, set single
 * digits and compare file_text() byte for byte, since a user's comments, faulty lines and line
 * ends must survive a change.
 */
#include "macro/macro_book.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using macro::Macro;
using macro::MacroBook;
using macro::MacroStep;

// The macro a line holds; the line parser is tested on its own.
Macro macro_of(std::string_view line) {
    // The digit read is dropped, so callers may write any; they use 0, as in "0 a:0 b:45" for the
    // macro of digit 3.
    const auto parsed = macro::parse_macro_line(line);
    EXPECT_TRUE(parsed.has_value()) << line;
    // A refused line fails the test but lets it go on with an empty macro.
    return parsed ? parsed->macro : Macro{};
}

TEST(MacroLine, ReadsWhatUsersWrite) {
    struct Case {
        const char *line;
        const char *as_written; // the macro read, written back
    };
    // Accepted at the edges: 8639999 is the largest time, eight steps the most, two steps may
    // share a time, and the length may equal the last step's time. Blanks and leading zeros are
    // not kept when written back.
    const Case cases[] = {
        {"3 a:0 b:45 c:120",                           "3 a:0 b:45 c:120"},
        {"0",                                          "0"               },
        {"9 W:8639999",                                "9 W:8639999"     },
        {"\t5  A:10\t b:10   ",                        "5 A:10 b:10"     },
        {"7 a:0 b:1 c:2 d:3 e:4 f:5 g:6 h:7 length:9",
         "7 a:0 b:1 c:2 d:3 e:4 f:5 g:6 h:7 length:9"                    },
        {"2 a:007 length:7",                           "2 a:7 length:7"  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = macro::parse_macro_line(c.line);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(macro::format_macro_line(parsed->digit, parsed->macro), c.as_written);
    }
    const auto parsed = macro::parse_macro_line("3 a:0 B:45 length:50");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->digit, 3);
    const std::vector<MacroStep> steps = {
        {'a', 0 },
        {'B', 45}
    };
    EXPECT_EQ(parsed->macro.steps, steps);
    EXPECT_EQ(parsed->macro.length_cs, 50);
}

TEST(MacroLine, RefusesAnythingElse) {
    // Among these are the nearest misses: time 8640000, a ninth step, a step earlier than the one
    // before it, and a length shorter than the last step or not at the end of the line.
    const char *const lines[] = {
        "",
        "   ",
        "# my macros",
        "10 a:0",
        "x a:0",
        "3a:0",
        "3 x:0",
        "3 aa:0",
        "3 a:",
        "3 a",
        "3 :5",
        "3 a:-5",
        "3 a:+5",
        "3 a:1.5",
        "3 a:8640000",
        "3 a:99999999",
        "3 a:50 b:40",
        "3 a:0 b:1 c:2 d:3 e:4 f:5 g:6 h:7 i:8",
        "3 a:0 length:10 b:20",
        "3 a:50 length:40",
        "3 a:0 length:5 length:5",
        "3 a:0 Length:5",
        "3 a:0 \x1a",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(macro::parse_macro_line(line).has_value());
    }
}

TEST(MacroLine, IsWrittenAsUsersReadIt) {
    Macro three;
    three.steps.push_back(MacroStep{'a', 0});
    three.steps.push_back(MacroStep{'b', 45});
    three.steps.push_back(MacroStep{'c', 120});
    EXPECT_EQ(macro::format_macro_line(3, three), "3 a:0 b:45 c:120");
    EXPECT_EQ(macro::format_macro_line(0, Macro{}), "0");
    Macro full;
    full.steps.push_back(MacroStep{'W', 5});
    // Written only when given: the macros above leave it alone and get no length at the end.
    full.length_cs = 300;
    EXPECT_EQ(macro::format_macro_line(8, full), "8 W:5 length:300");
}

TEST(MacroBook, KeepsEveryLineItDoesNotReplaceByteForByte) {
    // Mixes three kinds of line end, and the last line has none, so that any tidying would show.
    const std::string file = "# kept as it is\r\n"
                             "3 a:0 b:45\r\n"
                             "4 q:oops\n"
                             "5 c:10\r"
                             "3 d:1\r\n"
                             "\r\n"
                             "6 e:0";
    MacroBook book;
    book.load(file);
    EXPECT_EQ(book.file_text(), file);
    EXPECT_EQ(book.macro(3), macro_of("0 a:0 b:45")); // the first line for a digit wins
    // "q:oops" cannot be read, so digit 4 has no macro although its line stays in the file.
    EXPECT_EQ(book.macro(4), Macro{});
    EXPECT_EQ(book.macro(5), macro_of("0 c:10"));
    EXPECT_EQ(book.macro(6), macro_of("0 e:0"));

    // Takes the place of the first line for 3 and keeps its "\r\n"; the later "3 d:1" stays as it
    // was.
    book.set(3, macro_of("0 w:7"));
    // No readable line for 4 exists, so a new one goes to the end, and "6 e:0" first gets the line
    // end it lacked.
    book.set(4, macro_of("0 v:0"));
    EXPECT_EQ(book.file_text(), "# kept as it is\r\n"
                                "3 w:7\r\n"
                                "4 q:oops\n"
                                "5 c:10\r"
                                "3 d:1\r\n"
                                "\r\n"
                                "6 e:0\r\n"
                                "4 v:0\r\n");
    EXPECT_EQ(book.macro(3), macro_of("0 w:7"));
    EXPECT_EQ(book.macro(4), macro_of("0 v:0"));

    MacroBook reread;
    reread.load(book.file_text());
    for (int digit = 0; digit < 10; ++digit) {
        SCOPED_TRACE(digit);
        EXPECT_EQ(reread.macro(digit), book.macro(digit));
    }
}

TEST(MacroBook, NewLinesFollowTheFilesLineEnds) {
    MacroBook unix_file;
    unix_file.load("1 a:0\n");
    unix_file.set(2, macro_of("0 b:0"));
    EXPECT_EQ(unix_file.file_text(), "1 a:0\n2 b:0\n");

    MacroBook fresh;
    fresh.load("");
    // An empty macro still gets its line, the digit alone; with no line end to follow, "\r\n" is
    // used.
    fresh.set(2, {});
    EXPECT_EQ(fresh.file_text(), "2\r\n");
}

TEST(MacroBook, LoadingStartsAfresh) {
    MacroBook book;
    // Both this mark and the macro set next have to be gone after load().
    book.mark_file_unreadable();
    book.set(1, macro_of("0 a:0"));
    book.load("2 b:0\r\n");
    EXPECT_FALSE(book.file_unreadable());
    EXPECT_EQ(book.macro(1), Macro{});
    EXPECT_EQ(book.file_text(), "2 b:0\r\n");
}

} // namespace
