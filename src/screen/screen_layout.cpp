/*
 * Draws the title line, the status line, the slot list and the information panels on a text screen
 * of 80 columns and 25 rows. LISTFILES redraws the title through MESSAGE and then fills rows 2 to
 * 24 in one of two layouts. Positions count from the corner of the window last set. That window
 * and the colours are not put back afterwards, so code that writes next must set its own.
 */
#include "screen/screen_layout.h"
#include "base/program_state.h"
#include "screen/text_console.h"

#include <string>

namespace screen {

namespace {

void write_labels(TextConsole &console, int upper_column) {
    console.TEXTCOLOR(YELLOW);
    for (int row = 1; row <= base::SlotsPerColumn; ++row) {
        console.GOTOXY(1, row);
        console.write(std::string{static_cast<char>('a' + row - 1), ':'});
    }
    for (int row = 1; row <= base::SlotsPerColumn; ++row) {
        console.GOTOXY(upper_column, row);
        console.write(std::string{static_cast<char>('A' + row - 1), ':'});
    }
}

// Reads texts from entry 1 to SlotCount, leaving entry 0 out. A text starts three columns after
// its label, 24 after 21 or 44 after 41, which leaves a blank behind the colon.
template <class Texts>
void write_slot_texts(TextConsole &console, const Texts &texts, int right_column) {
    console.TEXTCOLOR(WHITE);
    for (int slot = 1; slot <= base::SlotsPerColumn; ++slot) {
        console.GOTOXY(4, slot);
        console.write(texts[static_cast<std::size_t>(slot)]);
    }
    for (int slot = base::SlotsPerColumn + 1; slot <= base::SlotCount; ++slot) {
        // The second column starts again at the top: slot SlotsPerColumn + 1 goes to row 1.
        console.GOTOXY(right_column, slot - base::SlotsPerColumn);
        console.write(texts[static_cast<std::size_t>(slot)]);
    }
}

} // namespace

void MESSAGE(TextConsole &console, int kind, std::string_view text, bool blink) {
    console.TEXTCOLOR(blink ? WHITE + BLINK : WHITE);
    if (kind == TitleLine) {
        console.WINDOW(1, 1, 60, 1);
        console.TEXTBACKGROUND(BLACK);
    } else if (kind == StatusLine) {
        console.WINDOW(1, 25, 80, 25);
        console.TEXTBACKGROUND(BROWN);
    } else {
        return;
    }
    console.CLRSCR();
    console.write(text);
}

void SHOWINFORMATION(TextConsole &console) {
    console.WINDOW(40, 2, 80, 7);
    console.TEXTBACKGROUND(RED);
    console.TEXTCOLOR(WHITE);
    console.CLRSCR();
    console.writeln();
    console.writeln("            SONIKEYS.EXE   III");
    console.writeln();

    console.WINDOW(40, 8, 80, 18);
    console.TEXTBACKGROUND(BLACK);
    console.TEXTCOLOR(LIGHTCYAN);
    console.CLRSCR();
    static constexpr std::string_view PanelLines[] = {
        "",
        "  A-W    Plays appropriate sound file",
        "  a-w    Plays appropriate sound file",
        "",
        "  F1-F10 Switch to different sound bank",
        "",
        "  TAB    Toggle wide/narrow display",
        "  ALT-H  Help screen",
        "",
        "  ESC    Exits program",
    };
    // Ten lines in a window of eleven rows: the line end after the last one still lands inside it,
    // so the panel does not scroll.
    for (const std::string_view line : PanelLines)
        console.writeln(line);
}

void LISTFILES(base::System &sys) {
    base::ProgramState &st = sys.state;
    TextConsole &console = sys.console;
    const std::string title =
        "SOUND BANK # " + std::to_string(st.SOUNDBANK) + "  --  " + st.SOUNDBANKNAME.str();
    MESSAGE(sys.console, TitleLine, title, false);

    if (st.SCREEN) {
        // Column 21 carries the upper-case labels, so it is left out of the clearing.
        console.WINDOW(1, 2, 20, 24);
        console.TEXTBACKGROUND(BLUE);
        console.CLRSCR();
        console.WINDOW(22, 2, 39, 24);
        console.CLRSCR();
        // One window from column 1 spans both columns, so that columns 21 and 24 are the screen's
        // own.
        console.WINDOW(1, 2, 50, 24);
        write_labels(console, 21);
        write_slot_texts(console, st.FILENAME, 24);
        // Drawn after the names, so that the panels from column 40 on cover whatever a long name
        // put there.
        SHOWINFORMATION(sys.console);
        console.WINDOW(40, 19, 80, 24);
        console.TEXTBACKGROUND(BLUE);
        console.TEXTCOLOR(WHITE);
        console.CLRSCR();
    } else {
        console.WINDOW(1, 2, 80, 24);
        console.TEXTBACKGROUND(BLUE);
        console.CLRSCR();
        write_labels(console, 41);
        write_slot_texts(console, st.SOUNDNAME, 44);
    }
}

} // namespace screen
