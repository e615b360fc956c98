/*
 * Synthesises ten short sounds from arithmetic and packs each into the bytes of a voice file. A
 * generator takes a sample rate and returns a signal of doubles at whatever level falls out of its
 * sums; to_audio then scales the signal to a chosen peak in 16 bits, and a VocWriter turns that
 * into blocks. The rate given to a generator must be the one the block will play at, or pitches
 * and lengths shift. Eight sounds go through one_shot, while siren and beeps build their own files
 * because they need repeat blocks. Noise is seeded anew inside each generator that uses it, so the
 * order in which sounds are made does not change their bytes.
 */
#include "demo_sounds.h"

#include "audio_files/voc_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace demo {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;
using Signal = std::vector<double>;

// A fixed-seed generator, so that every run writes the same bytes.
class Noise {
public:
    // The seed must not be 0: shifts and exclusive-ors of 0 give 0 again, and next() would return
    // -1 for ever.
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() { // -1 .. 1
        // A 32-bit xorshift step: the unsigned state drops the bits shifted out at the top.
        // Dividing by 2^31 and taking 1 away centres the result, so a state of 0x80000000 gives
        // exactly 0.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// The rate a type 1 block really plays at for a nominal rate: the time constant rounds it.
double played_rate(double nominal_hz) {
    // Going to the time constant and back yields the rounded rate. Generators use it so that the
    // notes are in tune at the speed the block is really played.
    return voice::rate_from_time_constant(voice::time_constant_for_rate(nominal_hz));
}

std::size_t sample_count(double seconds, double rate_hz) {
    // Rounds to the nearest sample rather than cutting off: 0.25 s at 22050 Hz is 5512.5 and gives
    // 5513.
    return static_cast<std::size_t>(std::lround(seconds * rate_hz));
}

// Short linear fades at both ends keep the first and last samples from clicking.
void fade_ends(Signal &signal, double rate_hz, double fade_in_s, double fade_out_s) {
    // A fade of 0 s counts 0 samples, so its loop never runs and never divides by 0. The size
    // checks in both loops cover a signal shorter than its fade.
    const std::size_t in = sample_count(fade_in_s, rate_hz);
    const std::size_t out = sample_count(fade_out_s, rate_hz);
    for (std::size_t i = 0; i < in && i < signal.size(); ++i)
        signal[i] *= static_cast<double>(i) / static_cast<double>(in);
    // Runs backwards from the end: i = 0 is the last sample, which becomes exactly 0.
    for (std::size_t i = 0; i < out && i < signal.size(); ++i)
        signal[signal.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

// Normalises first, so generators may add up as many partials as they like without minding the
// level. With the default peak the loudest sample becomes 0.85 * 32767, rounded to 27852.
voice::PcmAudio to_audio(const Signal &signal, std::uint32_t nominal_rate_hz, double peak = 0.85) {
    // Starting just above 0 keeps a silent signal from being divided by 0.
    double largest = 1e-9;
    for (double x : signal)
        largest = std::max(largest, std::fabs(x));
    voice::PcmAudio audio;
    // The nominal rate is stored although the samples may have been made for the rounded one: it
    // is the same number that played_rate started from.
    audio.sample_rate_hz = nominal_rate_hz;
    audio.channels = 1;
    for (double x : signal)
        audio.samples.push_back(static_cast<std::int16_t>(
            std::lround(std::clamp(x * peak / largest, -1.0, 1.0) * 32767.0)));
    return audio;
}

// A two-pole resonator with unit gain at 0 Hz, retuned every sample.
class Resonator {
public:
    double run(double x, double frequency_hz, double bandwidth_hz, double rate_hz) {
        // The bandwidth sets the pole radius and the frequency its angle. A bandwidth of 80 Hz at
        // 11025 Hz gives r of about 0.977; a positive bandwidth keeps r below 1, so the ringing
        // dies away.
        const double r = std::exp(-Pi * bandwidth_hz / rate_hz);
        const double a1 = 2 * r * std::cos(TwoPi * frequency_hz / rate_hz);
        const double a2 = -r * r;
        // The factor 1 - a1 - a2 is what gives unit gain at 0 Hz: with x held constant, y = x
        // solves the equation.
        const double y = (1 - a1 - a2) * x + a1 * y1_ + a2 * y2_;
        // The older output must be taken from y1_ before y1_ is overwritten.
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double y1_ = 0;
    double y2_ = 0;
};

Signal kick(double rate) {
    Noise noise(0x4B1C);
    Signal s(sample_count(0.4, rate));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The pitch drops from 150 Hz towards 45 Hz and is near 84 Hz after 35 ms. Because it
        // changes, the phase is summed step by step; sin(TwoPi * f * t) with a moving f would
        // sound at the wrong pitch.
        phase += TwoPi * (45 + 105 * std::exp(-t / 0.035)) / rate;
        s[i] = std::sin(phase) * std::exp(-t / 0.16);
        // A burst of noise makes the click of the beater. Its own ramp reaches 0 at 4 ms, so it
        // ends without a step.
        if (t < 0.004)
            s[i] += 0.5 * noise.next() * (1 - t / 0.004);
    }
    // No fade in, which would soften the attack.
    fade_ends(s, rate, 0, 0.01);
    return s;
}

Signal snare(double rate) {
    Noise noise(0x5A4E);
    Signal s(sample_count(0.3, rate));
    double previous = 0;
    double smoothed = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The two tones die away faster (45 ms) than the noise below (80 ms), so the rattle
        // outlasts the drum head.
        const double tone = 0.5 * (std::sin(TwoPi * 185 * t) + 0.6 * std::sin(TwoPi * 330 * t)) *
                            std::exp(-t / 0.045);
        const double n = noise.next();
        // The difference of neighbouring noise values removes the lows, and the running average
        // then takes the edge off the highs. previous has to hold the raw noise, not the filtered
        // value.
        smoothed = 0.6 * smoothed + 0.4 * (n - previous); // bright, not harsh
        previous = n;
        s[i] = tone + 0.9 * smoothed * std::exp(-t / 0.08);
    }
    fade_ends(s, rate, 0, 0.01);
    return s;
}

Signal hihat(double rate) {
    Noise noise(0x4848);
    // Square waves at unrelated pitches give the metallic part, noise the hiss.
    const double partials[] = {2960, 4160, 5280, 6670, 7330, 8100};
    Signal s(sample_count(0.25, rate));
    double previous = 0;
    double previous_diff = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double metal = 0;
        for (double f : partials)
            metal += std::sin(TwoPi * f * t) >= 0 ? 1.0 : -1.0;
        // Six square waves sum to between -6 and 6, so the metallic part stays within 0.48 beside
        // noise of up to 0.6.
        const double x = 0.6 * noise.next() + 0.08 * metal;
        // Two differences in a row make a steeper high-pass: x[i] - 2x[i-1] + x[i-2], which is 0
        // for a constant or evenly rising input.
        const double diff = x - previous;
        previous = x;
        const double high = diff - previous_diff;
        previous_diff = diff;
        s[i] = high * std::exp(-t / 0.025);
    }
    fade_ends(s, rate, 0, 0.01);
    return s;
}

Signal chord(double rate) {
    const double notes[] = {261.63, 329.63, 392.00, 523.25}; // C major
    const double harmonics[] = {1.0, 0.4, 0.2};
    const double length_s = 1.5;
    const double release_s = 0.35;
    Signal s(sample_count(length_s, rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0;
        // Each note is sharpened by 0.2 % more than the one below, so the octave C at 523.25 Hz
        // sounds at about 526.4 Hz and beats slowly against the harmonics of the lowest note.
        for (int n = 0; n < 4; ++n)
            for (int h = 0; h < 3; ++h)
                x += harmonics[h] * std::sin(TwoPi * notes[n] * (1 + 0.002 * n) * (h + 1) * t);
        // The attack rises to 1 in 15 ms, where the decay takes over at the same value, 0.6 + 0.4,
        // and sinks towards 0.6.
        double envelope = t < 0.015 ? t / 0.015 : 0.6 + 0.4 * std::exp(-(t - 0.015) / 0.3);
        // A half cosine takes the level from 1 at 1.15 s through 0.5 at 1.325 s to 0 at the end,
        // so this sound needs no fade_ends.
        if (t > length_s - release_s)
            envelope *= 0.5 + 0.5 * std::cos(Pi * (t - (length_s - release_s)) / release_s);
        s[i] = x * envelope;
    }
    return s;
}

Signal sweep(double rate) {
    const double length_s = 1.2;
    const double from_hz = 150;
    const double to_hz = 3000;
    Signal s(sample_count(length_s, rate));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The frequency grows by equal ratios in equal times, so it rises evenly to the ear:
        // halfway, at 0.6 s, it is 150 * sqrt(20), about 671 Hz.
        phase += TwoPi * from_hz * std::pow(to_hz / from_hz, t / length_s) / rate;
        s[i] = std::sin(phase);
    }
    fade_ends(s, rate, 0.02, 0.02);
    return s;
}

// A buzzing source through three formant resonators gliding "ah" - "ee" - "oo".
Signal voice_vowels(double rate) {
    struct Vowel {
        double f1, f2, f3;
    };
    const Vowel ah{730, 1090, 2440};
    const Vowel ee{270, 2290, 3010};
    const Vowel oo{300, 870, 2240};
    const auto mix = [](const Vowel &a, const Vowel &b, double k) {
        return Vowel{a.f1 + (b.f1 - a.f1) * k, a.f2 + (b.f2 - a.f2) * k, a.f3 + (b.f3 - a.f3) * k};
    };
    // Holds each vowel and glides in a straight line between them. At 0.45 s k is 0.5, which puts
    // f1 at 730 - 460 * 0.5 = 500 Hz. Each glide ends on the values of the next hold, so the
    // formants never jump.
    const auto vowel_at = [&](double t) {
        if (t < 0.35)
            return ah;
        if (t < 0.55)
            return mix(ah, ee, (t - 0.35) / 0.2);
        if (t < 0.8)
            return ee;
        if (t < 0.95)
            return mix(ee, oo, (t - 0.8) / 0.15);
        return oo;
    };
    Noise breath(0x766F);
    Resonator r1, r2, r3;
    Signal s(sample_count(1.2, rate));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch_hz =
            118 + 12 * std::sin(TwoPi * 0.7 * t) + 2 * std::sin(TwoPi * 5.5 * t);
        // The phase counts cycles, not radians. Keeping it in 0 .. 1 makes 1 - 2 * phase a falling
        // sawtooth between 1 and -1, at a pitch wavering around 118 Hz.
        phase += pitch_hz / rate;
        phase -= std::floor(phase);
        const double source = (1 - 2 * phase) + 0.05 * breath.next();
        const Vowel v = vowel_at(t);
        // The resonators are in series, each filtering the output of the one before. Each carries
        // its own past outputs, so every formant needs its own object, run once per sample in
        // order.
        double y = r1.run(source, v.f1, 80, rate);
        y = r2.run(y, v.f2, 90, rate);
        y = r3.run(y, v.f3, 120, rate);
        s[i] = y;
    }
    fade_ends(s, rate, 0.04, 0.08);
    return s;
}

// Inharmonic partials that die away faster the higher they are.
Signal bell(double rate) {
    struct Partial {
        double ratio, amplitude;
    };
    // Ratios are to base_hz, so the lowest partial is at 313.6 Hz and the highest near 2279 Hz.
    // The decay rate 2.2 * ratio^0.8 comes to about 1.4 per second for the lowest and 6.8 for the
    // highest.
    const Partial partials[] = {
        {0.56, 1.0 },
        {0.92, 0.67},
        {1.19, 1.0 },
        {1.71, 1.8 },
        {2.00, 2.67},
        {2.74, 1.67},
        {3.00, 1.46},
        {3.76, 1.33},
        {4.07, 1.33}
    };
    const double base_hz = 560;
    Signal s(sample_count(1.5, rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0;
        for (const Partial &p : partials)
            x += p.amplitude * std::exp(-t * 2.2 * std::pow(p.ratio, 0.8)) *
                 std::sin(TwoPi * base_hz * p.ratio * t);
        s[i] = x;
    }
    fade_ends(s, rate, 0.002, 0.03);
    return s;
}

// Two tones, each a whole number of cycles long, so that the section loops without a seam.
Signal siren_loop(double rate) {
    // Both tones get the same whole number of samples. Their true length, half_s, then sets the
    // nearest whole number of cycles, near 165 and 220, so each tone ends where a new cycle would
    // begin.
    const std::size_t half = sample_count(0.25, rate);
    Signal s(2 * half);
    const double half_s = static_cast<double>(half) / rate;
    const double cycles[] = {std::round(660 * half_s), std::round(880 * half_s)};
    // Fades are left out on purpose: they would make a dip at each pass of the loop. tanh flattens
    // the sine towards a square wave for a harsher tone.
    for (std::size_t part = 0; part < 2; ++part)
        for (std::size_t i = 0; i < half; ++i)
            s[part * half + i] =
                std::tanh(3 * std::sin(TwoPi * cycles[part] * static_cast<double>(i) /
                                       static_cast<double>(half)));
    return s;
}

Signal siren_tail(double rate) {
    Signal s(sample_count(0.35, rate));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Falls by 1000 Hz per second, from 660 Hz to 310 Hz at 0.35 s. The phase starts one step
        // past 0, where the loop's last cycle leaves off, and the linear ramp in the next line
        // brings the end to silence.
        phase += TwoPi * (660 - 1000 * t) / rate;
        s[i] = std::tanh(3 * std::sin(phase)) * (1 - t / 0.35);
    }
    return s;
}

Signal beep(double rate) {
    Signal s(sample_count(0.1, rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(TwoPi * 880 * static_cast<double>(i) / rate);
    fade_ends(s, rate, 0.005, 0.005);
    return s;
}

// Plucked strings (Karplus-Strong), strummed a few milliseconds apart.
Signal pluck(double rate) {
    Noise noise(0x504C);
    const double notes_hz[] = {196.00, 246.94, 293.66, 392.00};
    Signal s(sample_count(1.0, rate));
    for (std::size_t n = 0; n < 4; ++n) {
        // The length of the delay line sets the pitch, to the nearest whole sample: 196 Hz at
        // 22050 Hz is 112.5 and becomes 113.
        const auto delay = static_cast<std::size_t>(std::lround(rate / notes_hz[n]));
        std::vector<double> line(delay);
        double smoothed = 0;
        // The string starts as noise, averaged a little so that the pluck is less sharp. One Noise
        // serves the four strings, so each gets a different start.
        for (double &x : line) {
            smoothed = 0.5 * smoothed + 0.5 * noise.next();
            x = smoothed;
        }
        // String n comes in n * 30 ms late, the last at 90 ms, and is added to those still
        // sounding.
        const std::size_t start = sample_count(0.03 * static_cast<double>(n), rate);
        for (std::size_t i = start, at = 0; i < s.size(); ++i) {
            const double out = line[at];
            // Each pass replaces a sample by the mean of itself and its neighbour, less 0.4 %.
            // High partials fade first, as on a real string. The old value must be read into out
            // before this.
            line[at] = 0.996 * 0.5 * (line[at] + line[(at + 1) % delay]);
            at = (at + 1) % delay;
            s[i] += out;
        }
    }
    fade_ends(s, rate, 0, 0.05);
    return s;
}

// The demo bank is written as DOS programs wrote it: time-constant blocks, the rate rounded.
constexpr bool DosBlocks = true;

// Turns a refused sound into an exception, so make_demo_sounds returns the whole bank or nothing.
void must(const voice::VocSoundWritten &written) {
    if (written.error != voice::VocWriteError::None)
        throw std::runtime_error(std::string(voice::voc_write_error_text(written.error)));
}

DemoSound one_shot(std::string file_name, std::string description, std::uint32_t nominal_hz,
                   voice::VocCodec codec, const std::function<Signal(double)> &make) {
    // Only the other codecs go through the rounding of the time constant here; 16-bit samples are
    // made at the nominal rate itself.
    const double rate = codec == voice::VocCodec::Signed16 ? nominal_hz : played_rate(nominal_hz);
    voice::VocWriter writer;
    writer.text(description);
    must(writer.sound(to_audio(make(rate), nominal_hz), codec, DosBlocks));
    return {std::move(file_name), std::move(description), writer.finish()};
}

DemoSound siren() {
    const std::uint32_t nominal = 11025;
    const double rate = played_rate(nominal);
    voice::VocWriter writer;
    writer.text("Siren: Enter ends the repeat");
    // Only the loop stands between repeat and repeat_end. The tail follows outside, so it is heard
    // once, after the repeat has been ended. Both parts are scaled to the same peak, 0.7, to keep
    // the level even at the join.
    writer.repeat(voice::VocEndlessRepeat);
    must(writer.sound(to_audio(siren_loop(rate), nominal, 0.7), voice::VocCodec::Unsigned8,
                      DosBlocks));
    writer.repeat_end();
    must(writer.sound(to_audio(siren_tail(rate), nominal, 0.7), voice::VocCodec::Unsigned8,
                      DosBlocks));
    return {"SIREN.VOC", "Siren (Enter ends it)", writer.finish()};
}

DemoSound beeps() {
    const std::uint32_t nominal = 11025;
    const double rate = played_rate(nominal);
    voice::VocWriter writer;
    writer.text("Three beeps");
    // The count is of repeats after the first pass, so 2 makes three beeps. Marker, beep and
    // silence are all inside and come round on each pass.
    writer.repeat(2);
    writer.marker(1);
    must(writer.sound(to_audio(beep(rate), nominal, 0.6), voice::VocCodec::Unsigned8, DosBlocks));
    // The length is counted in samples at the rate of the time constant passed with it; both must
    // come from the same nominal rate for the pause to last 0.15 s.
    writer.silence(static_cast<std::uint32_t>(sample_count(0.15, rate)),
                   voice::time_constant_for_rate(nominal));
    writer.repeat_end();
    return {"BEEPS.VOC", "Three beeps (a repeat)", writer.finish()};
}

} // namespace

// The order here is the order of the lines in the bank file, as main passes this vector on to
// bank_file_text.
std::vector<DemoSound> make_demo_sounds() {
    using voice::VocCodec;
    std::vector<DemoSound> sounds;
    sounds.push_back(one_shot("KICK.VOC", "Kick drum", 11025, VocCodec::Unsigned8, kick));
    sounds.push_back(one_shot("SNARE.VOC", "Snare drum", 11025, VocCodec::Unsigned8, snare));
    // The highest partial, 8100 Hz, needs a rate above 16200 Hz, so 11025 would not do.
    sounds.push_back(one_shot("HIHAT.VOC", "Closed hi-hat", 22050, VocCodec::Unsigned8, hihat));
    sounds.push_back(one_shot("CHORD.VOC", "C major chord", 11025, VocCodec::Unsigned8, chord));
    sounds.push_back(one_shot("SWEEP.VOC", "Rising sweep", 22050, VocCodec::Unsigned8, sweep));
    sounds.push_back(
        one_shot("VOICE.VOC", "Voice: ah - ee - oo", 11025, VocCodec::Unsigned8, voice_vowels));
    sounds.push_back(one_shot("BELL.VOC", "Bell (4-bit ADPCM)", 11025, VocCodec::Adpcm4, bell));
    sounds.push_back(siren());
    sounds.push_back(beeps());
    sounds.push_back(
        one_shot("PLUCK.VOC", "Plucked strings (16-bit)", 22050, VocCodec::Signed16, pluck));
    return sounds;
}

// The name is followed by an empty line, then a line such as "KICK.VOC;Kick drum" for each sound.
// Nothing is escaped, so names and descriptions must hold no line ends, and file names no
// semicolon.
std::string bank_file_text(const std::string &bank_name, const std::vector<DemoSound> &sounds) {
    std::string text = bank_name + "\r\n\r\n";
    for (const DemoSound &sound : sounds)
        text += sound.file_name + ";" + sound.description + "\r\n";
    return text;
}

} // namespace demo
