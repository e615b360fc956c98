/*
 * Keeps the time of the next try and the wait that the next failure will set.
 */
#include "voice/stream/reopen_backoff.h"

#include <algorithm>

namespace voice {

void ReopenBackoff::failed(Clock::time_point now) {
    // Used before it grows: failures in a row wait 0, 20, 40 ms and so on.
    next_try_ = now + wait_;
    if (wait_ == Clock::duration{})
        wait_ = FirstWait;
    else
        wait_ = std::min<Clock::duration>(2 * wait_, LongestWait);
}

ReopenBackoff::Clock::duration ReopenBackoff::wait(Clock::time_point now) const {
    return std::max<Clock::duration>(next_try_ - now, Clock::duration{});
}

} // namespace voice
