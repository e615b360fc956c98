/*
 * Checks that a sound's format is told from its opening bytes alone. A table pairs opening bytes
 * with the expected kind, and one loop hands each row to the classifier through a helper that
 * turns a string into a span of bytes. Known containers and well-formed MPEG audio frames must
 * come out as Streamed; what matches none of them, empty input included, must come out as Voice.
 */
#include "voice/sound_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

voice::SoundKind kind_of(const std::string &bytes) {
    return voice::sound_kind(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

TEST(SoundKind, TellsStreamedFormatsFromTheirFirstBytes) {
    using voice::SoundKind;
    struct Case {
        const char *what;
        std::string bytes;
        SoundKind kind;
    };
    // Stands in the four length bytes of a RIFF or FORM header, so that the form type lands at
    // offset 8, where "WAVE" gives Streamed and "AVI " gives Voice.
    const std::string size(4, '\x24');
    // The MPEG rows differ from a good header in one bit field. In 0xFB the version bits are 11
    // and the layer bits 01; 0xEB makes the version 01 and 0xF9 the layer 00, both reserved. In
    // the third byte 0xF0 sets the bitrate index to 15 and 0x9C sets the rate index to 3.
    const Case cases[] = {
        {"Creative Voice File",          "Creative Voice File\x1a\x1a", SoundKind::Voice   },
        {"WAV",                          "RIFF" + size + "WAVEfmt ",    SoundKind::Streamed},
        {"big-endian WAV",               "RIFX" + size + "WAVEfmt ",    SoundKind::Streamed},
        {"RF64",                         "RF64" + size + "WAVEds64",    SoundKind::Streamed},
        {"RIFF of another kind",         "RIFF" + size + "AVI LIST",    SoundKind::Voice   },
        {"AIFF",                         "FORM" + size + "AIFFCOMM",    SoundKind::Streamed},
        {"AIFC",                         "FORM" + size + "AIFCFVER",    SoundKind::Streamed},
        {"IFF of another kind",          "FORM" + size + "ILBMBMHD",    SoundKind::Voice   },
        {"FLAC",                         "fLaC\x00\x00\x00\x22",        SoundKind::Streamed},
        {"Ogg",                          "OggS\x00\x02",                SoundKind::Streamed},
        {"MP3 with a tag",               "ID3\x04\x00",                 SoundKind::Streamed},
        {"MP3 frame, MPEG 1 layer 3",    "\xff\xfb\x90\x64",            SoundKind::Streamed},
        {"MPEG 2.5 layer 3",             "\xff\xe3\x18\xc4",            SoundKind::Streamed},
        {"sync with a reserved version", "\xff\xeb\x90\x64",            SoundKind::Voice   },
        {"sync with a reserved layer",   "\xff\xf9\x90\x64",            SoundKind::Voice   },
        {"sync with a bad bitrate",      "\xff\xfb\xf0\x64",            SoundKind::Voice   },
        {"sync with a reserved rate",    "\xff\xfb\x9c\x64",            SoundKind::Voice   },
        {"half a signature",             "RIF",                         SoundKind::Voice   },
        {"empty",                        "",                            SoundKind::Voice   },
        {"text",                         "Drum kit\r\n",                SoundKind::Voice   },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kind_of(c.bytes), c.kind);
    }
}

} // namespace
