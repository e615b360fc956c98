// A whole program on fakes where hardware is missing: scripted keys, a recording driver, a
// settable clock; real files, a real heap arena and the real console model.
#pragma once

#include "base/program_state.h"
#include "base/system.h"
#include "host/dos_file_system.h"
#include "host/exit_chain.h"
#include "host/heap_arena.h"
#include "macro/macro_book.h"
#include "macro/macro_player.h"
#include "screen/text_console.h"
#include "support/fake_clock.h"
#include "support/fake_driver.h"
#include "support/scripted_keyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace support {

struct TestSystem {
    // A wait with a timeout lets that much time pass on the clock.
    explicit TestSystem(std::size_t memory_bytes = 65536) : heap(memory_bytes) {
        keyboard.on_timeout = [this](int timeout_ms) { clock.advance_cs((timeout_ms + 9) / 10); };
    }

    base::ProgramState state;
    ScriptedKeyboard keyboard;
    screen::TextConsole console{&keyboard};
    host::HeapArena heap;
    host::ExitChain exit;
    host::DosFileSystem files;
    FakeClock clock;
    FakeDriver driver;
    macro::MacroBook macro_book;
    macro::MacroPlayer macro_player;
    base::System sys{state, console, heap, exit, files, clock, driver, macro_book, macro_player};

    // Runs body until the program ends: its exit code, or nullopt when body returned or the
    // key script ran out.
    std::optional<int> run(const std::function<void()> &body) {
        try {
            body();
        } catch (const host::ProgramHalt &halt) {
            report = halt.report;
            return halt.code;
        } catch (const ScriptedKeyboard::Exhausted &) {
        }
        return std::nullopt;
    }
    std::string report;

    std::string text(int column, int row, int length) const {
        return console.row_text(row).substr(static_cast<std::size_t>(column - 1),
                                            static_cast<std::size_t>(length));
    }
    int fg(int column, int row) const {
        return screen::foreground_of(console.cell(column, row).attr);
    }
    int bg(int column, int row) const {
        return screen::background_of(console.cell(column, row).attr);
    }
    // Every slot from first_slot to the last has neither file name nor description.
    void expect_slots_empty_from(std::size_t first_slot) const {
        for (std::size_t s = first_slot; s <= base::SlotCount; ++s) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(state.FILENAME[s].empty());
            EXPECT_TRUE(state.SOUNDNAME[s].empty());
        }
    }
    bool blink(int column, int row) const { return screen::blinks(console.cell(column, row).attr); }
};

} // namespace support
