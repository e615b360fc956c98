#include "voice/stream/audio_stream.h"

#include "voice/channel_map.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace voice {

namespace {

constexpr std::size_t ChunkFrames = 256;       // frames asked of the source at a time
constexpr std::size_t MaxSourceChannels = 255; // FrameFormat::channels is 8 bits
constexpr std::size_t ConvertFrames = 4096;    // most frames one resampler call may emit
constexpr auto ShortestWait = std::chrono::microseconds(500);
// A source still reading its first frames is looked at again this soon, so that the key's
// sound starts as soon as they come; one that falls behind later, less often.
constexpr auto StarvedFirstWait = std::chrono::microseconds(100);
constexpr auto StarvedWait = std::chrono::milliseconds(2);
constexpr unsigned StarvedFirstLooks = 100;
// A device that takes and plays nothing for this long while frames wait counts as failed.
constexpr auto StallLimit = std::chrono::seconds(1);
// A sound waits this long for a failed device to come back before it ends; faults closer
// together than this count as one failure that goes on.
constexpr auto FailLimit = std::chrono::seconds(2);
// Stops, pauses and continues ramp over this long, so that the step into silence or out of
// it is no larger than the signal's own steps (down to about 30 Hz at full scale).
constexpr std::uint32_t RampMs = 5;

std::chrono::nanoseconds frames_to_duration(std::size_t frames, std::uint32_t rate_hz) {
    const auto ns = static_cast<std::int64_t>(static_cast<double>(frames) * 1e9 / rate_hz);
    return std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(ns), ShortestWait);
}

} // namespace

AudioStream::AudioStream(host::PcmOutput &pcm, host::ResamplerFactory factory,
                         const host::PcmConfig &config, std::chrono::milliseconds grace,
                         StreamClock &clock)
    : pcm_(pcm), factory_(std::move(factory)), clock_(clock), pool_(factory_, 0, 1), grace_(grace) {
    configure(config);
}

void AudioStream::configure(const host::PcmConfig &config) {
    config_ = config;
    rate_hz_ = config.sample_rate_hz;
    channels_ = std::max(1u, config.channels);
    period_frames_ = std::max<std::size_t>(1, config.period_frames);
    buffer_frames_ = std::max(period_frames_, config.buffer_frames);
    write_frames_ = std::max(period_frames_, buffer_frames_ / 2);
    silence_step_frames_ =
        std::min(buffer_frames_, std::max<std::size_t>(period_frames_, rate_hz_ / 200));
    history_frames_ = std::max<std::size_t>(rate_hz_ / 2, 4 * buffer_frames_);
    rendered_.assign(ChunkFrames * MaxSourceChannels, 0);
    staged_.assign(ChunkFrames * channels_, 0);
    fifo_ = FrameFifo(history_frames_ + period_frames_ + 2 * ConvertFrames, channels_);
    history_ = History(history_frames_, channels_);
    pacer_ = Pacer(rate_hz_);
    resampler_ = nullptr;
    resampler_rate_hz_ = 0;
    pool_ = ResamplerPool(factory_, rate_hz_, channels_);
    envelope_ =
        Envelope(std::clamp<std::size_t>(rate_hz_ * RampMs / 1000, 1, buffer_frames_), channels_);
    ramp_frames_ = envelope_.ramp_frames();
    // Made here so that no fade allocates on the audio path.
    mixed_.reserve(buffer_frames_ * channels_);
    fade_in_ = false;
    reports_delay_ = false;
    silence_.assign(buffer_frames_ * channels_, 0);
    silence_since_sound_ = 0;
    parked_frames_ = 0;
}

void AudioStream::restart() {
    // A fade not written yet (two starts in a row) is kept: the drop before it was silent.
    if (written_since_drop_) {
        envelope_.drop_fade();
        // What is heard next fades out, mixed into the first frames of the next sound. A
        // paused sound has faded already: only what the device gave back of it is left.
        const std::size_t unheard = take_back_queued();
        const std::size_t frames =
            std::min({fifo_.frames(), ramp_frames_, fade_in_ ? unheard : ramp_frames_});
        envelope_.keep_fade(fifo_.front(frames));
    }
    forget_sound();
}

void AudioStream::stop() {
    // The fade of a sound dropped for one that has not started yet is written alone; a paused
    // sound has faded out already.
    if (envelope_.fading_frames() > 0)
        write_fade_out();
    else if (written_since_drop_ && !fade_in_)
        fade_out_next(clock_.now());
    forget_sound();
}

