/*
 * Follows a growing file of fixed-size timing records. poll() moves new bytes into a pending
 * buffer and decodes the whole records; the two lookups search only what has been decoded, so a
 * caller polls before it asks. Records keep the order of the file.
 */
#include "timing_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace bench {

TimingLog::TimingLog(std::string path) : path_(std::move(path)) {
    // Created here, so that the device finds it and appends to it.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
}

TimingLog::~TimingLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TimingLog::poll() {
    if (fd_ < 0)
        return;
    char buffer[64 * sizeof(TimingRecord)];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    // With two and a half records pending, two are decoded and the half stays for the next poll.
    std::size_t at = 0;
    for (; at + sizeof(TimingRecord) <= pending_.size(); at += sizeof(TimingRecord)) {
        TimingRecord record;
        std::memcpy(&record, pending_.data() + at, sizeof record);
        records_.push_back(record);
    }
    pending_.erase(0, at);
}

std::optional<TimingRecord> TimingLog::first_audible(std::int64_t since_ns,
                                                     std::optional<std::int32_t> pid) const {
    for (const TimingRecord &record : records_)
        if (record.monotonic_ns >= since_ns && record.first_audible >= 0 &&
            (!pid || record.pid == *pid))
            return record;
    return std::nullopt;
}

std::optional<std::int64_t> TimingLog::last_audible_ns() const {
    // Searched from the newest back; a negative first_audible marks a silent block.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record)
        if (record->first_audible >= 0)
            return record->monotonic_ns;
    return std::nullopt;
}

} // namespace bench
