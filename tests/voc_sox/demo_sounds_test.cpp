// The demo sounds: what the generator writes must play, stay small, and read as a bank.
#include "demo_sounds.h"

#include "read_file.h"
#include "voice/voc_blocks.h"
#include "voice/voc_player.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

namespace {

// PACK numbers of type 1 blocks and format numbers of type 9 blocks share one set, so a number
// there has to be read together with block_types.
struct Played {
    double seconds = 0;
    voice::VocEnd end = voice::VocEnd::Playing;
    std::set<std::uint8_t> block_types;
    std::set<std::uint16_t> repeat_counts;
    std::set<std::uint16_t> pack_or_format;
};

// Goes over the same bytes twice: first the blocks are framed to note what they hold, then a
// player renders them to measure the time. The data must be at least a file header long, or
// subspan() is out of range.
Played play(const std::vector<std::byte> &voc) {
    Played played;
    const auto data = std::span(voc).subspan(voice::VocFileHeaderBytes);
    // The loop ends when no further block can be framed; the offset moves on at the foot of the
    // body.
    for (std::size_t offset = 0; const auto block = voice::frame_block(data, offset);) {
        played.block_types.insert(block->type);
        if (block->type == 6)
            played.repeat_counts.insert(*voice::u16_field(block->body));
        if (block->type == 1)
            played.pack_or_format.insert(voice::sound_data_fields(block->body)->pack);
        if (block->type == 9)
            played.pack_or_format.insert(voice::sound_data_new_fields(block->body)->format);
        offset = block->next_offset;
    }
    voice::VocPlayer player;
    // An endless repeat would otherwise keep the rendering loop below from finishing.
    player.play_endless_repeats_once(true);
    player.start(data);
    std::vector<std::int16_t> buffer(4096);
    while (!player.finished()) {
        // Asked before each render, as the rate may change from one sound block to the next; 2,000
        // frames at 10,000 Hz add 0.2 s.
        const voice::FrameFormat format = player.format();
        played.seconds += static_cast<double>(player.render(buffer)) / format.sample_rate_hz;
    }
    played.end = player.end_reason();
    return played;
}

bool is_upper_8_3(const std::string &name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() - dot - 1 > 3)
        return false;
    // The cast matters: isupper and isdigit are undefined for a negative char.
    for (char c : name)
        if (c != '.' && !(std::isupper(static_cast<unsigned char>(c)) ||
                          std::isdigit(static_cast<unsigned char>(c))))
            return false;
    return true;
}

} // namespace

// The three flags are gathered over the whole bank, so one sound with each feature is enough.
TEST(DemoSounds, EachPlaysToItsTerminatorWithinTheLimits) {
    const std::vector<demo::DemoSound> sounds = demo::make_demo_sounds();
    std::size_t total_bytes = 0;
    bool adpcm4 = false, sixteen_bit = false, endless = false;
    for (const demo::DemoSound &sound : sounds) {
        SCOPED_TRACE(sound.file_name);
        EXPECT_TRUE(is_upper_8_3(sound.file_name));
        EXPECT_LE(sound.description.size(), 30u);
        EXPECT_LT(sound.voc.size(), 100u * 1024);
        total_bytes += sound.voc.size();
        const Played played = play(sound.voc);
        EXPECT_EQ(played.end, voice::VocEnd::Terminator);
        EXPECT_GE(played.seconds, 0.2);
        EXPECT_LE(played.seconds, 2.0);
        adpcm4 |= played.block_types.count(1) && played.pack_or_format.count(1);
        sixteen_bit |= played.block_types.count(9) && played.pack_or_format.count(4);
        endless |= played.repeat_counts.count(voice::VocEndlessRepeat) > 0;
    }
    EXPECT_LT(total_bytes, 400u * 1024);
    EXPECT_TRUE(adpcm4);
    EXPECT_TRUE(sixteen_bit);
    EXPECT_TRUE(endless);
}

TEST(DemoSounds, AreTheSameOnEveryRun) {
    const auto first = demo::make_demo_sounds();
    const auto second = demo::make_demo_sounds();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].voc, second[i].voc) << first[i].file_name;
}

// A change to the generator that alters the bank text fails here until SOUND.1 is written anew.
TEST(DemoSounds, TheCommittedBankFileIsWhatTheGeneratorWrites) {
    const std::optional<std::string> read =
        support::read_file(std::string(DEMO_DIRECTORY) + "/SOUND.1");
    ASSERT_TRUE(read);
    const std::string &committed = *read;
    EXPECT_EQ(committed, demo::bank_file_text(demo::DemoBankName, demo::make_demo_sounds()));
    EXPECT_LE(committed.find("\r\n"), 15u); // the bank name fits its 15 characters
    EXPECT_EQ(committed.substr(committed.find("\r\n"), 4), "\r\n\r\n"); // current directory
}