void AudioStream::forget_sound() {
    release_resampler();
    staged_frames_ = 0;
    flushing_ = source_ended_ = drained_ = false;
    starved_ = false;
    starved_looks_ = 0;
    fade_in_ = false;
    fifo_.clear();
    history_.clear();
    if (!written_since_drop_)
        pacer_.reset();
    wrote_this_sound_ = false;
    failing_since_.reset();
    last_progress_ = clock_.now();
    idle_at_ = last_progress_ + grace_;
    last_available_ = 0;
    last_unheard_ = 0;
}

void AudioStream::fade_out_next(StreamClock::time_point now) {
    const std::size_t frames = std::min(fifo_.frames(), ramp_frames_);
    const std::span<std::int16_t> fade = fifo_.front_to_change(frames);
    envelope_.fade_out(fade);
    if (frames > 0 && device_open() && wait_for_room(frames, now)) {
        pcm_.write(fade);
        written_since_drop_ = true;
        pacer_.on_write(frames, clock_.now());
        history_.append(fade);
    }
    fifo_.consume(frames);
}

bool AudioStream::wait_for_room(std::size_t frames, StreamClock::time_point since) {
    for (;;) {
        const auto now = clock_.now();
        const std::size_t room = room_frames(now);
        if (room >= frames)
            return true;
        // What the device holds plays within a buffer's time; one that plays nothing is left.
        if (pcm_.failed() || now - since > StallLimit)
            return false;
        clock_.sleep_for(frames_to_duration(frames - room, rate_hz_));
    }
}

void AudioStream::write_fade_out() {
    if (envelope_.fading_frames() == 0 || !device_open())
        return;
    // Right after a drop the device has room for the whole ramp.
    pcm_.write(envelope_.take_fade());
    written_since_drop_ = true;
}

std::size_t AudioStream::take_back_queued() {
    // A few frames stay, so that the device does not run dry before the fade that follows
    // them is written: a device that runs dry steps to silence.
    const std::size_t queued = unheard_frames(clock_.now());
    const std::size_t kept = std::min(queued, period_frames_ / 4 + 1);
    const std::size_t back = pcm_.take_back(queued - kept);
    pacer_.take_back(back);
    const std::size_t silence = std::min(back, silence_since_sound_);
    silence_since_sound_ -= silence;
    const std::size_t sound = back - silence;
    const std::size_t unheard = std::min(sound, history_.frames());
    history_.take_newest(fifo_.open_front(unheard));
    return unheard;
}

std::size_t AudioStream::take_back_unheard(StreamClock::time_point now) {
    // A device that reports a delay knows best; the clock stands in for one that does not.
    const std::size_t dropped = or_paced(pcm_.drop_unheard(), now);
    const std::size_t sound = dropped - std::min(dropped, silence_since_sound_);
    const std::size_t unheard = std::min(sound, history_.frames());
    written_since_drop_ = false;
    pacer_.reset();
    silence_since_sound_ = 0;
    parked_frames_ = 0;
    history_.take_newest(fifo_.open_front(unheard));
    return unheard;
}

std::optional<std::uint16_t> AudioStream::fill(FrameSource &source) {
    std::optional<std::uint16_t> marker;
    // A ramp's worth more than a write: the frames a stop or a pause fades out. A sound's first
    // write waits for no more than a period's worth.
    const std::size_t target = (wrote_this_sound_ ? write_frames_ : period_frames_) + ramp_frames_;
    starved_ = false;
    while (fifo_.frames() < target && !drained_ && !starved_) {
        if (flushing_) {
            const std::size_t made = resampler_->flush(fifo_.room(ConvertFrames));
            fifo_.commit(made);
            if (made == 0) {
                release_resampler();
                flushing_ = false;
            }
        } else if (staged_frames_ > 0) {
            if (staged_rate_hz_ != resampler_rate_hz_ && resampler_ != nullptr)
                flushing_ = true; // the old rate's tail comes out before the new rate
            else
                convert_staged(target - fifo_.frames());
        } else if (source_ended_) {
            if (resampler_ != nullptr)
                flushing_ = true;
            else
                drained_ = true;
        } else {
            render_chunk(source, marker);
        }
    }
    return marker;
}

