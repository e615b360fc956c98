/*
 * Plays VOC block data through the player and checks what a caller sees: samples, formats,
 * markers, the reason for the end and its offset. Most tests build blocks, start a player and
 * drain it at a chosen call size, since the result must not depend on how many frames are asked
 * for at a time. The caller's pattern is start, then format and render in turn until the player is
 * finished, with end_loop and take_marker in between. Damaged and random input must still end in
 * order, and data read in pieces must play as the same data in one buffer.
 */
#include "support/piecewise_bytes.h"
#include "voc_builder.h"
#include "voice/voc_player.h"
#include "voice/voc_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using namespace voice;
using namespace testing_support;

namespace {

constexpr std::uint8_t Tc10k = 0x9C; // 10 000 Hz

// Gives a type 1 block of plain 8-bit samples, PACK byte 0, so that one listed value is one mono
// frame.
Bytes sound(std::initializer_list<int> samples, std::uint8_t time_constant = Tc10k) {
    return voc_sound(time_constant, 0, bytes(samples));
}

std::vector<std::int16_t> concat_samples(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Silence is 0 in the 16-bit output, the same level as 0x80 in unsigned 8-bit data.
std::vector<std::int16_t> zeros(std::size_t count) {
    return std::vector<std::int16_t>(count, 0);
}

// Renders one frame per call, calling end_loop() after the given number of frames.
std::vector<std::int16_t> play_ending_loop_after(const Bytes &data, std::size_t frames_before) {
    VocPlayer player;
    player.start(data);
    std::vector<std::int16_t> out;
    std::int16_t frame[2];
    // The guard turns an endless repeat that does not stop into a failed check below instead of a
    // test that hangs.
    for (int guard = 0; guard < 10000 && !player.finished(); ++guard) {
        // Tested before the render, so with 2 frames asked for, end_loop() comes between the
        // second frame and the third.
        if (out.size() == frames_before)
            player.end_loop();
        if (player.render(std::span(frame, 1)) == 1)
            out.push_back(frame[0]);
    }
    EXPECT_TRUE(player.finished());
    return out;
}

} // namespace

TEST(VocPlayer, PlaysTheReferenceFixturesAtAnyCallSize) {
    struct Case {
        const char *what;
        Bytes data;
        std::vector<std::int16_t> expected;
        VocEnd end;
    };
    // The length field of a silence is one less than its periods: 04 00 gives five zeros between
    // C0 and 40. A second type 1 block starts from its own reference and small steps, 40, 47, 56,
    // while a type 2 block reads the same byte 40 as two codes and goes on from 96 to A8 and AA.
    const std::vector<Case> cases = {
        {"pcm8",                                       hex("010600009C008090A0B0 00"),                             u8_samples({0x80, 0x90, 0xA0, 0xB0}),
         VocEnd::Terminator                                                                                                                                                },
        {"silence of N+1 periods",                     hex("010400009C00C0C0 0303000004009C 010400009C004040 00"),
         u8_samples({0xC0, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40, 0x40}),                                                                             VocEnd::Terminator},
        {"marker",                                     hex("010300009C00C0 040200003412 010300009C0040 00"),       u8_samples({0xC0, 0x40}),
         VocEnd::Terminator                                                                                                                                                },
        {"text, its length counting the NUL",          hex("05030000686900 010300009C00C0 00"),
         u8_samples({0xC0}),                                                                                                                             VocEnd::Terminator},
        {"repeat count 2 plays three times",
         hex("010300009C0011 060200000200 010400009C00C0C1 07000000 010300009C0022 00"),
         u8_samples({0x11, 0xC0, 0xC1, 0xC0, 0xC1, 0xC0, 0xC1, 0x22}),                                                                                   VocEnd::Terminator},
        {"adpcm4 V1",                                  hex("010A00009C018077770088FF1234 00"),
         u8_samples({0x80, 0x87, 0x96, 0xB4, 0xF0, 0xF4, 0xF6, 0xF5, 0xF5, 0xEE, 0xDF, 0xE5, 0xEF,
                     0xFD, 0xFF}),
         VocEnd::Terminator                                                                                                                                                },
        {"adpcm3 V2",                                  hex("010800009C02806DFF009249 00"),
         u8_samples({0x80, 0x83, 0x8A, 0x94, 0x86, 0x6A, 0x51, 0x56, 0x5A, 0x5C, 0x5B, 0x5B, 0x5B,
                     0x5D, 0x5F, 0x61}),
         VocEnd::Terminator                                                                                                                                                },
        {"adpcm2 V3",                                  hex("010800009C03805555FF00AA 00"),
         u8_samples({0x80, 0x81, 0x84, 0x8A, 0x96, 0xAE, 0xDE, 0xFF, 0xFF, 0xCF, 0x9F,
                     0x6F, 0x3F, 0x4F, 0x57, 0x5B, 0x5D, 0x5C, 0x5C, 0x5C, 0x5C}),
         VocEnd::Terminator                                                                                                                                                },
        {"a reference byte at every type 1",           hex("010400009C018077 010400009C014077 00"),
         u8_samples({0x80, 0x87, 0x96, 0x40, 0x47, 0x56}),                                                                                               VocEnd::Terminator},
        {"a continuation keeps the ADPCM state",       hex("010400009C018077 020200004077 00"),
         u8_samples({0x80, 0x87, 0x96, 0xA8, 0xAA, 0xB9, 0xD7}),                                                                                         VocEnd::Terminator},
        {"ext_st: stereo, the type 1 fields ignored",
         hex("0804000053E90001 01060000D30010F020E0 00"),                                                          u8_samples({0x10, 0xF0, 0x20, 0xE0}),
         VocEnd::Terminator                                                                                                                                                },
        {"t9_s16st",
         hex("0914000044AC00001002040000000000E80318FCFF7F0080 00"),
         {1000, -1000, 32767, -32768},
         VocEnd::Terminator                                                                                                                                                },
        {"ct0200",
         hex("0912000022560000040100020000000077770088FF12 00"),
         {958, 3246, 8728, 21870, 23811, 25521, 23616, 21900, 1087, -32768, -20225, -1668},
         VocEnd::Terminator                                                                                                                                                },
        {"type 9 A-law then mu-law",
         voc_data({voc_sound_new(8000, 8, 1, 6, hex("D5 2A")),
                   voc_sound_new(8000, 8, 1, 7, hex("80 00"))}),
         {8, -32256, 32124, -32124},
         VocEnd::EndOfData                                                                                                                                                 },
        {"no terminator: the end of the data ends it", sound({0x90}),                                              u8_samples({0x90}),
         VocEnd::EndOfData                                                                                                                                                 },
        {"a 16-bit frame split by a continuation",
         voc_data(
             {voc_sound_new(8000, 16, 2, 4, hex("E8 03 18")), voc_continue(hex("FC FF 7F 00 80"))}),
         {1000, -1000, 32767, -32768},
         VocEnd::EndOfData                                                                                                                                                 },
    };
    for (const Case &c : cases) {
        // One frame a call stops inside ADPCM bytes, silences and repeats; 1000 takes each of
        // these fixtures in a single call.
        for (std::size_t frames_per_call : {1u, 2u, 3u, 1000u}) {
            SCOPED_TRACE(std::string(c.what) + ", frames per call " +
                         std::to_string(frames_per_call));
            VocPlayer player;
            player.start(c.data);
            EXPECT_EQ(all_samples(play_runs(player, frames_per_call)), c.expected);
            EXPECT_TRUE(player.finished());
            EXPECT_EQ(player.end_reason(), c.end);
            std::int16_t spare[4];
            // A finished player may still be asked for frames and must answer 0.
            EXPECT_EQ(player.render(spare), 0u);
        }
    }
}

TEST(VocPlayer, FormatFollowsEachSoundBlock) {
    struct Case {
        const char *what;
        Bytes data;
        std::vector<FrameFormat> formats; // of each run of frames
        // Counts samples, not frames, so a stereo frame adds two.
        std::vector<std::size_t> run_samples;
    };
    // Rates are rounded to whole hertz: 0xE953 for stereo is 22049.96, reported as 22050, and the
    // type 1 constant 0xD3 alone gives 1000000 / 45 = 22222. A silence inside a sound is converted
    // by duration: 99 + 1 periods at 50 kHz last 2 ms, which is 20 frames at 10 kHz. After stereo,
    // 2 periods at 22222 Hz become 2 frames, so 4 samples.
    const Case cases[] = {
        {"rate change between type 1 blocks",
         voc_data({sound({1, 2, 3}), sound({4, 5}, 0xA5)}),
         {{10000, 1}, {10989, 1}},
         {3, 2}      },
        {"same rate in two blocks is one run",
         voc_data({sound({1, 2}), sound({3})}),
         {{10000, 1}},
         {3}         },
        {"type 8 applies to the next type 1 only",
         voc_data({voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, bytes({1, 2, 3, 4})),
                   voc_sound(0xD3, 0, bytes({5}))}),
         {{22050, 2}, {22222, 1}},
         {4, 1}      },
        {"type 9 rate is used as it is",
         voc_data({voc_sound_new(44100, 16, 1, 4, hex("0100 0200")),
                   voc_sound_new(11025, 8, 1, 0, hex("80"))}),
         {{44100, 1}, {11025, 1}},
         {2, 1}      },
        {"type 9 in between drops a pending type 8",
         voc_data(
             {voc_extended(0xE953, 0, 1), voc_sound_new(8000, 8, 1, 0, hex("80")), sound({0x80})}),
         {{8000, 1}, {10000, 1}},
         {1, 1}      },
        {"rate byte 0 and 255",
         voc_data({sound({1}, 0x00), sound({2}, 0xFF)}),
         {{3906, 1}, {1000000, 1}},
         {1, 1}      },
        {"silence first: its own rate, mono",
         voc_data({voc_silence(3, 0xA5), sound({0x80})}),
         {{10989, 1}, {10000, 1}},
         {4, 1}      },
        {"silence at another rate keeps the sound's format, by duration",
         voc_data({sound({0x80}), voc_silence(99, 0xEC), sound({0x80})}),                           // 50 kHz: 2 ms
         {{10000, 1}},
         {1 + 20 + 1}},
        {"silence after stereo is stereo",
         voc_data({voc_extended(0xE953, 0, 1), voc_sound(0, 0, bytes({0x80, 0x80})),
                   voc_silence(1, 0xD3)}),
         {{22050, 2}},
         {2 + 4}     },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VocPlayer player;
        player.start(c.data);
        EXPECT_EQ(player.format(), c.formats.front()); // known before the first render
        const std::vector<PlayedRun> runs = play_runs(player, 1000);
        // Must stop the test when it fails, because the loop below uses one index for the runs and
        // for the expected lists.
        ASSERT_EQ(runs.size(), c.formats.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].format, c.formats[i]);
            EXPECT_EQ(runs[i].samples.size(), c.run_samples[i]);
        }
    }
}

