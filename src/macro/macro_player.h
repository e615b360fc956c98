// Macro playback as a small clock-driven state machine: started at a time of day, it hands
// out each key once its time has come, and can hold its clock while a sound loops. It plays
// nothing itself; the key loop asks it what is due and plays those keys as if pressed.
#pragma once

#include "macro/macro_book.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace macro {

enum class PlayerState {
    Idle,    // nothing to play
    Playing, // keys remain and the clock runs
    Held,    // keys remain and the clock stands still
};

class MacroPlayer {
public:
    // Plays the macro from its beginning, replacing whatever was playing; a macro without
    // keys leaves the player idle.
    void start(const Macro &macro, std::int32_t now_cs);
    void stop();
    // Stops the clock (while playing) or lets it run on from where it stood (while held).
    // A hold for a sound's endless repeat is seen some time after that sound began; the
    // clock then stands where it stood when the sound began, so that the next key follows
    // the sound's end at its recorded gap.
    void hold(std::int32_t now_cs);
    void resume(std::int32_t now_cs);
    // A sound began now, from a macro key or a pressed one.
    void sound_started(std::int32_t now_cs);
    // The board waited elapsed_cs for an answer (help screen, prompt): the clock stood still,
    // so every key still to come comes that much later.
    void lose_time(std::int32_t elapsed_cs);

    // The keys whose time has come by now_cs, in order, each handed out once; none while held.
    // Handing out the last key makes the player idle.
    std::vector<std::uint8_t> take_due(std::int32_t now_cs);
    // Hundredths until the next key is due (0 when it is due now); nullopt while idle or held.
    std::optional<std::int32_t> cs_until_next(std::int32_t now_cs) const;

    PlayerState state() const { return state_; }
    bool active() const { return state_ != PlayerState::Idle; }

private:
    std::int32_t macro_time_cs(std::int32_t now_cs) const;

    PlayerState state_ = PlayerState::Idle;
    std::vector<MacroStep> steps_;
    std::size_t next_ = 0;
    std::int32_t start_cs_ = 0;     // time of day at which the macro's clock read 0
    std::int32_t held_time_cs_ = 0; // the macro's clock when it was held
    std::optional<std::int32_t> sound_start_time_cs_; // the macro's clock when a sound began
};

} // namespace macro
