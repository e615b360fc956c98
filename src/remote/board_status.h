// What a running board tells `sonikeys --status` and `--list`: which board it is, its bank,
// what plays and whether a macro is being recorded; carried as one line of text.
#pragma once

#include "base/system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace remote {

enum class PlayState { Stopped, Playing, Paused, Repeating };

struct BoardStatus {
    std::int64_t pid = 0;
    std::int64_t started_ns = 0; // wall clock at start: the board started last is the default
    std::string directory;       // the board's current directory
    int bank = 0;
    std::string bank_name;
    PlayState state = PlayState::Stopped;
    char key = 0; // the key of the sound under way; 0 when stopped
    std::string file;
    bool recording = false;
    std::string midi; // what the board's MIDI input is doing, or why it has none

    bool operator==(const BoardStatus &) const = default;
};

// The part of the status that the program state and the driver give.
void read_board_status(base::System &sys, BoardStatus &status);

std::string encode_status(const BoardStatus &status);
std::optional<BoardStatus> decode_status(std::string_view text);

std::string_view play_state_name(PlayState state);
// One line for a status bar: `bank 2 "Kit two": playing c KICK.VOC, recording`.
std::string status_line(const BoardStatus &status);
// The same as one JSON object.
std::string status_json(const BoardStatus &status);
// A row of `sonikeys --list`: pid, directory, bank and state, separated by tabs.
std::string list_row(const BoardStatus &status);

} // namespace remote