TEST(VocPlayer, RenderStopsAtAChangeOfFormat) {
    const Bytes data = voc_data({sound({0x90, 0x91}), sound({0xA0}, 0xA5)});
    VocPlayer player;
    player.start(data);
    std::int16_t out[16];
    // There is room for 16 frames but just 2 come back: one call never mixes two formats, so a
    // short count does not by itself mean the end.
    EXPECT_EQ(player.render(out), 2u);
    // The format has already moved on to that of the next frames. A caller has to read it before
    // each render, not after, to know what the frames it gets are in.
    EXPECT_EQ(player.format(), (FrameFormat{10989, 1}));
    EXPECT_FALSE(player.finished());
    EXPECT_EQ(player.render(out), 1u);
    EXPECT_EQ(out[0], u8_samples({0xA0})[0]);
    EXPECT_TRUE(player.finished());
}

TEST(VocPlayer, EmptyOrGarbageDataEndsCleanly) {
    struct Case {
        Case(const char *what_, Bytes data_, std::vector<std::int16_t> expected_, VocEnd end_)
            : what(what_), data(std::move(data_)), expected(std::move(expected_)), end(end_) {}
        const char *what;
        Bytes data;
        std::vector<std::int16_t> expected;
        VocEnd end;
    };
    // A block that is whole but cannot be played stops output at once and leaves the sound before
    // it untouched, so 0x90 comes out at full level. A block cut off by the end of the data makes
    // the sound before it fade instead, and a sound of one frame fades to 0. In the zeroed buffer
    // the first byte is already a terminator. A type 1 block of length 0 is Corrupt, but one that
    // has its two field bytes and no samples is passed over.
    const std::vector<Case> cases = {
        Case("no data", {}, {}, VocEnd::EndOfData),
        Case("an untouched, zeroed buffer", Bytes(1000), {}, VocEnd::Terminator),
        Case("type 1 of length 0", voc_data({voc_block(1, {}), sound({1})}), {}, VocEnd::Corrupt),
        Case("type 1 without its PACK byte", voc_block(1, bytes({0x9C})), {}, VocEnd::Corrupt),
        Case("type 1 with a multi-DAC PACK", voc_sound(Tc10k, 4, bytes({1, 2})), {},
             VocEnd::Unsupported),
        Case("type 9 with rate 0", voc_sound_new(0, 8, 1, 0, bytes({1})), {}, VocEnd::Unsupported),
        Case("type 9 with a rate no card ran", voc_sound_new(5000000, 8, 1, 0, bytes({1})), {},
             VocEnd::Unsupported),
        Case("type 9 with format 0xFFFF", voc_sound_new(8000, 8, 1, 0xFFFF, bytes({1})), {},
             VocEnd::Unsupported),
        Case("type 9 with 0 channels", voc_sound_new(8000, 8, 0, 0, bytes({1})), {},
             VocEnd::Unsupported),
        Case("type 9 with 3 channels", voc_sound_new(8000, 8, 3, 0, bytes({1, 2, 3})), {},
             VocEnd::Unsupported),
        Case("type 9 shorter than its fields", voc_block(9, Bytes(11)), {}, VocEnd::Corrupt),
        Case("stereo Creative ADPCM",
             voc_data({voc_extended(0xE953, 1, 1), voc_sound(0, 0, bytes({0x80, 0x77}))}), {},
             VocEnd::Unsupported),
        Case("type 8 with a 256 MHz rate",
             voc_data({voc_extended(0xFFFF, 0, 0), voc_sound(0, 0, bytes({0x80}))}), {},
             VocEnd::Unsupported),
        Case("continuation with no sound before it", voc_continue(bytes({0x80})), {},
             VocEnd::Corrupt),
        Case("audio up to an unsupported block", voc_data({sound({0x90}), voc_sound(Tc10k, 9, {})}),
             u8_samples({0x90}), VocEnd::Unsupported),
        Case("a sound cut off within its first bytes is no sound",
             voc_block_claiming(1, 1000, bytes({Tc10k, 0, 0x90, 0x91})), {}, VocEnd::Truncated),
        // The sound before a cut fades out: a single frame fades to nothing.
        Case("block header cut off", concat({sound({0x90}), bytes({1, 5})}), zeros(1),
             VocEnd::Truncated),
        Case("marker cut off inside its value", concat({sound({0x90}), bytes({4, 2, 0, 0, 7})}),
             zeros(1), VocEnd::Truncated),
        Case("a repeat end cut off is not obeyed",
             concat({voc_repeat(0xFFFF), sound({0x90}), bytes({7, 0})}), zeros(1),
             VocEnd::Truncated),
        Case("marker block too short for its value",
             voc_data({voc_block(4, bytes({7})), sound({1})}), {}, VocEnd::Corrupt),
        Case("unknown types are skipped, zero-length ones too",
             voc_data({voc_block(0x42, bytes({1, 2, 3})), voc_block(0xFF, {}), sound({0x90})}),
             u8_samples({0x90}), VocEnd::EndOfData),
        Case("zero-length continuation and empty sound blocks give nothing",
             voc_data({voc_sound(Tc10k, 0, {}), voc_continue({}), sound({0x90})}),
             u8_samples({0x90}), VocEnd::EndOfData),
        Case("odd byte of 16-bit data at the end is dropped",
             voc_sound_new(8000, 16, 1, 4, hex("0100 02")), {1}, VocEnd::EndOfData),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VocPlayer player;
        player.start(c.data);
        EXPECT_EQ(all_samples(play_runs(player, 3)), c.expected);
        EXPECT_TRUE(player.finished());
        EXPECT_EQ(player.end_reason(), c.end);
    }
}

