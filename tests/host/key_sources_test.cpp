/*
 * Checks how key bytes from outside join the queue of waiting keys. One test hands byte strings
 * straight to admit_outside_keys; the other goes through KeySources, with a scripted source and a
 * nearly full queue.
 */
#include "host/key_sources.h"

#include "support/scripted_key_source.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

std::string admitted(const std::string &keys) {
    std::deque<std::uint8_t> queue;
    const std::vector<std::uint8_t> bytes(keys.begin(), keys.end());
    host::admit_outside_keys(bytes, queue);
    return std::string(queue.begin(), queue.end());
}

TEST(OutsideKeys, JoinTheQueueWholeAndNeverAsEscape) {
    struct Case {
        const char *what;
        std::string keys;
        std::string queued;
    };
    // A 0 opens a two-byte extended key, so the byte after it is a scan code: 27 is dropped on its
    // own but kept after a 0. The explicit lengths keep the string from ending at its first 0.
    const std::vector<Case> cases = {
        {"letters and controls", "aW \r\t\b", "aW \r\t\b"                },
        {                             "ESC dropped",
         "a\x1b"
         "b",                           "ab"                           },
        {                    "only ESC",                    "\x1b\x1b",                               ""},
        {        "an extended key kept whole",  std::string("\0\x3b",           2),                                      std::string("\0\x3b", 2)},
        { "a scan code of 27 is no ESC",                    std::string("\0\x1b",           2),                          std::string("\0\x1b", 2)},
        {                             "a 0 without its scan code",     std::string("a\0",          2),                         "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(admitted(c.keys), c.queued);
    }
}

TEST(OutsideKeys, ARequestThatFindsNoRoomWaitsWhole) {
    support::ScriptedKeySource source;
    host::KeySources sources;
    sources.add(source);
    // Two places are free for three keys. Taking "bc" now would split the request, so the queue
    // stays as it is and the source keeps it.
    std::deque<std::uint8_t> queue(host::MaxQueuedKeys - 2, 'a');
    source.push("bcd");
    sources.collect_all(queue);
    EXPECT_EQ(queue.size(), host::MaxQueuedKeys - 2);
    EXPECT_EQ(source.waiting(), 1u);
    queue.clear();
    sources.collect_all(queue);
    EXPECT_EQ(std::string(queue.begin(), queue.end()), "bcd");
}

} // namespace
