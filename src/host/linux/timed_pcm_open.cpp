/*
 * Runs snd_pcm_open() on a detached thread while open() waits for it up to a limit. Both sides
 * hold the Pending through a shared_ptr, so it lasts until the later of them lets go, and its
 * mutex guards the flags and the result. A wait that times out keeps the Pending for the next
 * call; one that gets an answer drops it, so the call after that starts a new open.
 */
#include "host/linux/timed_pcm_open.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace host {

struct TimedPcmOpen::Pending {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    bool abandoned = false;
    Result result;
};

namespace {

void open_on_this_thread(const std::shared_ptr<TimedPcmOpen::Pending> &pending,
                         const std::string &device_name);

} // namespace

TimedPcmOpen::~TimedPcmOpen() {
    if (pending_ == nullptr)
        return;
    // Whichever of this and the thread locks second sees the other's flag and closes the PCM, so
    // it is closed once.
    std::lock_guard lock(pending_->mutex);
    pending_->abandoned = true;
    if (pending_->done && pending_->result.pcm != nullptr)
        snd_pcm_close(pending_->result.pcm);
}

std::optional<TimedPcmOpen::Result> TimedPcmOpen::open(const std::string &device_name,
                                                       std::chrono::milliseconds wait) {
    if (pending_ == nullptr) {
        pending_ = std::make_shared<Pending>();
        // The thread starts with every signal blocked, so that their handlers run on the key
        // loop's thread only.
        sigset_t all{};
        sigset_t before{};
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread([pending = pending_, device_name] {
            open_on_this_thread(pending, device_name);
        }).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    std::unique_lock lock(pending_->mutex);
    if (!pending_->done_signal.wait_for(lock, wait, [this] { return pending_->done; }))
        return std::nullopt;
    // Copied out and unlocked first, since reset() may free the mutex.
    const Result result = pending_->result;
    lock.unlock();
    pending_.reset();
    return result;
}

namespace {

void open_on_this_thread(const std::shared_ptr<TimedPcmOpen::Pending> &pending,
                         const std::string &device_name) {
    snd_pcm_t *pcm = nullptr;
    const int error = snd_pcm_open(&pcm, device_name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    // Locked only after the open returns; held during it, the lock would keep the caller waiting
    // past its limit.
    std::lock_guard lock(pending->mutex);
    pending->done = true;
    pending->result = {error < 0 ? nullptr : pcm, error < 0 ? error : 0};
    if (pending->abandoned && pending->result.pcm != nullptr)
        snd_pcm_close(pending->result.pcm);
    pending->done_signal.notify_all();
}

} // namespace

} // namespace host