TEST(VocPlayer, EndOffsetNamesTheBlockThatStoppedOutput) {
    const Bytes data = voc_data({sound({0x90}), voc_sound(Tc10k, 9, {}), sound({0x90})});
    VocPlayer player;
    player.start(data);
    play_runs(player);
    EXPECT_EQ(player.end_reason(), VocEnd::Unsupported);
    // The first block takes 4 header bytes, 2 field bytes and 1 sample, so the refused block
    // starts at offset 7. Offsets count from the start of the block data given to start().
    EXPECT_EQ(player.end_offset(), 7u);
}

TEST(VocPlayer, RepeatsAndTheirOddShapes) {
    // The rule for repeats inside repeats: one repeat at a time, as the card's driver kept
    // it. A repeat start replaces the repeat under way, so its repeat end is passed over.
    const Bytes a0 = sound({0xA0});
    const Bytes b0 = sound({0xB0});
    const Bytes tail = sound({0x22});
    struct Case {
        const char *what;
        Bytes data;
        std::vector<std::int16_t> expected;
    };
    // In the nested fixture A0 plays, the inner start takes over the repeat, B0 plays twice, and
    // the second repeat end finds nothing to repeat. A repeat whose pass gives no frames has to be
    // left, or an endless one would spin inside a single call. In the last row the codes of 0x40
    // add 18 and 2 in the first pass and 9 and 1 in the second, so the ADPCM state is not wound
    // back between passes.
    const std::vector<Case> cases = {
        {"count 0 plays once",                                       voc_data({voc_repeat(0), a0, voc_repeat_end(), tail}),
         u8_samples({0xA0, 0x22})                                                                                                                         },
        {"count 1 plays twice",                                      voc_data({voc_repeat(1), a0, voc_repeat_end(), tail}),
         u8_samples({0xA0, 0xA0, 0x22})                                                                                                                   },
        {"the reference's nested fixture",
         hex("060200000100 010300009C00A0 060200000100 010300009C00B0 07000000 07000000 00"),
         u8_samples({0xA0, 0xB0, 0xB0})                                                                                                                   },
        {"an endless outer repeat loses its repeat to an inner one",
         voc_data(
             {voc_repeat(0xFFFF), a0, voc_repeat(1), b0, voc_repeat_end(), voc_repeat_end(), tail}),
         u8_samples({0xA0, 0xB0, 0xB0, 0x22})                                                                                                             },
        {"repeat end without a repeat start is passed over",         voc_data({a0, voc_repeat_end(), tail}),
         u8_samples({0xA0, 0x22})                                                                                                                         },
        {"repeat start without a repeat end plays the rest once",
         voc_data({a0, voc_repeat(5), b0, tail}),                                                                           u8_samples({0xA0, 0xB0, 0x22})},
        {"an endless repeat with nothing in it is left",
         voc_data({voc_repeat(0xFFFF), voc_repeat_end(), tail}),                                                            u8_samples({0x22})            },
        {"an endless repeat of blocks without frames is left",
         voc_data({voc_repeat(0xFFFF), voc_marker(9), voc_text("x"), voc_sound(Tc10k, 0, {}),
                   voc_repeat_end(), tail}),
         u8_samples({0x22})                                                                                                                               },
        {"a repeat of a silence repeats it",
         voc_data({voc_repeat(1), voc_silence(1, Tc10k), voc_repeat_end(), tail}),
         concat_samples({zeros(4), u8_samples({0x22})})                                                                                                   },
        {"a continuation in a repeat continues the block before",
         voc_data({voc_sound(Tc10k, 1, hex("80 77")), voc_repeat(1), voc_continue(hex("40")),
                   voc_repeat_end()}),
         u8_samples({0x80, 0x87, 0x96, 0xA8, 0xAA, 0xB3, 0xB4})                                                                                           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VocPlayer player;
        player.start(c.data);
        EXPECT_EQ(all_samples(play_runs(player, 2, 100)), c.expected);
        EXPECT_TRUE(player.finished());
    }
}

TEST(VocPlayer, EndLoopFinishesThePassUnderWay) {
    // 11, then a repeat of (C0 C1), then 22.
    const Bytes counted = voc_data({sound({0x11}), voc_repeat(2), sound({0xC0, 0xC1}),
                                    voc_repeat_end(), sound({0x22}), voc_terminator()});
    const Bytes endless = voc_data({voc_repeat(0xFFFF), sound({0xC0, 0xC1}), voc_repeat_end(),
                                    sound({0x22}), voc_terminator()});
    struct Case {
        const char *what;
        // Refers to one of the two locals above, which outlive the table.
        const Bytes &data;
        std::size_t frames_before_end_loop;
        std::vector<std::int16_t> expected;
    };
    // With the call after 2 frames, 11 and C0 have been heard; C1 completes the pass and 22
    // follows. A call made before the repeat is not remembered, so all three passes play. In the
    // endless row 5 frames end on the C0 of the third pass, and C1 and 22 are still to come.
    const std::vector<Case> cases = {
        {"before the repeat starts: no effect", counted, 0,
         u8_samples({0x11, 0xC0, 0xC1, 0xC0, 0xC1, 0xC0, 0xC1, 0x22})                           },
        {"during the first pass",               counted, 2, u8_samples({0x11, 0xC0, 0xC1, 0x22})},
        {"during the last pass",                counted, 6,
         u8_samples({0x11, 0xC0, 0xC1, 0xC0, 0xC1, 0xC0, 0xC1, 0x22})                           },
        {"after the repeat: no effect",         counted, 8,
         u8_samples({0x11, 0xC0, 0xC1, 0xC0, 0xC1, 0xC0, 0xC1, 0x22})                           },
        {"endless, in its third pass",          endless, 5,
         u8_samples({0xC0, 0xC1, 0xC0, 0xC1, 0xC0, 0xC1, 0x22})                                 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play_ending_loop_after(c.data, c.frames_before_end_loop), c.expected);
    }
}

TEST(VocPlayer, TellsWhetherItIsInsideARepeatOnlyEndLoopCanEnd) {
    const Bytes endless = voc_data({sound({0x11}), voc_repeat(0xFFFF), sound({0xC0, 0xC1}),
                                    voc_repeat_end(), sound({0x22}), voc_terminator()});
    const Bytes counted = voc_data({voc_repeat(3), sound({0xC0}), voc_repeat_end()});
    VocPlayer player;
    // A player that has not been started must be able to answer too.
    EXPECT_FALSE(player.in_endless_repeat());
    player.start(counted);
    std::int16_t one[1];
    player.render(one);
    // A counted repeat ends by itself, so being inside one does not count, even with passes still
    // to play.
    EXPECT_FALSE(player.in_endless_repeat());

    player.start(endless);
    player.render(one); // 0x11, before the repeat
    // This frame is the first C0, so playback is now inside the repeat for certain.
    player.render(one);
    EXPECT_TRUE(player.in_endless_repeat());
    player.end_loop();
    // The answer changes as soon as end_loop() is called, although C1 of the pass under way has
    // still to be played. It tells whether the repeat would go on, not whether its blocks are
    // playing.
    EXPECT_FALSE(player.in_endless_repeat());
    // This loop comes to an end because end_loop() took effect; otherwise render would go on
    // giving frames.
    while (player.render(one) != 0) {
    }
    EXPECT_FALSE(player.in_endless_repeat());
}

TEST(VocPlayer, EndlessRepeatRunsUntilEndedWithoutGrowing) {
    const Bytes data =
        voc_data({voc_repeat(0xFFFF), sound({0xC0, 0xC1}), voc_repeat_end(), sound({0x22})});
    VocPlayer player;
    player.start(data);
    std::int16_t out[512];
    // Each call runs through 256 passes of the two-frame repeat and must still come back full: the
    // joins between passes may not cut a call short.
    for (int call = 0; call < 1000; ++call)
        ASSERT_EQ(player.render(out), 512u);
    // The calls hold an even number of frames, so even places hold C0 and odd ones C1, after half
    // a million frames as after the first.
    EXPECT_EQ(out[510], u8_samples({0xC0})[0]);
    EXPECT_EQ(out[511], u8_samples({0xC1})[0]);
    player.end_loop();
    // The call before stopped exactly at the end of a pass. The player had by then gone on to the
    // next one, so C0 and C1 play once more before 22.
    EXPECT_EQ(player.render(out), 3u); // the pass already begun, then 22
    EXPECT_EQ(out[2], u8_samples({0x22})[0]);
    EXPECT_TRUE(player.finished());
}

TEST(VocPlayer, AfterEndLoopALaterRepeatPlaysNormally) {
    const Bytes data = voc_data({voc_repeat(0xFFFF), sound({0xC0}), voc_repeat_end(), voc_repeat(1),
                                 sound({0xD0}), voc_repeat_end()});
    // After one frame the player is already in the second pass, which gives the second C0. Ending
    // that repeat must leave no trace on the counted one, so D0 plays its two times.
    EXPECT_EQ(play_ending_loop_after(data, 1), u8_samples({0xC0, 0xC0, 0xD0, 0xD0}));
}

TEST(VocPlayer, EndlessRepeatsCanBeMadeToPlayOnce) {
    const Bytes data = hex("06020000FFFF 010400009C00C0C1 07000000 010300009C0022 00");
    VocPlayer player;
    // Set before start() here. The repeat count FF FF then gives one pass, and the sound ends by
    // itself with no call to end_loop().
    player.play_endless_repeats_once(true);
    player.start(data);
    EXPECT_EQ(all_samples(play_runs(player)), u8_samples({0xC0, 0xC1, 0x22}));
}

TEST(VocPlayer, MarkersAreReportedOnceTheFramesBeforeThemAreRendered) {
    const Bytes data = voc_data({voc_marker(1), sound({0x90}), voc_repeat(2), voc_marker(7),
                                 sound({0x91}), voc_repeat_end(), voc_marker(0xFFFE)});
    VocPlayer player;
    player.start(data);
    // start() already moves up to the first frame, so a marker ahead of it can be taken before
    // anything is rendered.
    EXPECT_EQ(player.take_marker(), std::optional<std::uint16_t>(1)); // passed before any frame
    // Taking a marker clears it, so the same one is not reported twice.
    EXPECT_EQ(player.take_marker(), std::nullopt);
    std::vector<std::optional<std::uint16_t>> after_each_frame;
    std::int16_t frame[1];
    while (player.render(frame) == 1)
        after_each_frame.push_back(player.take_marker());
    // Four frames are played: 90 and three times 91. Marker 7 sits at the head of the repeat, so
    // it is passed after 90 and after the first and second 91; the third 91 leaves the repeat and
    // meets 0xFFFE. A marker therefore comes again with each pass.
    const std::vector<std::optional<std::uint16_t>> expected = {7, 7, 7, 0xFFFE};
    EXPECT_EQ(after_each_frame, expected);
}

TEST(VocPlayer, TwoMarkersBetweenTakesLeaveTheLastOne) {
    const Bytes data = voc_data({sound({0x90}), voc_marker(3), voc_marker(4), sound({0x90})});
    VocPlayer player;
    player.start(data);
    std::int16_t out[1];
    player.render(out);
    // Both markers lie between the two frames, so one render passes them together. There is room
    // for one marker alone: a caller that must see each of them has to render in steps short
    // enough to take them apart.
    EXPECT_EQ(player.take_marker(), std::optional<std::uint16_t>(4));
}

TEST(VocPlayer, NeverReadsOutsideTheSpanItIsGiven) {
    // The block's length runs on past the span into bytes that must not be played.
    const Bytes buffer = voc_sound(Tc10k, 0, Bytes(100, std::byte{0x10}));
    // The block is 4 + 2 + 100 bytes long; without its last 40 it holds 60 samples, although its
    // length field still claims 100.
    const std::span<const std::byte> cut = std::span(buffer).first(buffer.size() - 40);
    VocPlayer player;
    player.start(cut);
    EXPECT_EQ(all_samples(play_runs(player)).size(), 60u);
    EXPECT_EQ(player.end_reason(), VocEnd::Truncated);
}

namespace {

// 16-bit mono samples of one value, as a type 9 block's data.
Bytes s16_run(std::size_t count, std::int16_t value) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first, as the 16-bit format stores it. The value goes through an unsigned type,
        // so -1 becomes FF FF and the shift below brings in no sign bits.
        out.push_back(std::byte(static_cast<std::uint16_t>(value) & 0xFF));
        out.push_back(std::byte(static_cast<std::uint16_t>(value) >> 8));
    }
    return out;
}