AudioStream::Step AudioStream::write_or_wait() {
    const auto now = clock_.now();
    if (!device_open())
        return wait_for_device(now);
    const std::size_t fading_frames = envelope_.fading_frames();
    // Nothing to write until the source's next frames come; the sound has not ended.
    if (starved_ && fading_frames == 0 && fifo_.frames() <= ramp_frames_) {
        if (pcm_.failed())
            return fail_device(now);
        ++starved_looks_;
        return {Next::Wait, starved_looks_ <= StarvedFirstLooks
                                ? std::chrono::nanoseconds(StarvedFirstWait)
                                : std::chrono::nanoseconds(StarvedWait)};
    }
    if (fifo_.frames() == 0 && fading_frames == 0) {
        const std::size_t unheard = unheard_sound_frames(now);
        if (pcm_.failed())
            return fail_device(now);
        if (unheard == 0) {
            on_device(DeviceEvent::PlayedOut, now);
            return {Next::Ended, {}};
        }
        if (stalled(now) && !keep_more_silence(now))
            return fail_device(now);
        // Silence behind the tail, so that the device does not run dry while it plays: a
        // stream that underruns on the pulse plugin costs a new connection to restart. The
        // next look is once the sound has been heard, or sooner if the silence runs low first.
        const std::chrono::nanoseconds until_low = write_silence(now);
        return {Next::Wait, std::min(frames_to_duration(unheard, rate_hz_), until_low)};
    }
    // A sound after silence: the silence still queued gives way to it where it can.
    if (silence_since_sound_ > 0) {
        pacer_.take_back(pcm_.take_back(silence_since_sound_));
        silence_since_sound_ = 0;
        parked_frames_ = 0;
        // A device that kept more of it than two steps gives back less than it holds (a card
        // whose DMA has fetched part of its ring): it gets no more silence than two steps.
        if (pcm_.takes_back() && ring_comes_back_ &&
            buffer_frames_ - std::min(pcm_.available_frames(), buffer_frames_) >
                silence_levels(Silence::TwoSteps, silence_step_frames_, buffer_frames_)
                    .target_frames)
            ring_comes_back_ = false;
    }
    if (fade_in_ && fifo_.frames() > 0)
        begin_fade_in(now);
    const std::size_t room = room_frames(now);
    if (pcm_.failed())
        return fail_device(now);
    // Until the sound's end, a ramp's worth stays back for the fade of a stop or a pause.
    const std::size_t writable =
        drained_ ? fifo_.frames() : fifo_.frames() - std::min(fifo_.frames(), ramp_frames_);
    const std::size_t pending = std::max(writable, fading_frames);
    const std::size_t wanted = std::min(pending, period_frames_);
    if (room < wanted) {
        if (stalled(now))
            return fail_device(now);
        // Idle work, but not ahead of a sound's first frames, which go out as soon as there
        // is room.
        if (wrote_this_sound_)
            pool_.tidy_one();
        // Back once half the ring is free; whatever is free by then is written, so a server
        // that waits for more than is queued is never kept waiting on a larger write.
        const std::size_t look = std::max(wanted, std::min(pending, write_frames_));
        return {Next::Wait, frames_to_duration(look - room, rate_hz_)};
    }
    const std::size_t frames = std::min(pending, room);
    const std::span<const std::int16_t> samples = mixed_front(frames, writable);
    // A device that takes less is taken as having played the frames, so the sound still
    // ends on time; one that takes nothing for long is found by the stall check.
    const std::size_t taken = pcm_.write(samples);
    const auto written = clock_.now();
    // A write the device held longer than a stall is a failure too. What it took of these
    // frames is written again once the device is back: they are still in the FIFO.
    if (pcm_.failed() || written - now > StallLimit)
        return fail_device(written);
    written_since_drop_ = true;
    if (taken > 0) {
        wrote_this_sound_ = true;
        last_progress_ = written;
    }
    last_available_ = room - std::min(room, taken);
    pacer_.on_write(frames, written);
    silence_since_sound_ = 0;
    parked_frames_ = 0;
    history_.append(samples);
    fifo_.consume(std::min(frames, writable));
    return {Next::Wrote, {}};
}

std::span<const std::int16_t> AudioStream::mixed_front(std::size_t frames, std::size_t writable) {
    const std::size_t queued = std::min(frames, writable);
    if (!envelope_.crossfading())
        return fifo_.front(queued);
    mixed_.assign(frames * channels_, 0);
    const std::span<const std::int16_t> next = fifo_.front(queued);
    std::copy(next.begin(), next.end(), mixed_.begin());
    envelope_.crossfade_into(mixed_);
    return mixed_;
}

