/*
 * Explains on screen why the board cannot go on, then ends the program with the report's code as
 * its exit code. ERROR is the way in: it clears STOPSCREEN, has write_report choose the text by
 * code, and halts through the exit chain. The two card-setting reports go on to
 * write_card_setting_report, and the text is put together from coloured pieces by write_line. A
 * code without a text still ends the program, only with no explanation.
 */
#include "control/fatal_error.h"

#include "base/program_state.h"
#include "host/exit_chain.h"
#include "host/heap_arena.h"
#include "screen/text_console.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace control {

namespace {

using screen::BROWN;
using screen::GREEN;
using screen::LIGHTRED;
using screen::WHITE;
using screen::YELLOW;

using Piece = std::pair<int, std::string_view>;

// The colour is set before each piece, so one line can mix colours, and the line ends only after
// the last piece; an empty list gives a blank line. The last colour stays in force on the console.
// A piece only views its text, so the text must live until the call returns.
void write_line(screen::TextConsole &console, std::initializer_list<Piece> pieces) {
    for (const auto &[colour, text] : pieces) {
        console.TEXTCOLOR(colour);
        console.write(text);
    }
    console.writeln();
}

// Reports 1001 and 1002 share their frame and differ in four lines.
void write_card_setting_report(screen::TextConsole &console, bool port) {
    if (port)
        write_line(console, {
                                {WHITE, "Port address doesn't seem to be correct."}
        });
    else
        write_line(console, {
                                {WHITE, "Interrupt doesn't seem to be correct."}
        });
    console.writeln();
    write_line(console,
               {
                   {LIGHTRED, "Your Sound Blaster card may be in use by another program, or"}
    });
    write_line(console, {
                            {GREEN, "[ If so, quit that program or operating environment and"}
    });
    write_line(console, {
                            {GREEN, port ? "  try running Sonikeys.EXE again ] "
                                         : "  try running Sonikeys.EXE again. ] "}
    });
    console.writeln();
    // The advice names the parameter that fits the report: /Annn for the address (1001), /In for
    // the interrupt (1002). Both branches stop at ", or", and the shared lines below finish that
    // sentence, so a new ending in either branch must still lead into them.
    if (port) {
        write_line(
            console,
            {
                {LIGHTRED, "Your CT-VOICE.DRV may be set to another port address or corrupt."}
        });
        write_line(console, {
                                {GREEN, "[ Try changing the address using the parameter "},
                                {BROWN, "/Annn"                                          },
                                {GREEN, "  Hex values must be entered as "               },
                                {BROWN, "$nnn"                                           },
                                {GREEN, " and decimal values as "                        },
                                {BROWN, "nnn"                                            },
                                {GREEN, ", or"                                           }
        });
    } else {
        write_line(console, {
                                {LIGHTRED,
                                 "Your CT-VOICE.DRV may be set to another interrupt or corrupt."}
        });
        write_line(console, {
                                {GREEN, "[ Try changing the interrupt using the parameter "},
                                {BROWN, "/In"                                              },
                                {GREEN, ", or"                                             }
        });
    }
    write_line(console,
               {
                   {GREEN, "  specify another CT-VOICE.DRV in another directory using the "}
    });
    write_line(console, {
                            {GREEN, "  parameter "},
                            {BROWN, "/Cdirectory" },
                            {GREEN, " ]"          }
    });
}

void write_report(base::System &sys, std::uint16_t code) {
    screen::TextConsole &console = sys.console;
    // Held in a named string because the pieces only view it. It is the largest free block at the
    // time of the report, in bytes and without a unit: 65536 is written as "65536".
    const std::string largest_block = std::to_string(sys.heap.largest_free_block());
    switch (code) {
    case NoCard:
        write_line(console, {
                                {WHITE, "Sound Blaster card doesn't seem to be present."}
        });
        console.writeln();
        return;
    case WrongPort:
        write_card_setting_report(console, true);
        return;
    case WrongInterrupt:
        write_card_setting_report(console, false);
        return;
    case DriverFileMissing: {
        // No separator is put in here, so the directory must already end in one: "/sb/" gives
        // "/sb/CT-VOICE.DRV".
        const std::string path = sys.state.CTVOICEDIRECTORY + "CT-VOICE.DRV";
        write_line(console, {
                                {WHITE,  "CT-VOICE.DRV is not located in implied directory "},
                                {YELLOW, path                                               }
        });
        return;
    }
    case CannotDeallocate:
        write_line(console, {
                                {WHITE, "Can't deallocate memory correctly!"}
        });
        write_line(console, {
                                {WHITE, "Memory may not respond correctly!"}
        });
        return;
    case NoMemoryForDriver:
        write_line(console,
                   {
                       {WHITE, "There is not enough memory to allocate for CT-VOICE driver."}
        });
        write_line(console, {
                                {WHITE, largest_block}
        });
        return;
    case NoMemoryForSound:
        write_line(console, {
                                {WHITE, "There is not enough memory to allocate for Sound file."}
        });
        write_line(console, {
                                {WHITE, largest_block}
        });
        return;
    default:
        // Codes 1 to 999 show just their number, such as "Runtime error 203"; 0 or 1007 writes
        // nothing. The joined string is a temporary that lasts until the whole call has finished,
        // which is long enough for the view in the piece.
        if (code >= 1 && code <= 999)
            write_line(console, {
                                    {WHITE, "Runtime error " + std::to_string(code)}
            });
        return;
    }
}

} // namespace

// STOPSCREEN has to be false before halt: CUSTOMEXIT, once installed as exit procedure, clears the
// screen when it is true and would wipe out the report. The false flag also makes it write the
// parameter hint below the report.
void ERROR(base::System &sys, std::uint16_t W) {
    sys.state.STOPSCREEN = false;
    sys.console.TEXTCOLOR(WHITE);
    write_report(sys, W);
    sys.exit.halt(W);
}

} // namespace control