// Frames played at full level, then the fade: each frame below the one before, the last 0.
void expect_faded_end(const std::vector<std::int16_t> &played, std::size_t full_frames,
                      std::int16_t level, std::size_t fade_frames) {
    // The fade takes the place of the sound's last frames and adds none, so the two counts
    // together must make up the whole length.
    ASSERT_EQ(played.size(), full_frames + fade_frames);
    for (std::size_t i = 0; i < full_frames; ++i)
        ASSERT_EQ(played[i], level) << "frame " << i;
    for (std::size_t i = full_frames; i < played.size(); ++i) {
        // With no full frames the fade starts from the level itself, since there is no earlier
        // frame to compare with.
        const int before = i == 0 ? level : played[i - 1];
        ASSERT_LT(std::abs(played[i]), std::abs(before)) << "frame " << i;
        // Keeps the fade even, with no jump that would be heard as a click. For level 28672 over
        // 50 frames a step may be at most 573 + 1; the extra 1 leaves room for rounding.
        ASSERT_LE(std::abs(played[i] - before),
                  std::abs(level) / static_cast<int>(fade_frames) + 1);
    }
    EXPECT_EQ(played.back(), 0);
}

} // namespace

TEST(VocPlayer, SoundCutOffByTheEndOfTheDataFadesOut) {
    // At 10 kHz the fade takes 50 frames.
    const std::int16_t level = u8_samples({0xF0})[0];
    const Bytes loud(200, std::byte{0xF0});
    const Bytes loud_block = voc_sound(Tc10k, 0, loud);
    struct Case {
        const char *what;
        Bytes data;
        std::size_t full_frames;
    };
    // The fade covers the last 50 frames that exist: 200 samples give 150 full ones, and 400 over
    // two blocks give 350. In the third and fourth rows the sound block itself is whole, and it is
    // what follows that is cut, so the player has to look past the end of a block before it plays
    // the block's last frames. The three samples of the cut sound in the last row are not played.
    const std::vector<Case> cases = {
        {"a block that runs past the end",
         voc_block_claiming(1, 5000,                                                  concat({bytes({Tc10k, 0}), loud})), 150},
        {"a continuation that runs past the end",
         concat({loud_block, voc_block_claiming(2, 5000, loud)}),               350                             },
        {"a block header cut off after a sound",                             concat({loud_block, bytes({1, 0x10})}), 150},
        {"a marker cut off after a sound",                             concat({loud_block, bytes({4, 2, 0, 0, 7})}),               150                                                 },
        {"a sound cut off within its first bytes after a sound",
         concat({loud_block, voc_block_claiming(1, 5000, bytes({Tc10k, 0, 0x00, 0xFF, 0x00}))}),
         150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // At one frame a call the fade has to begin at the right frame well before the cut is
        // reached, so it cannot depend on how much is rendered at once.
        for (std::size_t call : {1u, 7u, 4096u}) {
            SCOPED_TRACE(call);
            VocPlayer player;
            player.start(c.data);
            // Fifty frames at 10 kHz are 5 ms, the same time as the 40 frames at 8 kHz in the test
            // below.
            expect_faded_end(all_samples(play_runs(player, call)), c.full_frames, level, 50);
            EXPECT_EQ(player.end_reason(), VocEnd::Truncated);
        }
    }
}

TEST(VocPlayer, SixteenBitBlockEightBytesShortEndsWithoutAClick) {
    // Some writers give a 16-bit block a length 8 bytes short: its last 4 samples follow it and
    // are read as a block header. With a dithered quiet end they make a type 1 block of a huge
    // length whose "samples" would be a full-scale click.
    const Bytes tail = s16_run(1, 0x0001); // type 1, then length bytes...
    // The bytes are 01 00 FF FF 00 01 00 01. Read as a block they are type 1 with length 0xFFFF00,
    // far more than the data holds, so the supposed block counts as cut off.
    const Bytes header_like = concat({tail, s16_run(1, -1), s16_run(2, 0x0100)});
    // The claimed length covers the 12 field bytes and the first 1000 samples; the four in
    // header_like follow outside it. The fields give 8000 Hz (40 1F), 16 bits, one channel, format
    // 4.
    const Bytes block =
        voc_block_claiming(9, 12 + 2000,
                           concat({bytes({0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}),
                                   s16_run(1000, 3000), header_like}));
    // The terminator does not get its usual effect: it falls inside the huge length of the
    // supposed block, so the sound ends as Truncated.
    const Bytes data = concat({block, voc_terminator()});
    VocPlayer player;
    player.start(data);
    const std::vector<std::int16_t> played = all_samples(play_runs(player, 333));
    // 8 kHz: a 40-frame fade over the last of the block's own samples, then nothing more.
    expect_faded_end(played, 960, 3000, 40);
    EXPECT_EQ(player.end_reason(), VocEnd::Truncated);
}

TEST(VocPlayer, StartingAgainPlaysFromTheBeginning) {
    // The first data would play for ever, so it is certain to be unfinished when the player is
    // started again.
    const Bytes data = voc_data({voc_repeat(0xFFFF), sound({0xC0}), voc_repeat_end()});
    VocPlayer player;
    player.start(data);
    std::int16_t out[8];
    player.render(out);
    const Bytes other = voc_data({sound({0x33})});
    // Must drop the old position, the endless repeat and the old format together. If the repeat
    // survived, the drain below would give more than the one sample of the new data.
    player.start(other);
    EXPECT_EQ(all_samples(play_runs(player)), u8_samples({0x33}));
}

TEST(VocPlayer, BeforeStartNothingPlays) {
    VocPlayer player;
    EXPECT_TRUE(player.finished());
    std::int16_t out[4];
    EXPECT_EQ(player.render(out), 0u);
    // Rate 0 says that there is no sound yet, while the channel count is still 1, so code that
    // divides by it needs no special case.
    EXPECT_EQ(player.format(), (FrameFormat{0, 1}));
}

TEST(VocPlayer, RandomAndMangledDataNeverHangsOrOverruns) {
    // Valid files with bytes flipped, and plain noise, in buffers of their exact size so that
    // the address sanitizer sees any read past the end.
    const Bytes valid =
        voc_data({voc_text("x"), voc_repeat(3), voc_marker(2), voc_sound(Tc10k, 1, hex("80 77 12")),
                  voc_continue(hex("34 56")), voc_silence(5, 0xA5), voc_repeat_end(),
                  voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, hex("10 F0 20 E0")),
                  voc_sound_new(8000, 16, 2, 4, hex("E803 18FC")),
                  voc_sound_new(8000, 4, 1, 0x200, hex("77")), voc_terminator()});
    // A fixed seed makes a failing round come back the same on each run.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat after short periods in a generator that works modulo
        // a power of two. Small remainders such as next() % 4 would show that at once.
        return state >> 8;
    };
    std::vector<std::int16_t> out(64);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> data;
        if (round % 2 == 0) {
            data = valid;
            // Overwrites one to four bytes, so much of the file stays valid and playback gets past
            // the first blocks. Pure noise in the other rounds tends to stop early.
            for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips)
                data[next() % data.size()] = std::byte(next() & 0xFF);
        } else {
            // Gives 0 to 63 bytes, so empty data is among the cases.
            data.resize(next() % 64);
            for (std::byte &b : data)
                b = std::byte(next() & 0xFF);
        }
        // A vector may own more memory than it uses, and a read just past its end could go
        // unnoticed. This allocation ends exactly where the data ends.
        const auto buffer = std::make_unique<std::byte[]>(data.size());
        std::copy(data.begin(), data.end(), buffer.get());
        VocPlayer player;
        player.start(std::span<const std::byte>(buffer.get(), data.size()));
        // Limits the work in a round, since a changed byte may make a very long silence or an
        // endless repeat. The round does not ask that the player has finished by then.
        for (int call = 0; call < 200 && !player.finished(); ++call) {
            const FrameFormat format = player.format();
            // The channel count is checked before the line below divides by it, whatever the
            // damaged fields said.
            ASSERT_GE(format.channels, 1);
            ASSERT_LE(format.channels, 2);
            // Room is given in samples and the answer is in frames, so stereo may return at most
            // 32 for these 64 samples.
            ASSERT_LE(player.render(out), out.size() / format.channels);
            // Half-way through, so that leaving a repeat is tried on damaged data too.
            if (call == 100)
                player.end_loop();
        }
    }
}