void AudioStream::begin_fade_in(StreamClock::time_point now) {
    fade_in_ = false;
    // The pause's own ramp may still be playing; a device that ran dry since starts afresh.
    if (written_since_drop_ && unheard_frames(now) == 0) {
        pcm_.drop();
        written_since_drop_ = false;
        pacer_.reset();
    }
    const std::size_t frames = std::min(fifo_.frames(), ramp_frames_);
    envelope_.fade_in(fifo_.front_to_change(frames));
}

AudioStream::Step AudioStream::fail_device(StreamClock::time_point now) {
    // What the device held unheard is played again once it is back.
    const std::size_t unheard = std::min(pacer_.pending(now), history_.frames());
    history_.take_newest(fifo_.open_front(unheard));
    written_since_drop_ = false;
    silence_since_sound_ = 0;
    parked_frames_ = 0;
    if (!failing_since_ || now - last_fault_ > FailLimit)
        failing_since_ = now;
    last_fault_ = now;
    on_device(DeviceEvent::Fault, now);
    if (now - *failing_since_ >= FailLimit)
        return end_failed_sound();
    return wait_for_device(now);
}

AudioStream::Step AudioStream::wait_for_device(StreamClock::time_point now) {
    const auto failed_for = now - failing_since_.value_or(now);
    // Past the limit the device gets one last try, whatever the back-off says.
    if (device_open() || on_device(DeviceEvent::IdleLook, now) ||
        (failed_for >= FailLimit && on_device(DeviceEvent::SoundStarts, now))) {
        pacer_.reset();
        last_progress_ = now;
        last_available_ = 0;
        last_unheard_ = 0;
        return {Next::Wait, {}};
    }
    if (failed_for >= FailLimit)
        return end_failed_sound();
    // Looked at again when the back-off allows a try, and at the limit at the latest.
    const std::chrono::nanoseconds until_limit = FailLimit - failed_for;
    return {Next::Wait,
            std::max<std::chrono::nanoseconds>(
                std::min<std::chrono::nanoseconds>(backoff_.wait(now), until_limit), ShortestWait)};
}

AudioStream::Step AudioStream::end_failed_sound() {
    restart();
    return {Next::Failed, {}};
}

void AudioStream::start_without_device() {
    on_device(DeviceEvent::OpenFailed, clock_.now());
}

bool AudioStream::on_device(DeviceEvent event, StreamClock::time_point now) {
    const DeviceFacts facts{backoff_.due(now), pcm_.wakes_while_stopped()};
    const DeviceTransition step = next_device_state(device_, event, facts);
    device_ = step.next;
    if (step.close)
        pcm_.close();
    if (step.backoff == Backoff::Failed)
        backoff_.failed(now);
    else if (step.backoff == Backoff::Proven)
        backoff_.proven();
    if (step.open) {
        const bool opened = pcm_.open();
        on_device(opened ? DeviceEvent::Opened : DeviceEvent::OpenFailed, now);
        if (opened) {
            opened_at_ = clock_.now();
            take_config();
        }
    }
    return device_open();
}

std::optional<std::chrono::nanoseconds> AudioStream::reopen_device(Reopen when) {
    const DeviceEvent event = when == Reopen::AtOnce      ? DeviceEvent::SoundStarts
                              : when == Reopen::IfResting ? DeviceEvent::SoundExpected
                                                          : DeviceEvent::IdleLook;
    const DeviceState before = device_;
    const auto now = clock_.now();
    // A device closed to rest waits for the next sound; one that failed for its back-off.
    if (on_device(event, now) || device_ == DeviceState::Resting ||
        (before == DeviceState::Failed && event == DeviceEvent::SoundExpected))
        return std::nullopt;
    return std::max<std::chrono::nanoseconds>(backoff_.wait(now), ShortestWait);
}

void AudioStream::take_config() {
    silence_kind_ = Silence::Short;
    ring_comes_back_ = true;
    parked_frames_ = 0;
    const host::PcmConfig config = pcm_.config();
    if (!(config == config_)) {
        // What was kept for the old format cannot be played on the new one.
        configure(config);
        restart();
        prepare();
    }
}

void AudioStream::pause() {
    // Nothing is thrown away: what the device holds plays, then the frames that follow fade
    // out, and continuing fades in from the frame after them.
    fade_out_next(clock_.now());
    fade_in_ = true;
    // The wait of a pause is no stall.
    last_available_ = 0;
    last_unheard_ = 0;
}

void AudioStream::prepare() {
    pool_.prepare(rate_hz_ / 2.0);
}

