/*
 * Plays one block of voice data synchronously: the back end's callback wakes the calling thread,
 * which waits until the driver's status word returns to zero. The callback and driver use these
 * locals, so they are declared before the driver and outlive it.
 */
#include "host/linux/voc_file_player.h"

#include "host/linux/audio_back_end.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

int play_voice_data(std::span<const std::byte> voice_data) {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::uint16_t> status_word{0};
    std::unique_ptr<voice::DriverPort> driver = make_audio_back_end([&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    if (driver->initialise() != 0)
        return NoAudioDevice;
    driver->set_status_word(&status_word);

    driver->start_output(voice_data);
    {
        std::unique_lock lock(mutex);
        // The timeout rereads the status word every 100 ms even if no notification comes.
        while (status_word.load() != 0)
            changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    driver->terminate();
    return PlayedToEnd;
}

} // namespace host
