/*
 * Covers the text forms through which a running board is controlled and asked for its state. Key
 * names become key codes and back, a request line becomes one of several request types, and a
 * BoardStatus goes over the wire as one line of tab-separated fields. The same status can be shown
 * as a sentence or as JSON. The last part sorts command lines into client commands and ordinary
 * board options. Parsers here refuse bad input as a whole, with a reason or an empty result, and
 * never hand back the part they understood.
 */
#include "control/command_line.h"
#include "remote/board_status.h"
#include "remote/control_protocol.h"
#include "remote/key_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::uint8_t>;

TEST(KeyNames, EachNameGivesTheKeysCodesAndNothingElseIsAKey) {
    struct Case {
        const char *names;
        Codes codes;
        const char *unknown;
    };
    // One bad name voids the list: "a x b" gives no codes and reports x, because the letter keys
    // end at w. Names are matched with their case, so "space" is unknown. Blanks, tabs and
    // newlines all separate names. An empty list is no error here, which leaves it to the caller
    // to object.
    const std::vector<Case> cases = {
        {"a",                     {'a'},                     ""       },
        {"w W A 0 9",             {'w', 'W', 'A', '0', '9'}, ""       },
        {"SPACE ENTER BKSPC TAB", {32, 13, 8, 9},            ""       },
        {"F1 F10",                {0, 0x3B, 0, 0x44},        ""       },
        {"CTRL-F1",               {0, 0x5E},                 ""       },
        {"  a\tb\nc  ",           {'a', 'b', 'c'},           ""       },
        {"a x b",                 {},                        "x"      },
        {"ESC",                   {},                        "ESC"    },
        {"space",                 {},                        "space"  },
        {"F11",                   {},                        "F11"    },
        {"F0",                    {},                        "F0"     },
        {"F1x",                   {},                        "F1x"    },
        {"ctrl-f1",               {},                        "ctrl-f1"},
        {"\x1b",                  {},                        "\x1b"   },
        {"",                      {},                        ""       },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names);
        const remote::ParsedKeys parsed = remote::parse_key_names(c.names);
        EXPECT_EQ(parsed.codes, c.codes);
        EXPECT_EQ(parsed.unknown, c.unknown);
    }
}

TEST(ControlProtocol, RequestsAreReadWholeOrRefusedWithAReason) {
    struct Case {
        const char *line;
        Codes keys;
        const char *why; // "": no error; "STATUS", "FOLLOW" for those requests
    };
    // "SEND" without its blank is not recognised as a request at all, while "SEND " is one that
    // lacks keys, so the reasons differ. STATUS and FOLLOW must match the whole line.
    const std::vector<Case> cases = {
        {"SEND a F3",    {'a', 0, 0x3D}, ""                        },
        {"STATUS",       {},             "STATUS"                  },
        {"FOLLOW",       {},             "FOLLOW"                  },
        {"SEND",         {},             "unknown request"         },
        {"SEND ",        {},             "no keys"                 },
        {"SEND a ESC",   {},             "unknown key name \"ESC\""},
        {"status",       {},             "unknown request"         },
        {"STATUS extra", {},             "unknown request"         },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const remote::Request request = remote::parse_request(c.line);
        // A std::string, so that the comparisons below look at the text; comparing two const char
        // pointers would compare addresses.
        const std::string why = c.why;
        // The two marker words have to be tested before the final branch, which would take them
        // for error texts. If the request holds another type than the row expects, std::get throws
        // and the test fails.
        if (why == "STATUS")
            EXPECT_TRUE(std::holds_alternative<remote::StatusRequest>(request));
        else if (why == "FOLLOW")
            EXPECT_TRUE(std::holds_alternative<remote::FollowRequest>(request));
        else if (why.empty())
            EXPECT_EQ(std::get<remote::SendRequest>(request).codes, c.keys);
        else
            EXPECT_EQ(std::get<remote::BadRequest>(request).why, why);
    }
    // Tabs and newlines between names become blanks, because a newline inside the request would
    // end its line too early.
    EXPECT_EQ(remote::send_request("a\nb\tc"), "SEND a b c\n");
}

remote::BoardStatus sample_status() {
    remote::BoardStatus status;
    status.pid = 4242;
    // Larger than 2^53, so passing it through a double would lose the last digits and break the
    // comparison after decoding.
    status.started_ns = 1700000000123456789;
    // Tab, backslash and newline are the field separator, the escape character and the line end of
    // the wire format, so each has to be escaped to survive the trip.
    status.directory = "/home/me/sounds\twith tab\\and\nnewline";
    status.bank = 2;
    status.bank_name = "Kit \"two\"";
    status.state = remote::PlayState::Paused;
    status.key = 'c';
    status.file = "KICK.VOC";
    status.recording = true;
    status.midi = "";
    return status;
}

