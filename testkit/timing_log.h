// The log of the bench's ALSA device: one fixed-size record per block of audible frames handed
// to it, stamped with the monotonic clock, so that another process can tell when a sound arrived.
// The log is a file mapped by every process that uses it: a record costs its writer (the board
// under measurement) a few stores, not a system call.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// A sample whose magnitude reaches this is heard; below it, a block counts as silence.
constexpr int AudibleLevel = 64;

struct TimingRecord {
    std::int64_t monotonic_ns = 0; // when the block was handed over (CLOCK_MONOTONIC)
    std::uint32_t frames = 0;
    std::int32_t first_audible = -1; // index of the first audible frame in the block, or -1
    std::int32_t pid = 0;            // the process that wrote the block
    std::uint32_t rate_hz = 0;
    // Frames still queued in the device ahead of the block when it was handed over: they are
    // heard first.
    std::uint32_t queued_ahead = 0;
    std::uint32_t unused = 0;
};
static_assert(sizeof(TimingRecord) == 32);

// When the block's first audible frame leaves the device: after the frames queued ahead of it
// and the silent frames before it in the block.
inline std::int64_t heard_ns(const TimingRecord &record) {
    if (record.rate_hz == 0)
        return record.monotonic_ns;
    const auto frames = static_cast<std::int64_t>(record.queued_ahead) +
                        std::max<std::int64_t>(record.first_audible, 0);
    return record.monotonic_ns + frames * 1'000'000'000 / record.rate_hz;
}

// The mapped file: a count of slots claimed, then the slots in the order they were claimed.
// A slot is read once its writer has marked it ready.
struct TimingSlot {
    std::atomic<std::uint32_t> ready{0};
    std::uint32_t unused = 0;
    TimingRecord record;
};
struct TimingLogHeader {
    std::atomic<std::uint64_t> claimed{0};
    std::uint64_t unused = 0;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);
// Records past this many are dropped; the longest run of a bench or soak writes far fewer.
inline constexpr std::size_t TimingLogSlots = std::size_t{1} << 17;
inline constexpr std::size_t TimingLogBytes =
    sizeof(TimingLogHeader) + TimingLogSlots * sizeof(TimingSlot);

// One process's mapping of the log; the file is made at its full size by whoever comes first.
class TimingLogMap {
public:
    explicit TimingLogMap(const std::string &path);
    // Gives every page of the file its room now, so that a record written later costs its
    // writer no block allocation (a millisecond and more on a first write to a page).
    void fill_pages();
    ~TimingLogMap();
    TimingLogMap(const TimingLogMap &) = delete;
    TimingLogMap &operator=(const TimingLogMap &) = delete;

    bool valid() const { return header_ != nullptr; }
    // Adds a record for every reader; false once the log is full.
    bool append(const TimingRecord &record);
    // The record of slot `index` once it is complete.
    const TimingRecord *ready(std::size_t index) const;

private:
    TimingLogHeader *header_ = nullptr;
    TimingSlot *slots_ = nullptr;
};

// Reads the records that other processes append, from where the last call stopped.
class TimingLog {
public:
    explicit TimingLog(std::string path);
    ~TimingLog();
    TimingLog(const TimingLog &) = delete;
    TimingLog &operator=(const TimingLog &) = delete;

    const std::string &path() const { return path_; }
    // Appends the records written since the last call to records().
    void poll();
    const std::vector<TimingRecord> &records() const { return records_; }
    // Forgets what has been read; later records are still read in order.
    void clear() { records_.clear(); }

    // The first record at or after since_ns with an audible frame, of pid when given.
    std::optional<TimingRecord> first_audible(std::int64_t since_ns,
                                              std::optional<std::int32_t> pid = {}) const;
    // When the last record with an audible frame was written; nullopt before any. Between
    // sounds the board keeps writing silence for a while.
    std::optional<std::int64_t> last_audible_ns() const;

private:
    std::string path_;
    TimingLogMap map_;
    std::size_t next_slot_ = 0;
    std::vector<TimingRecord> records_;
};

// The clock of the records: CLOCK_MONOTONIC, which std::chrono::steady_clock also reads here.
inline std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace testkit
