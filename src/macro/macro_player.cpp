/*
 * Keeps a macro's clock as the time of day at which it read 0, so the macro's time is now minus
 * that start, modulo one day. Resuming and lost time therefore only move the start, and the steps
 * keep their recorded times. While playing, next_ points at a step still to come: start() and
 * take_due() go idle when none is left.
 */
#include "macro/macro_player.h"

#include "macro/day_time.h"

namespace macro {

void MacroPlayer::start(const Macro &macro, std::int32_t now_cs) {
    steps_ = macro.steps;
    next_ = 0;
    start_cs_ = now_cs;
    sound_start_time_cs_.reset();
    state_ = steps_.empty() ? PlayerState::Idle : PlayerState::Playing;
}

void MacroPlayer::stop() {
    steps_.clear();
    next_ = 0;
    sound_start_time_cs_.reset();
    state_ = PlayerState::Idle;
}

void MacroPlayer::hold(std::int32_t now_cs) {
    if (state_ != PlayerState::Playing)
        return;
    held_time_cs_ = sound_start_time_cs_.value_or(macro_time_cs(now_cs));
    state_ = PlayerState::Held;
}

void MacroPlayer::resume(std::int32_t now_cs) {
    if (state_ != PlayerState::Held)
        return;
    // Puts the start held_time_cs_ before now: held at 150 and resumed at time of day 100, it
    // becomes 8639950, and the clock reads 150 again.
    start_cs_ = day_time_plus(now_cs, -held_time_cs_);
    sound_start_time_cs_.reset();
    state_ = PlayerState::Playing;
}

void MacroPlayer::sound_started(std::int32_t now_cs) {
    if (state_ == PlayerState::Playing)
        sound_start_time_cs_ = macro_time_cs(now_cs);
}

void MacroPlayer::lose_time(std::int32_t elapsed_cs) {
    // A held clock stands still anyway, and resumes from where it stood.
    if (state_ == PlayerState::Playing)
        start_cs_ = day_time_plus(start_cs_, elapsed_cs);
}

std::vector<std::uint8_t> MacroPlayer::take_due(std::int32_t now_cs) {
    std::vector<std::uint8_t> due;
    if (state_ != PlayerState::Playing)
        return due;
    const std::int32_t time_cs = macro_time_cs(now_cs);
    // Relies on steps in time order: the first one not yet due ends the loop. A late call hands
    // out several keys at once.
    while (next_ < steps_.size() && steps_[next_].time_cs <= time_cs)
        due.push_back(steps_[next_++].key);
    if (next_ == steps_.size())
        stop();
    return due;
}

std::optional<std::int32_t> MacroPlayer::cs_until_next(std::int32_t now_cs) const {
    if (state_ != PlayerState::Playing)
        return std::nullopt;
    const std::int32_t time_cs = macro_time_cs(now_cs);
    const std::int32_t due_cs = steps_[next_].time_cs;
    return due_cs > time_cs ? due_cs - time_cs : 0;
}

std::int32_t MacroPlayer::macro_time_cs(std::int32_t now_cs) const {
    return elapsed_cs(start_cs_, now_cs);
}

} // namespace macro
