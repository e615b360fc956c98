/*
 * Shares timing records between processes through a mapped file, without locks. A writer claims a
 * slot by raising a counter, fills it and then marks it ready; a reader follows the slots in order
 * and copies the ready ones into its own list. Searches see only what poll() has copied so far. If
 * mapping fails, the header stays null and the map's operations do nothing.
 */
#include "timing_log.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace testkit {

TimingLogMap::TimingLogMap(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat status {};
    const auto bytes = static_cast<off_t>(TimingLogBytes);
    // The file is only ever grown, so a later opener keeps the records already there. Added bytes
    // read as zero, which means no slot claimed and none ready.
    if (::fstat(fd, &status) == 0 && (status.st_size >= bytes || ::ftruncate(fd, bytes) == 0)) {
        void *mapped = ::mmap(nullptr, TimingLogBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            header_ = static_cast<TimingLogHeader *>(mapped);
            slots_ = reinterpret_cast<TimingSlot *>(static_cast<char *>(mapped) +
                                                    sizeof(TimingLogHeader));
        }
    }
    ::close(fd);
}

TimingLogMap::~TimingLogMap() {
    if (header_ != nullptr)
        ::munmap(header_, TimingLogBytes);
}

void TimingLogMap::fill_pages() {
    if (header_ == nullptr)
        return;
    // volatile keeps the compiler from dropping these self-assignments. Call this before writers
    // start: putting a byte back could undo a store made in between.
    auto *bytes = reinterpret_cast<volatile char *>(header_);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < TimingLogBytes; at += page)
        bytes[at] = bytes[at];
}

bool TimingLogMap::append(const TimingRecord &record) {
    if (header_ == nullptr)
        return false;
    // The atomic add gives each writer a different slot, even across processes. Relaxed order is
    // enough because the ready flag publishes the record. The counter runs on when the log is
    // full, so index 131072 and beyond are refused.
    const std::uint64_t index = header_->claimed.fetch_add(1, std::memory_order_relaxed);
    if (index >= TimingLogSlots)
        return false;
    TimingSlot &slot = slots_[index];
    slot.record = record;
    // The release store pairs with the acquire load in ready(): a reader that sees the flag also
    // sees the whole record.
    slot.ready.store(1, std::memory_order_release);
    return true;
}

const TimingRecord *TimingLogMap::ready(std::size_t index) const {
    if (header_ == nullptr || index >= TimingLogSlots ||
        slots_[index].ready.load(std::memory_order_acquire) == 0)
        return nullptr;
    return &slots_[index].record;
}

// Made here, at its full size, so that the device finds it.
TimingLog::TimingLog(std::string path) : path_(std::move(path)), map_(path_) {
    map_.fill_pages();
}

TimingLog::~TimingLog() = default;

void TimingLog::poll() {
    // Slots are claimed in order; one claimed but not yet written holds back those after it
    // until the next call.
    while (const TimingRecord *record = map_.ready(next_slot_)) {
        records_.push_back(*record);
        // The position is kept apart from records_, so clear() does not make old slots come back.
        ++next_slot_;
    }
}

// Searches in slot order and returns a copy, which stays valid when poll() makes records_ grow.
std::optional<TimingRecord> TimingLog::first_audible(std::int64_t since_ns,
                                                     std::optional<std::int32_t> pid) const {
    for (const TimingRecord &record : records_)
        if (record.monotonic_ns >= since_ns && record.first_audible >= 0 &&
            (!pid || record.pid == *pid))
            return record;
    return std::nullopt;
}

std::optional<std::int64_t> TimingLog::last_audible_ns() const {
    for (auto record = records_.rbegin(); record != records_.rend(); ++record)
        if (record->first_audible >= 0)
            return record->monotonic_ns;
    return std::nullopt;
}

} // namespace testkit
