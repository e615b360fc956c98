// Names from outside reach the terminal only as text: an escape sequence in a file name or in
// AUDIODEV is printed as \xNN, by voctool and in the board's line about a device that did not
// open; letters of any language stay letters.
#include "voctool_runner.h"

#include "base/printable_text.h"
#include "host/linux/alsa_pcm_output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case is compared byte for byte. A doubled backslash in the expected text stands for one
// printed backslash, so a single escape byte must come out as the four characters \x1B.
TEST(PrintableText, KeepsTextAndLettersAndEscapesWhatATerminalWouldActOn) {
    struct Case {
        const char *what;
        std::string in, out;
    };
    // Well-formed UTF-8 is not enough to pass: C2 9B decodes to the control U+009B, so both its
    // bytes are escaped, while C3 89 and E2 82 AC are letters or signs and stay. E2 82 lacks its
    // third byte, and C0 AF spells a slash in two bytes where one is due, so these are escaped
    // too. The C1 literal is split before "31m" because a hex escape takes in every hex digit that
    // follows it.
    const Case cases[] = {
        {"plain",                      "SOUND.VOC",                    "SOUND.VOC"                   },
        {"letters of UTF-8",           "CAF\xC3\x89 \xE2\x82\xAC.voc", "CAF\xC3\x89 \xE2\x82\xAC.voc"},
        {"an escape sequence",         "a\x1B]0;owned\x07z",           "a\\x1B]0;owned\\x07z"        },
        {"newline and tab",            "a\nb\tc",                      "a\\x0Ab\\x09c"               },
        {"DEL",                        "a\x7F",                        "a\\x7F"                      },
        {"a C1 control in UTF-8",
         "a\xC2\x9B"
         "31m",                                                        "a\\xC2\\x9B31m"              },
        {"a lone byte of Latin-1",     "caf\xE9",                      "caf\\xE9"                    },
        {"an overlong slash",          "\xC0\xAF",                     "\\xC0\\xAF"                  },
        {"a cut character at the end", "a\xE2\x82",                    "a\\xE2\\x82"                 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base::printable_text(c.in), c.out);
    }
}

TEST(PrintableText, TheBoardsLineAboutADeviceThatDidNotOpenShowsAudiodevAsText) {
    host::AlsaPcmOutput device("sonikeys_no_\x1B[2J_device");
    ASSERT_FALSE(device.open());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason that follows the colon is left open, and is printed if the test fails.
    EXPECT_EQ(device.open_failure().rfind("sonikeys: ALSA device \"sonikeys_no_\\x1B[2J_device\" "
                                          "did not open: ",
                                          0),
              0u)
        << device.open_failure();
}

class VoctoolNames : public VoctoolCli {};

TEST_F(VoctoolNames, FileNamesAndTheDeviceNameArePrintedAsText) {
    // Holds raw escape and bell bytes, and a file is really created under this name, so the file
    // system must accept control characters in names.
    const std::string name = "x\x1B[2J\x1B]0;t\x07.voc";
    const std::string shown = "x\\x1B[2J\\x1B]0;t\\x07.voc";
    dir_.write(name, testing_support::voc_file(
                         {testing_support::voc_text("a"), testing_support::voc_terminator()}));
    struct Case {
        const char *what;
        std::string environment, arguments, expected;
    };
    // The refused output names the same path for input and output. The missing file differs from
    // the real one by a trailing x, and its expected text holds no name, so there the escaping is
    // checked only by the two searches for control bytes.
    const Case cases[] = {
        {"info's listing",     "",                             "info " + path(name),                      shown + ": Creative Voice File"},
        {"a missing file",     "",                             "info " + path(name + "x"),                "cannot read"                  },
        {"the output refused", "",                             "decode " + path(name) + " " + path(name),
         shown + " is the file being read"                                                                                               },
        {"the device",         "AUDIODEV='no_\x1B[2J_device'", "play " + path(name),
         "cannot open the audio device 'no_\\x1B[2J_device'"                                                                             },
        {"an unknown option",  "",                             "encode a b '--\x1B[2J'",                  "unknown option '--\\x1B[2J'"  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = voctool_with(c.environment, c.arguments);
        // Both streams are joined, so a case need not say which one carries its message.
        const std::string printed = run.out + run.err;
        EXPECT_EQ(printed.find('\x1B'), std::string::npos) << printed;
        EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
        // Without this check a run that printed nothing would pass, since empty output holds no
        // control bytes either.
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    }
}

} // namespace
