#include "voice/playback.h"

#include "base/program_state.h"
#include "host/file_system.h"
#include "screen/screen_layout.h"
#include "screen/text_console.h"
#include "voice/driver_port.h"
#include "voice/sound_kind.h"
#include "voice/voice_driver.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

namespace voice {

namespace {

// LOADBUFFER's reads; with stop_if_streamed, none after a first piece that shows a streamed
// format, since the buffer never plays such a file's bytes.
std::optional<std::size_t> load_pieces(base::System &sys, std::byte *P, std::string_view FILENAME,
                                       bool stop_if_streamed) {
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
            if (stop_if_streamed && sound_kind(std::span(P, loaded)) == SoundKind::Streamed)
                break;
        }
        failed = file->close() != host::FileError::None || failed;
    }
    if (failed) {
        screen::MESSAGE(sys.console, screen::StatusLine, "", false);
        return std::nullopt;
    }
    return loaded;
}

bool start_streamed(base::System &sys, std::string_view path) {
    host::FileError error = host::FileError::None;
    std::unique_ptr<host::ReadableFile> file = sys.files.open(path, error);
    return file != nullptr && sys.driver.start_stream(std::move(file)) == 0;
}

} // namespace

std::optional<std::size_t> LOADBUFFER(base::System &sys, std::byte *P, std::string_view FILENAME) {
    return load_pieces(sys, P, FILENAME, false);
}

void PLAYSOUND(base::System &sys, std::uint8_t A) {
    base::ProgramState &st = sys.state;
    if (st.VOCSTATUSWORD.load() != 0)
        VOCSTOP(sys.driver);
    const std::string path = st.SOUNDDIRECTORY + st.FILENAME[A];
    if (st.LASTSOUND != st.SOUNDNUMBER) {
        sys.driver.expect_output();
        const std::optional<std::size_t> loaded = load_pieces(sys, st.SOUND, path, true);
        st.sound_bytes = static_cast<std::int32_t>(loaded.value_or(0));
        st.sound_streamed = false;
        if (!loaded) {
            // The old program played the buffer's stale content under the new name here. A
            // failed read may also have overwritten part of the buffer, so it now holds no
            // known sound: play nothing and say so with the bell.
            st.LASTSOUND = base::NoKey;
            sys.console.ring_bell();
            return;
        }
        st.sound_streamed = sound_kind(std::span(st.SOUND, *loaded)) == SoundKind::Streamed;
    }
    if (!st.sound_streamed) {
        VOCOUTPUT(sys);
    } else if (!start_streamed(sys, path)) {
        // The file went between the two opens, or the back end streams nothing.
        st.LASTSOUND = base::NoKey;
        sys.console.ring_bell();
        return;
    }
    screen::MESSAGE(sys.console, screen::StatusLine, "Playing sound [" + st.FILENAME[A] + "] ...",
                    false);
    st.LASTSOUND = st.SOUNDNUMBER;
}

void ring_if_stream_failed(base::System &sys) {
    if (sys.driver.take_stream_failure())
        sys.console.ring_bell();
}

} // namespace voice
