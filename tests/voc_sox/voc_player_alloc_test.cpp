// render() runs on the audio thread, so it must never allocate. This binary counts every
// operator new made while a test asks for it.
#include "voc_builder.h"
#include "voice/voc_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Both are per thread, so what another thread allocates during the test does not count.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
} // namespace

// Replaces the allocator of the whole binary. malloc may return null for 0 bytes, but operator new
// must not, so a request for 0 takes 1.
void *operator new(std::size_t size) {
    if (counting)
        ++allocations;
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

using namespace testing_support;

TEST(VocPlayerOnTheAudioThread, RenderNeverAllocates) {
    const Bytes data = voc_data(
        {voc_text("x"), voc_repeat(0xFFFF), voc_marker(2), voc_sound(0x9C, 1, hex("80 77 12")),
         voc_continue(hex("34 56")), voc_silence(500, 0xA5), voc_repeat_end(),
         voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, Bytes(3000, std::byte{0x90})),
         voc_sound_new(8000, 16, 2, 4, Bytes(4001, std::byte{3})),
         voc_sound_new(8000, 4, 2, 0x200, Bytes(999, std::byte{0x77})),
         voc_sound_new(8000, 8, 1, 6, Bytes(999, std::byte{0xD5})), voc_terminator()});
    voice::VocPlayer player;
    // Far shorter than the sounds, so render() has to stop and resume inside a block.
    std::int16_t out[37];
    counting = true;
    player.start(data);
    // The bound turns a player that never finishes into a failed test instead of a hang.
    for (int call = 0; call < 100000 && !player.finished(); ++call) {
        // The 0xFFFF repeat is endless; without end_loop() the blocks after it would not be
        // reached.
        if (call == 500)
            player.end_loop();
        player.take_marker();
        player.render(out);
    }
    // Off before the checks, since gtest may allocate.
    counting = false;
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(allocations, 0u);
}
