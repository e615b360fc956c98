/*
 * Takes driver calls without playing anything: a call updates the status word where it starts or
 * stops a sound, is noted in calls with its function number, and answers with the result preset
 * for that number. The word must be lent through set_status_word() first; until then status
 * changes are dropped and status() gives 0.
 */
#include "support/fake_driver.h"

#include <algorithm>
#include <vector>

namespace support {

std::uint16_t FakeDriver::log(int function, std::uint16_t argument) {
    calls.push_back(Call{function, argument});
    // at() throws for a function number that has no preset result.
    return results.at(static_cast<std::size_t>(function));
}

void FakeDriver::set_status(std::uint16_t value) {
    if (word_ != nullptr)
        word_->store(value);
}

std::uint16_t FakeDriver::status() const {
    return word_ != nullptr ? word_->load() : 0;
}

std::size_t FakeDriver::count(int function) const {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [function](const Call &c) { return c.function == function; }));
}

std::vector<int> FakeDriver::functions() const {
    std::vector<int> numbers;
    for (const Call &c : calls)
        numbers.push_back(c.function);
    return numbers;
}

std::uint16_t FakeDriver::set_status_word(std::atomic<std::uint16_t> *word) {
    word_ = word;
    return log(5);
}

std::uint16_t FakeDriver::start_output(std::span<const std::byte> voice_data) {
    last_voice_data = voice_data.data();
    last_voice_bytes = voice_data.size();
    set_status(playing_status);
    // The result is fetched before the hook runs, so the hook sees the call noted and the status
    // set but can't change this answer.
    const std::uint16_t result = log(6);
    if (on_start_output)
        on_start_output();
    return result;
}

std::uint16_t FakeDriver::start_stream(std::unique_ptr<host::ReadableFile> file) {
    // A null file is still recorded, as an empty string, so streamed_files gets one entry for each
    // call.
    std::string bytes;
    if (file != nullptr) {
        std::vector<std::byte> piece(4096);
        host::FileError error = host::FileError::None;
        while (const std::size_t got = file->read(piece, error))
            bytes.append(reinterpret_cast<const char *>(piece.data()), got);
        file->close();
    }
    streamed_files.push_back(bytes);
    set_status(playing_status);
    return log(StreamFunction);
}

std::uint16_t FakeDriver::stop_output() {
    set_status(0);
    endless_repeat = false;
    return log(8);
}

std::uint16_t FakeDriver::end_loop(std::uint16_t mode) {
    endless_repeat = false;
    return log(12, mode);
}

} // namespace support
