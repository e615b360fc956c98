#include "voice/playback.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"
#include "voice/driver_port.h"
#include "voice/voice_driver.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

namespace voice {

std::optional<std::size_t> LOADBUFFER(base::System &sys, std::byte *P, std::string_view FILENAME) {
    host::FileError error = host::FileError::None;
    std::unique_ptr<host::ReadableFile> file = sys.files.open(FILENAME, error);
    bool failed = file == nullptr;
    std::size_t loaded = 0;
    if (file != nullptr) {
        const auto file_bytes = static_cast<std::size_t>(std::max<std::int64_t>(file->size(), 0));
        const std::size_t limit = std::min(
            {file_bytes, static_cast<std::size_t>(sys.state.MAXSOUNDSIZE), BUF * MaxPieces});
        for (std::size_t piece = 0; piece < MaxPieces && loaded < limit && !failed; ++piece) {
            const std::size_t wanted = std::min(BUF, limit - loaded);
            host::FileError read_error = host::FileError::None;
            const std::size_t got = file->read(std::span(P + loaded, wanted), read_error);
            loaded += got;
            failed = read_error != host::FileError::None;
            if (got < wanted)
                break; // the end of the file came first
        }
        failed = file->close() != host::FileError::None || failed;
    }
    if (failed) {
        screen::MESSAGE(sys.console, screen::StatusLine, "", false);
        return std::nullopt;
    }
    return loaded;
}

void PLAYSOUND(base::System &sys, std::uint8_t A) {
    base::ProgramState &st = sys.state;
    if (st.VOCSTATUSWORD.load() != 0)
        VOCSTOP(sys.driver);
    if (st.LASTSOUND != st.SOUNDNUMBER) {
        const std::string path = st.SOUNDDIRECTORY + st.FILENAME[A];
        sys.driver.expect_output();
        const std::optional<std::size_t> loaded = LOADBUFFER(sys, st.SOUND, path);
        st.sound_bytes = static_cast<std::int32_t>(loaded.value_or(0));
        if (!loaded) {
            // The old program played the buffer's stale content under the new name here. A
            // failed read may also have overwritten part of the buffer, so it now holds no
            // known sound: play nothing and say so with the bell.
            st.LASTSOUND = base::NoKey;
            sys.console.ring_bell();
            return;
        }
    }
    VOCOUTPUT(sys);
    screen::MESSAGE(sys.console, screen::StatusLine, "Playing sound [" + st.FILENAME[A] + "] ...",
                    false);
    st.LASTSOUND = st.SOUNDNUMBER;
}

} // namespace voice