void AudioStream::tidy() {
    while (pool_.tidy_one()) {
    }
}

void AudioStream::render_chunk(FrameSource &source, std::optional<std::uint16_t> &marker) {
    const FrameFormat format = source.format();
    // The exact rate: a rate rounded to the hertz makes the resampler's ratio a fraction of
    // large terms, whose filter costs ten to twenty times as much to set up and to run.
    const double rate_hz = source.exact_rate_hz();
    const unsigned source_channels = std::max<unsigned>(1, format.channels);
    const std::size_t frames =
        source.render(std::span(rendered_).first(ChunkFrames * source_channels));
    if (const std::optional<std::uint16_t> passed = source.take_marker())
        marker = passed;
    if (frames == 0) {
        if (source.waiting())
            starved_ = true;
        else
            source_ended_ = true;
        return;
    }
    starved_looks_ = 0;
    // Frames without a rate cannot be timed, so they are not played.
    if (format.sample_rate_hz == 0)
        return;
    map_channels(std::span(rendered_).first(frames * source_channels), source_channels, staged_,
                 channels_);
    staged_begin_ = 0;
    staged_frames_ = frames;
    staged_rate_hz_ = rate_hz;
}

void AudioStream::convert_staged(std::size_t wanted_frames) {
    if (staged_rate_hz_ != resampler_rate_hz_) {
        resampler_rate_hz_ = staged_rate_hz_;
        if (staged_rate_hz_ != rate_hz_) {
            resampler_ = pool_.acquire(staged_rate_hz_);
            if (resampler_ == nullptr) {
                resampler_rate_hz_ = 0;
                staged_frames_ = 0;
                return;
            }
        }
    }
    // No more than the write ahead needs: a low rate's chunk makes many frames, and the first
    // write of a sound would wait for them all. A resampler that makes its frames in groups
    // larger than that is given the whole room. Nor more input than those frames take: what
    // a resampler holds has left the source, which then counts it as played (a repeat's round
    // would end ahead of what is heard).
    const std::size_t input_frames = std::min(
        staged_frames_, static_cast<std::size_t>(std::ceil(static_cast<double>(wanted_frames) *
                                                           staged_rate_hz_ / rate_hz_)) +
                            1);
    const std::span<const std::int16_t> input =
        std::span(staged_).subspan(staged_begin_ * channels_, input_frames * channels_);
    std::span<std::int16_t> room = fifo_.room(std::min(ConvertFrames, wanted_frames));
    host::ResampleResult result = convert(input, room);
    if (result.input_frames_used == 0 && result.output_frames == 0 &&
        wanted_frames < ConvertFrames) {
        room = fifo_.room(ConvertFrames);
        result = convert(input, room);
    }
    fifo_.commit(result.output_frames);
    staged_begin_ += result.input_frames_used;
    staged_frames_ -= result.input_frames_used;
    // A resampler that neither takes nor gives would hold the thread here for ever.
    if (result.input_frames_used == 0 && result.output_frames == 0 && !room.empty())
        staged_frames_ = 0;
}

host::ResampleResult AudioStream::convert(std::span<const std::int16_t> input,
                                          std::span<std::int16_t> room) {
    if (resampler_ != nullptr)
        return resampler_->process(input, room);
    const std::size_t frames = std::min(input.size(), room.size()) / channels_;
    std::copy_n(input.begin(), frames * channels_, room.begin());
    return {frames, frames};
}

void AudioStream::release_resampler() {
    if (resampler_ != nullptr)
        pool_.release(resampler_);
    resampler_ = nullptr;
    resampler_rate_hz_ = 0;
}

std::size_t AudioStream::room_frames(StreamClock::time_point now) {
    const std::size_t available = std::min(pcm_.available_frames(), buffer_frames_);
    if (available > last_available_)
        last_progress_ = now;
    last_available_ = available;
    if (available < buffer_frames_)
        pacer_.follow_device(buffer_frames_ - available, now);
    const std::size_t queued = std::min(pacer_.pending(now), buffer_frames_);
    return std::min(available, buffer_frames_ - queued);
}

// A device that reports a delay knows best, 0 included once it has reported any; the clock
// stands in for one that does not.
std::size_t AudioStream::or_paced(std::size_t delay, StreamClock::time_point now) {
    reports_delay_ = reports_delay_ || delay > 0;
    return reports_delay_ ? delay : pacer_.pending(now);
}

