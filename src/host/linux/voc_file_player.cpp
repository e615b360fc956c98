#include "host/linux/voc_file_player.h"

#include "host/linux/audio_back_end.h"
#include "voice/voc_blocks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <vector>

namespace host {

int play_voc_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FileUnreadable;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (file.bad())
        return FileUnreadable;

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

    std::span<const std::byte> voice_data;
    if (bytes.size() > voice::VocFileHeaderBytes)
        voice_data = std::as_bytes(std::span(bytes)).subspan(voice::VocFileHeaderBytes);
    driver->start_output(voice_data);
    {
        std::unique_lock lock(mutex);
        while (status_word.load() != 0)
            changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    driver->terminate();
    return PlayedToEnd;
}

} // namespace host
