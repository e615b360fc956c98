// The program-wide variables through which every subsystem works together. There is one
// instance per run (owned by main, handed to every part by reference); the names are the
// old program's own so that a reader finds each one with grep.
#pragma once

#include "base/short_string.h"
#include "host/exit_chain.h"
#include "host/keyboard.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace base {

constexpr int SlotCount = 46;
constexpr int SlotsPerColumn = 23;
constexpr std::uint8_t NoKey = 1; // marks "no key" in CH and "nothing loaded" in LASTSOUND
constexpr std::uint8_t EscapeKey = host::EscapeKey;

// DOS cut directories at 86 characters; on Linux the current directory alone is often longer,
// so a directory holds any path the host's calls take (PATH_MAX less its terminating zero)
// and the separator after it.
constexpr std::size_t DirectoryMax = 4096;
using DirectoryString = ShortString<DirectoryMax>;

// An array indexed from 1, as the old program counts slots and macro entries.
template <class T, std::size_t N> class OneBased {
public:
    T &operator[](std::size_t i) { return items_.at(i - 1); }
    const T &operator[](std::size_t i) const { return items_.at(i - 1); }
    static constexpr std::size_t size() { return N; }
    void fill(const T &value) { items_.fill(value); }

private:
    std::array<T, N> items_{};
};

struct ProgramState {
    // Run control
    bool STOPSCREEN = false;
    bool FULLSTOP = false;
    host::ExitProcedure OLDEXITPROC;
    std::int16_t CODE = 0;

    // Sound table and banks
    OneBased<ShortString<12>, SlotCount> FILENAME;
    OneBased<ShortString<30>, SlotCount> SOUNDNAME;
    std::uint8_t SOUNDBANK = 0;
    ShortString<15> SOUNDBANKNAME;
    DirectoryString SOUNDDIRECTORY;

    // Sound buffer and playback
    std::byte *SOUND = nullptr;
    std::int32_t MAXSOUNDSIZE = 0;
    std::uint8_t SOUNDNUMBER = 0;
    std::uint8_t LASTSOUND = 0;
    // How many bytes of the file now in SOUND the last load read: the driver plays no byte
    // past them, so that a cut-off file never plays what an earlier one left in the buffer.
    std::int32_t sound_bytes = 0;
    // The key's file is of a streamed format: the driver plays it from the file, not from SOUND.
    bool sound_streamed = false;
    bool PAUSE = false;

    // Screen and keys
    bool SCREEN = false;
    std::uint8_t CH = 0;

    // Voice driver
    DirectoryString CTVOICEDIRECTORY;
    std::uint16_t SBINTER = 0;
    std::uint16_t SBADDR = 0;
    std::byte *VOCDRIVERPOINTER = nullptr;
    std::int32_t VOCDRIVERSIZE = 0;
    // Written by the audio back end: 0xFFFF on a start and 0 on a stop or an end on the key
    // loop's thread, a marker's value and the end of a sound on its own; every test loads it
    // afresh.
    std::atomic<std::uint16_t> VOCSTATUSWORD{0};
    bool VOCDRIVERINSTALLED = false;

    // Macro recorder
    bool MACRORECORD = false;
    std::uint8_t MACROCOUNT = 0;
    OneBased<std::uint8_t, 10> MACROFILE;
    OneBased<std::int32_t, 10> MACROTIME;
    std::int32_t STARTTIMER = 0;
    // Which of the ten kept macros the recording under way fills (the digit answered).
    std::uint8_t macro_number = 0;
    // The status line holds a notice (a macro that could not be saved) until the next key.
    bool status_notice = false;
};

// The slot of the current key: a-w are slots 1-23, A-W slots 24-46 (8-bit arithmetic).
std::uint8_t CONVSN(const ProgramState &state);

// The slot a key character names, or 0 for a character that names none.
int slot_for_key(std::uint8_t key);

} // namespace base