std::size_t AudioStream::unheard_frames(StreamClock::time_point now) {
    const std::size_t unheard = or_paced(pcm_.delay_frames(), now);
    if (unheard < last_unheard_)
        last_progress_ = now;
    last_unheard_ = unheard;
    return unheard;
}

std::size_t AudioStream::unheard_sound_frames(StreamClock::time_point now) {
    const std::size_t unheard = unheard_frames(now);
    // A server that waits on a few frames of silence has taken the whole sound: its delay
    // holds its own latency and the silence, and stays so until the next sound.
    if (parked_frames_ > 0)
        return 0;
    return unheard > silence_since_sound_ ? unheard - silence_since_sound_ : 0;
}

std::optional<std::chrono::nanoseconds> AudioStream::keep_alive() {
    if (!device_open())
        return std::nullopt;
    const auto now = clock_.now();
    if (!written_since_drop_) {
        on_device(DeviceEvent::Idle, now);
        return std::nullopt;
    }
    // Stopped only once what was queued of a sound (or of its fade) has been heard: the drop
    // then throws away silence alone.
    if (now >= idle_at_ && unheard_sound_frames(now) == 0) {
        pcm_.drop();
        written_since_drop_ = false;
        pacer_.reset();
        silence_since_sound_ = 0;
        parked_frames_ = 0;
        on_device(DeviceEvent::Idle, now);
        return std::nullopt;
    }
    return write_silence(now);
}

// Silence goes in steps of a period, or of 5 ms where periods are shorter, and the thread sleeps
// until a step is left. Where the device takes silence back, the whole ring is kept full of it: the
// next sound takes it back, so it costs that sound nothing and the thread sleeps the longest (one
// that gives back less keeps two steps). Where it cannot (the pulse plugin), a new sound waits
// behind all that is queued, so silence is written only to carry a sound's tail out: a step and an
// eighth once no more than a step is left. A server that takes whole quanta of at least a step then
// keeps those few frames and waits for more, and nothing more is written until the next sound. A
// device that goes on taking that silence would run dry: it gets one to two steps; a server that
// waits for more than a step and an eighth gets the whole ring (see keep_more_silence()).
std::chrono::nanoseconds AudioStream::write_silence(StreamClock::time_point now) {
    const std::size_t room = room_frames(now);
    std::size_t queued = buffer_frames_ - std::min(room, buffer_frames_);
    if (!pcm_.takes_back() && silence_kind_ == Silence::Short && silence_since_sound_ > 0 &&
        queued <= std::min(silence_since_sound_, silence_step_frames_)) {
        // Silence alone, left by the server's cycle: it waits there unless the device takes it.
        // The first look comes when half of it would have played, so that a device that goes
        // on taking it is found before it runs dry; frames that stayed put, once a step.
        if (queued > 0 && (parked_frames_ == 0 || queued >= parked_frames_)) {
            const std::size_t look = parked_frames_ == 0 ? queued / 2 : silence_step_frames_;
            parked_frames_ = queued;
            return frames_to_duration(look, rate_hz_);
        }
        silence_kind_ = Silence::TwoSteps;
    }
    parked_frames_ = 0;
    const SilenceLevels levels =
        silence_levels(silence_for(pcm_.takes_back(), ring_comes_back_, silence_kind_),
                       silence_step_frames_, buffer_frames_);
    // Less than an eighth of a step is not worth a write.
    const std::size_t least_write = std::max<std::size_t>(1, silence_step_frames_ / 8);
    if (!pcm_.failed() && queued + least_write <= levels.target_frames) {
        const std::size_t frames = std::min(room, levels.target_frames - queued);
        pcm_.write_silence(std::span(silence_).first(frames * channels_));
        pacer_.on_write(frames, clock_.now());
        silence_since_sound_ += frames;
        queued += frames;
    }
    // A queue at its low mark already (a device that took nothing) is looked at in a step.
    const std::size_t until_low =
        queued > levels.low_frames ? queued - levels.low_frames : silence_step_frames_;
    return frames_to_duration(std::max(until_low, levels.least_wait_frames), rate_hz_);
}

bool AudioStream::keep_more_silence(StreamClock::time_point now) {
    if (pcm_.takes_back() || silence_kind_ == Silence::FullRing)
        return false;
    // A server whose smallest request is longer than the silence behind a tail waits for more
    // before it plays the tail: from now on the ring is kept full.
    silence_kind_ = Silence::FullRing;
    last_progress_ = now;
    return true;
}

bool AudioStream::stalled(StreamClock::time_point now) const {
    return now - last_progress_ > StallLimit;
}

} // namespace voice