namespace {

// Everything the player tells its caller, call by call.
struct PlayTrace {
    // Has one entry for each call, as frames has, which makes the place where a call stops part of
    // the comparison.
    std::vector<FrameFormat> formats;
    std::vector<std::size_t> frames;
    std::vector<std::int16_t> samples;
    // Keeps the values in the order they were taken, without the call in which each was taken.
    std::vector<std::uint16_t> markers;
    VocEnd end = VocEnd::Playing;
    std::size_t end_offset = 0;
    bool operator==(const PlayTrace &) const = default;
};

// Drives a started player in a fixed way and records what it answers. Two players given the same
// data and the same call size should leave equal traces, so a difference points to how the data
// reached the player.
PlayTrace trace_play(VocPlayer &player, std::size_t frames_per_call) {
    PlayTrace trace;
    std::vector<std::int16_t> out(frames_per_call * 2);
    // The cap bounds data that damage has made very long. Both players stop at the same call, so
    // their traces stay comparable.
    for (int call = 0; call < 20000 && !player.finished(); ++call) {
        // Comes at the same call for both players, which lets endless repeats finish without
        // making the traces differ.
        if (call == 50)
            player.end_loop();
        // Has to be read before the render: render may leave the player at the next format, while
        // these frames are in the present one.
        const FrameFormat format = player.format();
        const std::size_t frames =
            player.render(std::span(out).first(frames_per_call * format.channels));
        trace.formats.push_back(format);
        trace.frames.push_back(frames);
        trace.samples.insert(trace.samples.end(), out.begin(),
                             out.begin() + static_cast<std::ptrdiff_t>(frames * format.channels));
        if (const auto marker = player.take_marker())
            trace.markers.push_back(*marker);
    }
    // Read after the loop, since the reason and the offset are settled once playback has ended.
    trace.end = player.end_reason();
    trace.end_offset = player.end_offset();
    return trace;
}

void expect_same_from_pieces(std::span<const std::byte> data) {
    for (std::size_t frames_per_call : {1u, 7u, 4096u}) {
        VocPlayer whole;
        whole.start(data);
        // Worked out once per call size, because the trace lists formats and frame counts by call
        // and so changes with that size, but must not change with the size of the pieces.
        const PlayTrace expected = trace_play(whole, frames_per_call);
        // Small and uneven pieces put the boundaries inside block headers, field groups, 16-bit
        // samples and ADPCM runs; 1000 holds many of the short cases whole.
        for (std::size_t piece : {16u, 17u, 23u, 64u, 1000u}) {
            SCOPED_TRACE("frames per call " + std::to_string(frames_per_call) + ", pieces of " +
                         std::to_string(piece));
            // Declared before the player that reads from it, so it is destroyed after the player.
            PiecewiseBytes pieces(data, piece);
            VocPlayer player;
            player.start(pieces);
            ASSERT_TRUE(trace_play(player, frames_per_call) == expected);
        }
    }
}

} // namespace

