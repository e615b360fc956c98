#include "voice/voice_driver.h"

#include "base/program_state.h"
#include "control/fatal_error.h"
#include "host/file_system.h"
#include "host/heap_arena.h"
#include "voice/driver_port.h"
#include "voice/voc_blocks.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

namespace voice {

void VOCLOADDRIVER(base::System &sys) {
    base::ProgramState &st = sys.state;
    st.VOCDRIVERINSTALLED = false;
    const std::string path = st.CTVOICEDIRECTORY + "CT-VOICE.DRV";

    // Every file step runs whatever the one before did; the outcome is tested once at the end,
    // so a missing file is always reported as missing, never as short memory.
    host::FileError open_error = host::FileError::None;
    std::unique_ptr<host::ReadableFile> file = sys.files.open(path, open_error);
    bool failed = file == nullptr;
    const std::int64_t size = file != nullptr ? file->size() : 0;
    st.VOCDRIVERSIZE = static_cast<std::int32_t>(size);

    if (sys.heap.largest_free_block() < static_cast<std::size_t>(st.VOCDRIVERSIZE))
        control::ERROR(sys, control::NoMemoryForDriver);

    st.VOCDRIVERPOINTER = nullptr;
    const auto bytes = static_cast<std::size_t>(st.VOCDRIVERSIZE);
    if (bytes > 0)
        st.VOCDRIVERPOINTER = sys.heap.allocate(bytes);

    if (file != nullptr && bytes > 0) {
        host::FileError read_error = host::FileError::None;
        const std::size_t got = file->read(std::span(st.VOCDRIVERPOINTER, bytes), read_error);
        failed = failed || got != bytes || read_error != host::FileError::None;
    }
    st.VOCDRIVERINSTALLED = true;
    if (file != nullptr)
        failed = file->close() != host::FileError::None || failed;

    if (failed)
        control::ERROR(sys, control::DriverFileMissing);
}

bool VOCINITDRIVER(base::System &sys) {
    const std::uint16_t err = sys.driver.initialise();
    // The status word's address goes to the driver before its answer is looked at.
    sys.driver.set_status_word(&sys.state.VOCSTATUSWORD);
    switch (err) {
    case 0:
        return true;
    case 1:
        control::ERROR(sys, control::NoCard);
    case 2:
        control::ERROR(sys, control::WrongPort);
    case 3:
        control::ERROR(sys, control::WrongInterrupt);
    default:
        return false;
    }
}

void VOCPORT(DriverPort &driver, std::uint16_t W) {
    driver.set_port(W);
}

void VOCINT(DriverPort &driver, std::uint16_t W) {
    driver.set_interrupt(W);
}

void VOCOUTPUT(base::System &sys) {
    const base::ProgramState &st = sys.state;
    // The voice data ends where the last load stopped reading: the bytes past it belong to
    // earlier files (or are start-up's zeros) and a cut-off block must not run on into them.
    const auto loaded_bytes = static_cast<std::size_t>(
        std::clamp(st.sound_bytes, std::int32_t{0}, std::max(st.MAXSOUNDSIZE, std::int32_t{0})));
    if (st.SOUND == nullptr || loaded_bytes <= VocFileHeaderBytes) {
        sys.driver.start_output({});
        return;
    }
    sys.driver.start_output(std::span<const std::byte>(st.SOUND + VocFileHeaderBytes,
                                                       loaded_bytes - VocFileHeaderBytes));
}

void VOCSTOP(DriverPort &driver) {
    driver.stop_output();
}

bool VOCPAUSE(DriverPort &driver) {
    return driver.pause_output() != 0;
}

bool VOCCONTINUE(DriverPort &driver) {
    return driver.continue_output() != 0;
}

bool VOCLOOP(DriverPort &driver, std::uint16_t W) {
    return driver.end_loop(W) != 0;
}

bool VOCFREEDRIVER(DriverPort &driver) {
    driver.terminate();
    return true;
}

} // namespace voice