TEST(BoardStatus, SurvivesTheWireAndReadsAsALineAndAsJson) {
    const remote::BoardStatus status = sample_status();
    const std::string encoded = remote::encode_status(status);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(remote::decode_status(encoded), status);
    EXPECT_EQ(remote::status_line(status),
              "bank 2 \"Kit \"two\"\": paused c KICK.VOC, recording a macro");
    EXPECT_EQ(remote::status_json(status),
              "{\"pid\":4242,\"directory\":\"/home/me/sounds\\u0009with tab\\\\and\\u000anewline\","
              "\"bank\":2,\"bank_name\":\"Kit \\\"two\\\"\",\"state\":\"paused\",\"key\":\"c\","
              "\"file\":\"KICK.VOC\",\"recording\":true,\"midi\":\"\"}");
    remote::BoardStatus stopped;
    stopped.bank_name = "\x82t\xe9";
    EXPECT_EQ(remote::status_line(stopped), "bank 0 \"\x82t\xe9\": stopped");
    EXPECT_NE(remote::status_json(stopped).find("\"bank_name\":\"\\u0082t\\u00e9\",\"state\":"
                                                "\"stopped\",\"key\":null,\"file\":null"),
              std::string::npos);
}

TEST(BoardStatus, AGarbledLineIsNoStatus) {
    const std::string good = remote::encode_status(sample_status());
    // A valid line has ten fields. The rows break it by one field too many, one too few, a process
    // number that is no number, an unknown state, a key of two letters, a recording flag other
    // than 0 or 1, and an unknown escape. The sample's last field is empty, so cutting at the last
    // tab removes exactly one field.
    const std::vector<std::string> garbled = {
        "",
        good + "\textra",
        good.substr(0, good.rfind('\t')),
        "x" + good,
        "4242\t1\t/\t2\tname\tdancing\t\t\t0\t",
        "4242\t1\t/\t2\tname\tstopped\tab\t\t0\t",
        "4242\t1\t/\t2\tname\tstopped\t\t\t2\t",
        "4242\t1\t/bad\\q\t2\tname\tstopped\t\t\t0\t",
    };
    for (const std::string &text : garbled) {
        SCOPED_TRACE(text);
        EXPECT_EQ(remote::decode_status(text), std::nullopt);
    }
}

TEST(ClientCommand, TheNewOptionsStandApartFromTheDosOnes) {
    using Kind = remote::ClientCommand::Kind;
    struct Case {
        std::vector<std::string> args;
        bool is_client;
        Kind kind;
        std::string keys_or_error;
    };
    // Options with a slash alone, or no arguments, leave is_client false without an error. One
    // client option makes the whole line a client command, and a board option beside it is then
    // refused.
    const std::vector<Case> cases = {
        {{"/B1", "/Dsounds"},                false, Kind::Status, ""                                       },
        {{},                                 false, Kind::Status, ""                                       },
        {{"--send", "a b"},                  true,  Kind::Send,   "a b"                                    },
        {{"--to", "12", "--send", "F1"},     true,  Kind::Send,   "F1"                                     },
        {{"--status", "--json", "--follow"}, true,  Kind::Status, ""                                       },
        {{"--list"},                         true,  Kind::List,   ""                                       },
        {{"--send"},                         true,  Kind::Send,   "error:--send needs a value"             },
        {{"--status", "--list"},
         true,                                      Kind::List,
         "error:give one of --send KEYS, --status and --list"                                              },
        {{"--list", "--to", "3"},            true,  Kind::List,   "error:--to goes with --send or --status"},
        {{"/B2", "--status"},
         true,                                      Kind::Status,
         "error:\"/B2\" cannot go with --send, --status or --list"                                         },
    };
    for (const Case &c : cases) {
        // The first argument labels the row; an empty list has none to index.
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        const control::ClientParse parse = control::parse_client_command(c.args);
        EXPECT_EQ(parse.is_client, c.is_client);
        // Rows marked "error:" compare the message and stop there, so their kind column is not
        // checked.
        if (c.keys_or_error.rfind("error:", 0) == 0) {
            EXPECT_EQ("error:" + parse.error, c.keys_or_error);
            continue;
        }
        EXPECT_EQ(parse.error, "");
        // For a line that is no client command the kind and keys of the row are only fillers.
        if (c.is_client) {
            EXPECT_EQ(parse.command.kind, c.kind);
            EXPECT_EQ(parse.command.keys, c.keys_or_error);
        }
    }
}

} // namespace

namespace {

TEST(KeyNames, EachKeyWithANameGivesItBack) {
    for (const char *name :
         {"a", "w", "A", "W", "0", "9", "SPACE", "ENTER", "BKSPC", "TAB", "F1", "F10", "CTRL-F1"}) {
        SCOPED_TRACE(name);
        const auto codes = remote::key_codes_for_name(name);
        ASSERT_TRUE(codes);
        // A key has one code or two; the missing second code is passed as 0, the same form the
        // recorder of a plain key would give: {'a', 0} for a, {0, 0x3B} for F1.
        EXPECT_EQ(remote::name_for_key((*codes)[0], codes->size() > 1 ? (*codes)[1] : 0), name);
    }
    // Keys without a name must give an empty result and not a made-up name. The first entry spells
    // out std::pair because the list takes its element type from it; bare braces alone would give
    // the compiler nothing to deduce.
    for (const std::pair<int, int> &key : {
             std::pair{27,  0   },
             {'x', 0   },
             {0,   0x47},
             {0,   0x23},
             {3,   0   }
    }) {
        // Both codes packed into one number for the trace: {'x', 0} shows as 120 * 256 = 30720 and
        // {0, 0x47} as 71.
        SCOPED_TRACE(key.first * 256 + key.second);
        EXPECT_EQ(remote::name_for_key(static_cast<std::uint8_t>(key.first),
                                       static_cast<std::uint8_t>(key.second)),
                  std::nullopt);
    }
}

} // namespace