TEST(VocPlayer, PlaysDataReadInPiecesAsTheSameDataInABuffer) {
    const Bytes loud(200, std::byte{0xF0});
    struct Case {
        const char *what;
        Bytes data;
    };
    // In the stereo row the blocks hold 301, 77 and 2 bytes. The first leaves one byte of a 4-byte
    // frame and the second leaves two, so frames are joined across blocks as well as across
    // pieces; the total of 380 bytes makes 95 whole frames. The rows that are cut off check that
    // the fade starts at the same frame when the end of the data is not yet at hand.
    const std::vector<Case> cases = {
        {"every block type",
         voc_data({voc_text("x"), voc_repeat(3), voc_marker(2),
                   voc_sound(Tc10k, 1, hex("80 77 12")), voc_continue(hex("34 56")),
                   voc_silence(5, 0xA5), voc_repeat_end(), voc_extended(0xE953, 0, 1),
                   voc_sound(0xD3, 0, hex("10 F0 20 E0")),
                   voc_sound_new(8000, 16, 2, 4, hex("E803 18FC")),
                   voc_sound_new(8000, 4, 1, 0x200, hex("77")), voc_terminator()})                                           },
        {"a 16-bit stereo frame split by continuations",
         voc_data({voc_sound_new(8000, 16, 2, 4, Bytes(301, std::byte{3})),
                   voc_continue(Bytes(77, std::byte{5})), voc_continue(Bytes(2, std::byte{7}))})                             },
        {"ADPCM in long blocks",                                                     voc_data({voc_sound(Tc10k, 1, Bytes(999, std::byte{0x17})),
                                           voc_continue(Bytes(501, std::byte{0x71})),
                                           voc_sound(Tc10k, 2, Bytes(333, std::byte{0x5A})),
                                           voc_sound(Tc10k, 3, Bytes(444, std::byte{0xA5}))})},
        {"an endless repeat and counted ones",
         voc_data({voc_repeat(0xFFFF), voc_sound(Tc10k, 0, loud), voc_marker(9), voc_repeat_end(),
                   voc_repeat(4), voc_silence(300, 0x83), voc_sound(0xA5, 0, loud),
                   voc_repeat_end()})                                                                                        },
        {"a block that runs past the end",
         voc_block_claiming(1,                                                                                                 5000, concat({bytes({Tc10k, 0}), loud}))},
        {"a continuation that runs past the end",
         concat({voc_sound(Tc10k, 0, loud), voc_block_claiming(2, 5000, loud)})                                                                               },
        {"a block header cut off after a sound",
         concat({voc_sound(Tc10k, 0, loud), bytes({1, 9})})},
        {"a sound cut off within its first bytes after a sound",
         concat({voc_sound(Tc10k, 0, loud),
                 voc_block_claiming(1, 5000, bytes({Tc10k, 0, 0x00, 0xFF, 0x00}))})                                                                                                   },
        {"a 16-bit block 8 bytes short",
         concat({voc_block_claiming(
                     9, 12 + 600,
                     concat({bytes({0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}), s16_run(300, 3000),
                             s16_run(1, 1), s16_run(1, -1), s16_run(2, 0x0100)})),
                 voc_terminator()})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same_from_pieces(c.data);
    }
    // And mangled copies of the first.
    std::uint32_t state = 777;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 100; ++round) {
        // Takes the cases in turn, so the damage reaches each row of the table and not just the
        // first. The copy leaves the table as it was.
        Bytes data = cases[static_cast<std::size_t>(round) % cases.size()].data;
        for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips)
            data[next() % data.size()] = std::byte(next() & 0xFF);
        SCOPED_TRACE("mangled round " + std::to_string(round));
        // Nothing is said about what mangled data should sound like. The player reading one buffer
        // sets the answer, and the pieces have to give the same one, the reason and offset of the
        // end included.
        expect_same_from_pieces(data);
    }
}
