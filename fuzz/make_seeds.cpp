// Writes the seed corpora of the fuzz targets, one folder per target, from code: the fixtures
// of the VOC edge cases, bank files, numbers, key sequences and streamed sound files. Run again, it
// writes the same.
#include "voc_builder.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The name becomes the file name in write_all, so it must be unique within one corpus: a second
// seed of the same name would overwrite the first. The decoder's corpus joins two lists in one
// folder, so a name added to either list must differ from those in both.
struct Seed {
    std::string name;
    // The file's whole content. Its length is the string's own, not up to a NUL, so a seed with
    // zeros inside must be built with an explicit length or from pieces.
    std::string bytes;
};

std::string str(const Bytes &data) {
    return as_string(data);
}

// Voice data as the player is handed it: the block stream after the 26-byte header.
std::vector<Seed> voc_player_seeds() {
    // Eight unsigned 8-bit samples that rise from the 0x80 midpoint to 0xC0 and fall back. Blocks
    // that declare other formats take the same bytes: as 16-bit mono they are four samples.
    const Bytes tone = hex("80 90 A0 B0 C0 B0 A0 90");
    // Closes the streams built with concat. length_past_end, length_max and header_cut leave it
    // out, so their data stops inside a block.
    const Bytes end = voc_terminator();
    // A sound block's rate byte b stands for 1,000,000 / (256 - b) Hz: 0x9C is 156, so 10,000 Hz,
    // while 0xFF gives 1,000,000 Hz. A repeat of 0xFFFF is endless, and around an empty body, a
    // marker-free pair or a sound of no samples it yields nothing to play, so a player that loops
    // until it has sound would hang there. length_past_end claims 0x1000 bytes and holds 5,
    // length_max claims the most a 24-bit length can, and header_cut ends after one of the three
    // length bytes.
    return {
        {"pcm8",                    str(concat({voc_sound(0x9C, 0, tone), end}))                          },
        {"silence",                 str(concat({voc_sound(0x9C, 0, hex("C0 C0")), voc_silence(4, 0x9C),
                                voc_sound(0x9C, 0, hex("40 40")), end}))               },
        {"marker",                  str(concat({voc_sound(0x9C, 0, hex("C0")), voc_marker(0x1234),
                               voc_sound(0x9C, 0, hex("40")), end}))                    },
        {"text",                    str(concat({voc_text("hi"), voc_sound(0x9C, 0, hex("C0")), end}))     },
        {"repeat2",
         str(concat({voc_sound(0x9C, 0, hex("11")), voc_repeat(2), voc_sound(0x9C, 0, hex("C0 C1")),
                     voc_repeat_end(), voc_sound(0x9C, 0, hex("22")), end}))                              },
        {"endless",                 str(concat({voc_repeat(0xFFFF), voc_sound(0x9C, 0, hex("C0 C1")),
                                voc_repeat_end(), voc_sound(0x9C, 0, hex("22")), end}))},
        {"repeat_of_nothing",       str(concat({voc_repeat(0xFFFF), voc_repeat_end(), end}))              },
        {"repeat_of_text",
         str(concat({voc_repeat(5), voc_text("x"), voc_marker(7), voc_repeat_end(), end}))                },
        {"repeat_of_empty_sound",
         str(concat({voc_repeat(0xFFFF), voc_sound(0x9C, 0, {}), voc_repeat_end(), end}))                 },
        {"nested",
         str(concat({voc_repeat(1), voc_sound(0x9C, 0, hex("A0")), voc_repeat(1),
                     voc_sound(0x9C, 0, hex("B0")), voc_repeat_end(), voc_repeat_end(), end}))            },
        {"nested_endless",
         str(concat({voc_repeat(0xFFFF), voc_repeat(0xFFFF), voc_sound(0x9C, 0, tone),
                     voc_repeat_end(), voc_repeat_end(), end}))                                           },
        {"repeat_end_alone",        str(concat({voc_repeat_end(), voc_sound(0x9C, 0, tone), end}))        },
        {"length_past_end",         str(voc_block_claiming(1,                                               0x1000, hex("9C 00 80 90 A0")))},
        {"length_max",  str(voc_block_claiming(1,                                                                        0xFFFFFF, hex("9C 00 80")))},
        {"header_cut",str(hex("01 05"))},
        {"rate_byte_0",                         str(concat({voc_sound(0x00, 0, tone), end}))                                                                                   },
        {"rate_byte_255",                         str(concat({voc_sound(0xFF, 0, tone), end}))                                                                                            },
        {"long_silence_at_255",
         str(concat({voc_sound(0xFF, 0, tone), voc_silence(0xFFFF, 0x00), end}))},
        {"pack_255",                         str(concat({voc_sound(0x9C, 0xFF, tone), end}))},
        {"codec_ffff",                         str(concat({voc_sound_new(22050, 16, 1, 0xFFFF, tone), end}))                                                                                        },
        {"type9_no_channels",                         str(concat({voc_sound_new(22050, 16, 0, 0x0004, tone), end}))                                                                                                     },
        {"type9_three_channels",                         str(concat({voc_sound_new(22050, 8, 3, 0x0000, tone), end}))},
        {"type9_rate_0",                         str(concat({voc_sound_new(0, 8, 1, 0x0000, tone), end}))},
        {"type9_s16_stereo",                         str(concat({voc_sound_new(44100, 16, 2, 0x0004,
                                                       hex("00 00 00 00 E8 03 18 FC FF 7F 00 80")),
                                         end}))                                                                                             },
        {"type9_alaw",                         str(concat({voc_sound_new(8000, 8, 1, 0x0006, tone), end}))                                                                                                         },
        {"type9_mulaw",                         str(concat({voc_sound_new(8000, 8, 1, 0x0007, tone), end}))},
        {"type9_ct4",
         str(concat(
             {voc_sound_new(22050, 4, 1, 0x0200, hex("00 02 00 00 77 77 00 88 FF 12")), end}))},
        {"extended_stereo",
         str(concat({voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, tone), end}))                                                                                              },
        {"extended_stereo_adpcm",
         str(concat({voc_extended(0xE953, 1, 1), voc_sound(0xD3, 1, tone), end}))                                                                                                     },
        {"adpcm4",                         str(concat({voc_sound(0x9C, 1, hex("80 77 77 00 88 FF 12 34")), end}))},
        {"adpcm3",                         str(concat({voc_sound(0x9C, 2, hex("80 6D FF 00 92 49")), end}))},
        {"adpcm2",                         str(concat({voc_sound(0x9C, 3, hex("80 55 55 FF 00 AA")), end}))                                                                                                             },
        {"adpcm4_continued",
         str(concat({voc_sound(0x9C, 1, hex("80 77")), voc_continue(hex("40 77")), end}))                                                                                                     },
        {"continue_without_sound",                         str(concat({voc_continue(tone), end}))},
        {"unknown_type",                         str(concat({voc_block(0x42, hex("01 02 03")), voc_block(0x43, {}),
                                     voc_sound(0x9C, 0, tone), end}))},
        {"silence_first",                         str(concat({voc_silence(100, 0x9C), voc_sound(0x9C, 0, tone), end}))                                                                                                                 },
        {"fields_too_short",
         str(concat({voc_block(1, hex("9C")), voc_block(3, hex("01")), voc_block(6, {}),
                     voc_block(8, hex("53")), voc_block(9, hex("44 AC")), end}))                                                                                                              },
    };
}

// Whole files for voctool's decoder: every player seed behind a header, and the odd headers,
// lengths and repeats of files met in the field.
std::vector<Seed> voc_file_decoder_seeds() {
    std::vector<Seed> seeds;
    // The player seeds keep their names here, so one stream can be compared between the two
    // corpora. A seed added to the player's list reaches this one by itself.
    for (const Seed &seed : voc_player_seeds())
        seeds.push_back({seed.name, str(voc_header()) + seed.bytes});
    const Bytes tone = hex("80 90 A0 B0 C0 B0 A0 90");
    Bytes no_signature = voc_file({voc_sound(0x9C, 0, tone)});
    // One wrong byte at the start spoils the signature while the rest of the file stays well
    // formed, so a refusal can come from the signature alone.
    no_signature[0] = std::byte{'X'};
    Bytes far_offset = voc_file({voc_sound(0x9C, 0, tone)});
    // Byte 20 is the low byte of the little-endian offset at which the blocks begin. The usual 26
    // (1A 00) becomes 255 (FF 00), which lies beyond the end of this small file.
    far_offset[20] = std::byte{0xFF};
    // A 16-bit block 8 bytes short whose last samples read as a sound block header.
    const Bytes eight_short =
        voc_block_claiming(9, 12 + 4,
                           concat({hex("22 56 00 00 10 01 04 00 00 00 00 00"), hex("10 00 20 00"),
                                   hex("01 00 FF FF 00 00 FF FF")}));
    // eight_short claims 16 bytes, 12 of format fields and 4 of samples, but 12 sample bytes are
    // there. A reader that trusts the claim lands on 01 00 FF FF, which reads as a type 1 block of
    // 0xFFFF00 bytes, far past the end. repeat_of_silence is tiny yet describes about 65,536
    // samples of silence at 4,000 Hz, some 16 seconds, played 65,535 times: about 12 days, or over
    // four thousand million samples if written out in full.
    const std::vector<Seed> more = {
        {"header_only",              str(voc_header())                                                              },
        {"short_header",             "Creative Voice"                                                               },
        {"no_signature",             str(no_signature)                                                              },
        {"data_offset_far",          str(far_offset)                                                                },
        {"eight_bytes_short",        str(concat({voc_header(0x0114), eight_short, voc_terminator()}))               },
        {"mixed_rates",              str(voc_file({voc_sound(0x9C, 0, tone), voc_sound(0xCE, 0, tone),
                                      voc_extended(0xE953, 0, 1), voc_sound(0xD3, 0, tone)}))},
        {"repeat_of_silence",
         str(voc_file({voc_repeat(0xFFFE), voc_silence(0xFFFF, 0x06), voc_repeat_end()}))                           },
        {"silence_then_no_channels",
         str(voc_file({voc_silence(10, 0x9C), voc_sound_new(8000, 8, 0, 0, tone)}))                                 },
    };
    // The two lists end up in one folder, with the player's streams first.
    seeds.insert(seeds.end(), more.begin(), more.end());
    return seeds;
}

// RIFF WAVE files built by hand: each chunk is a tag, a length and the body.
std::string u16le(unsigned value) {
    // The braces make a string of exactly two chars, so a zero byte is kept: 8 gives 08 00. Bits
    // above the low 16 are dropped, so a larger value is cut without notice.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}
std::string u32le(std::uint32_t value) {
    // The low half goes first, so 0x7FFFFFF0 is written as F0 FF FF 7F.
    return u16le(value & 0xFFFF) + u16le(value >> 16);
}
// The default for claimed is a marker meaning the body's real size; another value is written as it
// stands and lets the length field lie. 0xFFFFFFFF itself can therefore not be claimed.
std::string chunk(const std::string &tag, const std::string &body,
                  std::uint32_t claimed = 0xFFFFFFFF) {
    // RIFF chunks start on even offsets, so an odd body gets a zero after it that the length does
    // not count: "abc" is written with length 3 and takes 4 bytes. The padding follows the real
    // body, not the claimed length, so that the next chunk stays aligned even after a false claim.
    return tag + u32le(claimed != 0xFFFFFFFF ? claimed : static_cast<std::uint32_t>(body.size())) +
           body + (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}
std::string fmt(unsigned tag, unsigned channels, std::uint32_t rate_hz, unsigned bits) {
    // Bytes per frame, rounded down: 2 channels of 16 bits give 4, and at 44,100 Hz a byte rate of
    // 176,400. With no channels, or with one channel of 4 bits as in adpcm_tag, it is 0 and so is
    // the byte rate, which a reader that divides by either must expect.
    const unsigned block = channels * bits / 8;
    return chunk("fmt ", u16le(tag) + u16le(channels) + u32le(rate_hz) + u32le(rate_hz * block) +
                             u16le(block) + u16le(bits));
}
std::string riff(const std::string &chunks) {
    // The length counts "WAVE" and the chunks but not the first 8 bytes. It is taken from the real
    // size, so in a seed with a false chunk length the outer length still holds.
    return "RIFF" + u32le(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::vector<Seed> wav_reader_seeds() {
    // The length is given because the first byte is a NUL, at which a plain literal would end as
    // an empty string. Twelve bytes make whole frames of 1, 2, 3, 4 or 6 bytes; the formats with
    // 8-byte frames take the samples twice, 24 bytes for three frames.
    const std::string samples("\x00\x01\x80\x7f\xff\xfe\x10\x20\x30\x40\x50\x60", 12);
    // The extensible form of the format chunk, 40 bytes: the usual 16, then a count of 22 for what
    // follows, the valid bits, the speaker mask and a 16-byte sub-format. The sub-format starts
    // with tag 1 for PCM, but its other 14 bytes are filler and not those of the standard
    // identifier, so this is PCM to a reader that looks at the tag and unknown to one that
    // compares the whole.
    std::string extensible_body = u16le(0xFFFE) + u16le(2) + u32le(48000) + u32le(48000 * 6) +
                                  u16le(6) + u16le(24) + u16le(22) + u16le(24) + u32le(3) +
                                  u16le(1) + std::string(14, '\x11');
    // Besides the sample formats, these try how a reader walks the chunks. list_before_data has a
    // chunk with another inside it, to be stepped over as a whole. In odd_chunk a reader that
    // forgets the padding byte looks for the data tag one byte too early. data_before_fmt gives
    // samples before their format is known, and short_fmt holds 4 of the 16 bytes a plain format
    // chunk needs.
    return {
        {"pcm8_mono",         riff(fmt(1,          1, 8000, 8) + chunk("data", samples))},
        {"pcm16_stereo",               riff(fmt(1,                 2, 44100, 16) + chunk("data", samples))},
        {"pcm24",                   riff(fmt(1,                         1, 48000, 24) + chunk("data", samples))},
        {"pcm32",                  riff(fmt(1,                2, 96000, 32) + chunk("data", samples + samples))},
        {"float32",          riff(fmt(3,                             1, 22050, 32) + chunk("data", samples))},
        {"float64",riff(fmt(3,1, 22050, 64) + chunk("data", samples + samples))},
        {"extensible", riff(chunk("fmt ",           extensible_body) + chunk("data", samples))},
        {"list_before_data",
         riff(fmt(1,     1, 8000, 16) + chunk("LIST", "INFOISFT" + u32le(2) + "ab") +
              chunk("data", samples))},
        {"odd_chunk",              riff(fmt(1,               1, 8000, 8) + chunk("junk", "abc") + chunk("data", "xy"))},
        {"data_too_long",                   riff(fmt(1,                              1, 8000, 16) + chunk("data", samples, 0x7FFFFFF0))},
        {"data_before_fmt",                  riff(chunk("data",    samples) + fmt(1, 1, 8000, 16))},
        {"no_data",          riff(fmt(1,                             1, 8000, 16))},
        {"short_fmt",                   riff(chunk("fmt ",                                                     u16le(1) + u16le(1)) + chunk("data", samples))},
        {"zero_channels", riff(fmt(1, 0, 8000, 16) + chunk("data", samples))},
        {"zero_rate",        riff(fmt(1,          1, 0, 16) + chunk("data", samples))},
        {"adpcm_tag",          riff(fmt(2,                             1, 8000, 4) + chunk("data", samples))},
        {"riff_only",          "RIFF"                       },
    };
}

std::vector<Seed> bank_file_seeds() {
    // The over_long seed uses this for the name, the folder, and both sides of an entry, so that
    // each of these fields meets its width limit in one file.
    std::string over_long(300, 'x');
    std::string many;
    // Fifty entries are four more than the 46 that the bank target accepts, so the parser has to
    // stop taking them.
    for (int i = 0; i < 50; ++i)
        many += "S" + std::to_string(i) + ".VOC;Sound " + std::to_string(i) + "\r\n";
    std::string ten;
    for (int digit = 0; digit < 10; ++digit)
        ten += std::to_string(digit) + " " + static_cast<char>('a' + digit) + ":" +
               std::to_string(digit) + "\r\n";
    // empty and two_lines name no sound at all, yet the bank target still demands at least one
    // entry. In end_of_text the literal is split after \x1a because the B that follows would
    // otherwise be read as another hex digit; the entry behind that byte shows whether reading
    // stops there.
    return {
        {"example",      "Drum kit\r\nD:\\KIT\\\r\nKICK.VOC;Bass drum\r\nSNARE.VOC;Snare, rim shot\r\n"
                    "\r\nHAT.VOC;Hi-hat;closed\r\nCRASH.VOC\r\n"          },
        {"empty",        ""                                                                  },
        {"two_lines",    "Bank\r\nC:\\\r\n"                                                  },
        {"line_feeds",   "Bank\nC:\\\nA.VOC;A\n"                                             },
        {"end_of_text",  "Bank\r\n\r\nA.VOC;A\r\n\x1a"
                        "B.VOC;B\r\n"                                 },
        {"no_line_end",  "Bank\r\n\r\nA.VOC;A"                                               },
        {"over_long",
         over_long + "\r\n" + over_long + "\r\n" + over_long + ";" + over_long + "\r\n"      },
        {"many_lines",   "Bank\r\n\r\n" + many                                               },
        {"blank_around", "Bank\r\n\r\nKICK.VOC ; Kick\r\n;only description\r\nname only;\r\n"},
        {"lone_cr",      "\r\r\r\r"                                                          },
    };
}

// Macro files as boards write them and as users mend them, and the faults a hand or a
// crash leaves.
std::vector<Seed> macro_file_seeds() {
    // The zero is added as a string of its own because a literal with it in front would end at
    // once. The line "macro 4 please" has a digit but does not begin with one, and must survive
    // loading unchanged like the other bytes, since the target compares the text kept with the
    // input.
    const std::string junk =
        std::string(1, '\0') + "\x01\xfe\xff\x1b[2J\x80 junk\r\nmacro 4 please\r\n";
    std::string ten;
    // One macro for each digit, from "0 a:0" to "9 j:9", so that no two are alike and a mix-up of
    // digits shows. The target picks the digit to record over from the first byte: '0' is 48, so
    // macro 8 is replaced by macro 9's "j:9", a real macro.
    for (int digit = 0; digit < 10; ++digit)
        ten += std::to_string(digit) + " " + static_cast<char>('a' + digit) + ":" +
               std::to_string(digit) + "\r\n";
    // Times are in hundredths of a second, and a day is 24 * 3600 * 100 = 8,640,000: line_feeds
    // has the last time the target allows, 8639999, and time_of_a_day the first it refuses. full
    // has the most keys a macro may hold, eight, and nine_keys one more. main gives this list to
    // the macro line target as well, where a whole file with its line ends arrives as a single
    // line.
    return {
        {"example",          "3 a:0 b:45 c:120\r\n"                                   },
        {"full",             "1 a:10 b:20 c:30 d:40 e:50 f:60 g:70 W:80 length:95\r\n"},
        {"ten_macros",       ten                                                      },
        {"line_feeds",       "2 b:5\n4 d:0 e:8639999\n"                               },
        {"lone_cr",          "2 b:5\r4\r"                                             },
        {"no_line_end",      "5 e:1 f:2"                                              },
        {"empty",            ""                                                       },
        {"keys_only_digit",  "7\r\n"                                                  },
        {"blanks_and_tabs",  "  6\t a:0\t\tb:10   \r\n"                               },
        {"twice_the_digit",  "3 a:0\r\n3 b:0\r\n"                                     },
        {"times_going_back", "7 a:50 b:10\r\n"                                        },
        {"nine_keys",        "1 a:0 b:0 c:0 d:0 e:0 f:0 g:0 h:0 i:0\r\n"              },
        {"length_not_last",  "1 a:0 length:5 b:6\r\n"                                 },
        {"time_of_a_day",    "1 a:8640000\r\n2 b:99999999\r\n3 c:-1\r\n4 d:+1\r\n"    },
        {"junk_and_macro",   junk + "8 a:30 b:60\r\n"                                 },
        {"ctrl_z_end",       "9 w:1\r\n\x1a"                                          },
    };
}

std::vector<Seed> parse_number_seeds() {
    // The values sit on both sides of the limits: 2147483647 is the largest 32-bit signed number
    // and 2147483648 one more. $000000001 and $100000000 both have nine hex digits, but the first
    // is just 1 while the second needs 33 bits, so counting digits is not enough to tell them
    // apart.
    const std::vector<std::string> values = {
        "7",          "220",        "$220",       "-1",          "+5",        "256",
        "0",          "2147483647", "2147483648", "-2147483647", "$FFFFFFFF", "$000000001",
        "$100000000", "",           "$",          "-",           "1x",        "-$10",
        "$-1",        "$aBc",       "$g",         "99999999999", "--1",       " 1",
    };
    std::vector<Seed> seeds;
    // Names follow the position, so the empty string is value_13. Add new values at the end: one
    // put in the middle renames those after it.
    for (std::size_t i = 0; i < values.size(); ++i)
        seeds.push_back({"value_" + std::to_string(i), values[i]});
    return seeds;
}

// The first byte picks the decoder: bit 0 UTF-8, bit 1 rxvt's shifted F-keys, bit 2 Meta as
// bit 7.
std::vector<Seed> key_decoder_seeds() {
    // Kept apart from the text that follows, since a hex escape takes in as many hex digits as it
    // finds: "\x1b" directly followed by b in one literal would be a single, too large number.
    const std::string esc = "\x1b";
    // The bytes 0xFB to 0xFF are the target's own marks, not terminal input. In cut_f2, ESC is cut
    // off by 0xFF, 0xFB 0x08 moves the clock on by 8 * 8 = 64 ms, and only then does OQ arrive.
    // 0xFD 0xE9 0x00 is character 233. In latin1_alt, 0xE1 is 'a' (0x61) with bit 7 set, which
    // stands for Alt under flag 4. bursts parts ESC from h with no time between them, where alt_h
    // has both in one burst. The strings that end in a zero need their lengths given.
    return {
        {"letters",                            "\x01"
                    "abc"                                              },
        {"esc_alone",                          "\x01" + esc                               },
        {"esc_twice",                          "\x01" + esc + esc                         },
        {"alt_h",                              "\x01" + esc + "h"                         },
        {"ctrl_f1",                            "\x01" + esc + "[1;5P"                     },
        {"alt_up_prefix",                      "\x01" + esc + esc + "[A"                  },
        {"unknown_sequence",                   "\x01" + esc + "[200~b"                    },
        {"linux_f1",                           "\x01" + esc + "[[A"                       },
        {"rxvt_shift_f3",                      "\x03" + esc + "[25~"                      },
        {"latin1_alt",                         std::string("\x04\xe1",                      2)},
        {"cut_f2",                                    "\x01" + esc + "\xff\xfb\x08OQa"                                                                       },
        {"cut_in_pieces",                                    "\x01" + esc + "\xff[1\xfc;5A"},
        {"utf8_char",                                    std::string("\x01\xfd\xe9\x00",                                                                            4)},
        {"key_code",                                  "\x01\xfe\x05" },
        {"esc_then_key_code","\x01" + esc + "\xfe\x07"                              },
        {"bursts",                       "\x01"
                   "ab\xff" +
                       esc +
                       "\xff"
                       "h"                                   },
        {"esc_at_burst_end",           "\x01" + esc +
                                 "[\xff"
                                 "A"                  },
        {"nul", std::string("\x01\x00",                          2)},
        {"delete_and_newline",              "\x01\x7f\n\r\t"                             },
        {"esc_glued_to_a_letter",                 "\x01" + esc + "b"                              },
        {"keypad_application",              "\x01" + esc + "Ow" + esc + "Op"                      },
        {"version_answer",                 "\x05" + esc + "P>|XTerm(379)" + esc + "\\\xe8"              },
        {"version_answer_split",                     "\x05" + esc +
                                     "P>|XT\xff"
                                     "erm(3" +
                                     esc + "\\"},
        {"attributes_answer",               "\x01" + esc + "[?64;1;2c"           },
    };
}

// Makes the folder with its parents and writes one file per seed. Files already there under other
// names are left alone, so a seed that is renamed or dropped stays in an old corpus until someone
// deletes it.
bool write_all(const fs::path &folder, const std::vector<Seed> &seeds) {
    fs::create_directories(folder);
    for (const Seed &seed : seeds) {
        // Binary mode keeps the \r\n, lone \n and 0x1A bytes as they are on systems that translate
        // text, and truncation drops the tail of a longer file from an earlier run.
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        // This also catches a file that could not be opened, because the stream is then already in
        // a failed state, even for a seed of no bytes.
        if (!out)
            return false;
    }
    return true;
}

} // namespace

// A channel byte, the input rate, a chunk size and an output rate, then samples.
std::vector<Seed> sinc_resampler_seeds() {
    // Eight bytes of settings come first and 1,200 bytes of samples after them; the order has to
    // match what the target reads.
    const auto seed = [](unsigned channels, std::uint32_t rate_hz, unsigned out_index) {
        std::string bytes;
        // Stored as one less than the count, so mono is 0 and stereo 1.
        bytes += static_cast<char>(channels - 1);
        // Low byte first: 44,100 is 0xAC44 and goes out as 44 AC 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((rate_hz >> shift) & 0xff);
        bytes += '\x01';
        // Added as a char, since as a string literal a lone zero would add nothing.
        bytes += '\x00';
        // A number that picks the output rate, not the rate itself.
        bytes += static_cast<char>(out_index);
        for (int i = 0; i < 600; ++i) {
            // A square wave that changes sign every 7 samples, with i added so that no two periods
            // are the same: it starts at -12000, jumps to 12007 at i = 7 and ends at 12599, well
            // inside 16 bits. The unsigned type makes the split into bytes plain: -12000 becomes
            // 0xD120, written as 20 D1.
            const auto sample = static_cast<std::uint16_t>((i / 7 % 2 ? 12000 : -12000) + i);
            bytes += static_cast<char>(sample & 0xff);
            bytes += static_cast<char>(sample >> 8);
        }
        return bytes;
    };
    // one_hertz and huge_rate are the extremes of the ratio between the rates. 4,000,000,000 fits
    // the four bytes but not a signed 32-bit number, so a reader that uses one would see a
    // negative rate.
    return {
        {"old_22222_mono",     seed(1, 22222,       0)},
        {"cd_stereo",          seed(2, 44100,       0)},
        {"down_96000",         seed(2, 96000,       1)},
        {"one_hertz",          seed(1, 1,           0)},
        {"telephone_to_22050", seed(1, 8000,        2)},
        {"huge_rate",          seed(1, 4000000000u, 4)},
    };
}

// A file that libsndfile writes in memory: a short chord of frames in the given format.
std::string written_by_libsndfile(int format, unsigned channels, int rate_hz) {
    // Stands in for a file on disk. The position is kept apart from the size because an encoder
    // goes back to fill in header fields once the length is known. The callbacks capture nothing,
    // so that they convert to the plain function pointers libsndfile takes; they reach this object
    // through the user pointer given to sf_open_virtual.
    struct Memory {
        std::string bytes;
        sf_count_t at = 0;
    } memory;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *m) {
        return static_cast<sf_count_t>(static_cast<Memory *>(m)->bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void *m) {
        Memory &mem = *static_cast<Memory *>(m);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? mem.at
                                                     : static_cast<sf_count_t>(mem.bytes.size());
        // The position is not held to the size: the end is a valid place, and a write beyond it
        // fills the gap.
        mem.at = base + offset;
        return mem.at;
    };
    io.read = [](void *ptr, sf_count_t count, void *m) {
        Memory &mem = *static_cast<Memory *>(m);
        const auto size = static_cast<sf_count_t>(mem.bytes.size());
        // At or past the end the difference is zero or negative and the outer max turns it into 0
        // bytes, which is how the end of the file is reported.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - mem.at));
        std::memcpy(ptr, mem.bytes.data() + mem.at, static_cast<std::size_t>(n));
        mem.at += n;
        return n;
    };
    io.write = [](const void *ptr, sf_count_t count, void *m) {
        Memory &mem = *static_cast<Memory *>(m);
        const auto end = static_cast<std::size_t>(mem.at + count);
        // Grows but never shrinks, so that rewriting a header at the start keeps the audio behind
        // it. A write of 4 bytes at position 10 into 8 bytes makes 14, with zeros at 8 and 9.
        if (mem.bytes.size() < end)
            mem.bytes.resize(end);
        std::memcpy(mem.bytes.data() + mem.at, ptr, static_cast<std::size_t>(count));
        mem.at += count;
        return count;
    };
    io.tell = [](void *m) { return static_cast<Memory *>(m)->at; };
    SF_INFO info{};
    // When writing, libsndfile takes the rate, channels and format from here, so they must be set
    // before the file is opened.
    info.samplerate = rate_hz;
    info.channels = static_cast<int>(channels);
    info.format = format;
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // A library built without the codec refuses the format; the empty string tells
    // stream_reader_seeds to leave that seed out.
    if (file == nullptr)
        return {};
    // A twentieth of a second: 2,205 frames at 44,100 Hz, which in stereo is 4,410 floats.
    const std::size_t frames = static_cast<std::size_t>(rate_hz) / 20;
    std::vector<float> samples(frames * channels);
    // The sine runs over the interleaved samples, so in stereo the right channel is 0.05 radians
    // ahead of the left, and each channel moves 0.1 per frame. Its peak is half of full scale.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(static_cast<double>(i) * 0.05));
    // The count is in frames, not samples; samples.size() here would read past the vector's end in
    // stereo.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    // Closing makes the encoder write what it still holds and finish the header through the
    // callbacks, so memory must still exist and its bytes are complete only after this.
    sf_close(file);
    return memory.bytes;
}

// AIFF stores its numbers high byte first, the reverse of RIFF: 16 is 00 10.
std::string u16be(unsigned value) {
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string u32be(std::uint32_t value) {
    return u16be(value >> 16) + u16be(value & 0xFFFF);
}

// The files the board streams: libsndfile's own of every compressed format, and the broken
// and odd ones the board must refuse or play safely.
std::vector<Seed> stream_reader_seeds() {
    const std::string samples("\x00\x01\x80\x7f\xff\xfe\x10\x20\x30\x40\x50\x60", 12);
    // NaN, infinities and values past full scale.
    const std::string odd_floats = u32le(0x7FC00000) + u32le(0x7F800000) + u32le(0xFF800000) +
                                   u32le(0x40400000) + u32le(0xC0400000) + u32le(0x3F000000);
    // An AIFF of 16-bit stereo at 44,100 Hz, its rate as an 80-bit float.
    const std::string comm = "COMM" + u32be(18) + u16be(2) + u32be(3) + u16be(16) +
                             std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    // The 8 counts the two zero fields, offset and block size, that stand before the 12 bytes of
    // samples, three stereo frames.
    const std::string ssnd = "SSND" + u32be(8 + 12) + u32be(0) + u32be(0) + samples;
    // The length leaves out the first 8 bytes: 4 for "AIFF", 26 for comm and 28 for ssnd make 58.
    // The rate in comm has exponent 0x400E - 0x3FFF = 15 and a mantissa starting with 0xAC44,
    // which is 44,100 once scaled by 2 to the 15th.
    const std::string aiff = "FORM" +
                             u32be(static_cast<std::uint32_t>(4 + comm.size() + ssnd.size())) +
                             "AIFF" + comm + ssnd;
    // wav_255_channels has 510 bytes, two whole frames of 255. wav_odd_floats has three stereo
    // frames, with 3.0 and -3.0 as the values past full scale and an ordinary 0.5 at the end.
    // wav_data_past_end claims 0x7FFFFFF0 bytes and holds 12, so a buffer sized from the claim
    // would be near 2 GB.
    std::vector<Seed> seeds = {
        {"wav_pcm16_stereo",  riff(fmt(1,  2, 44100, 16) + chunk("data", samples))},
        {"wav_pcm8_one_hertz",              riff(fmt(1,       1, 1, 8) + chunk("data", samples))},
        {"wav_pcm24_384k",                   riff(fmt(1,           1, 384000, 24) + chunk("data", samples))},
        {"wav_odd_floats",                  riff(fmt(3,                      2, 48000, 32) + chunk("data", odd_floats))},
        {"wav_data_past_end",          riff(fmt(1,                     2, 48000, 16) + chunk("data", samples, 0x7FFFFFF0))},
        {"wav_255_channels",riff(fmt(1,255, 8000, 8) + chunk("data", std::string(510, '\x40')))},
        {"aiff_pcm16", aiff  },
    };
    const struct {
        const char *name;
        int format;
        unsigned channels;
        int rate_hz;
    } compressed[] = {
        {"flac_stereo",     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,         2, 44100},
        {"flac_24bit_mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,         1, 96000},
        {"ogg_vorbis",      SF_FORMAT_OGG | SF_FORMAT_VORBIS,          2, 22050},
        {"ogg_opus",        SF_FORMAT_OGG | SF_FORMAT_OPUS,            1, 48000},
        {"mp3",             SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
    };
    // What ends up in the corpus depends on the codecs of the libsndfile in use; a format it lacks
    // costs both of its seeds and no error.
    for (const auto &c : compressed) {
        const std::string bytes = written_by_libsndfile(c.format, c.channels, c.rate_hz);
        if (bytes.empty())
            continue; // this libsndfile cannot write it
        seeds.push_back({c.name, bytes});
        // The first two thirds, 2,000 bytes of 3,000, so that a decoder can get past the start and
        // then run out of data partway.
        seeds.push_back({std::string(c.name) + "_cut", bytes.substr(0, bytes.size() * 2 / 3)});
    }
    return seeds;
}

std::vector<Seed> control_request_seeds() {
    // The target runs each line through both the request parser and the status decoder. a_status
    // and stopped have ten fields parted by tabs. The folder in a_status holds a backslash and a
    // t, two characters that stand for a tab without parting the field, and stopped has empty
    // fields in the middle and at the very end, which a splitter must not drop. bad_key names ESC,
    // whose code 27 must never come out of a request.
    return {
        {"send",     "SEND a b F3 SPACE CTRL-F1 7"                                         },
        {"status",   "STATUS"                                                              },
        {"follow",   "FOLLOW"                                                              },
        {"bad_key",  "SEND a ESC"                                                          },
        {"a_status", "4242\t1700000000\t/home/me\\tab\t2\tKit\tplaying\tc\tKICK.VOC\t1\ton"},
        {"stopped",  "1\t0\t/\t0\t\tstopped\t\t\t0\t"                                      },
    };
}

std::vector<Seed> midi_map_seeds() {
    // One byte stands ahead of the map text, and empty is that byte alone. bad_lines goes wrong in
    // a different way on each line: a note above MIDI's highest, 127, a note by name, an unknown
    // kind of control, and the key ESC.
    return {
        {"empty", std::string(1, '\x2c')},
        {"bindings",       "\x2c# pads\r\nnote 44 k\r\ncc 80 BKSPC\r\npc 12 F3\r\nchannel 10\r\n"          },
        {"lf_no_end",       "\x01note 1 a\ncc 1 b"},
        {"bad_lines",       "\x02note 128 a\nnote C4 a\nfader 1 a\nnote 2 ESC\n"          },
    };
}

int main(int argc, char **argv) {
    // A wrong call ends with 2 and a failed write with 1, so a build script can tell them apart.
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds CORPUS_FOLDER\n", stderr);
        return 2;
    }
    const fs::path root = argv[1];
    // Each pair is a folder name and its seeds. The whole list is built before the first file is
    // written, so the encoding with libsndfile is done by then. A new corpus needs an entry here
    // to be written at all.
    const std::vector<std::pair<const char *, std::vector<Seed>>> corpora = {
        {"fuzz_voc_player",       voc_player_seeds()      },
        {"fuzz_bank_file",        bank_file_seeds()       },
        {"fuzz_macro_file",       macro_file_seeds()      },
        {"fuzz_macro_line",       macro_file_seeds()      },
        {"fuzz_parse_number",     parse_number_seeds()    },
        {"fuzz_key_decoder",      key_decoder_seeds()     },
        {"fuzz_voc_file_decoder", voc_file_decoder_seeds()},
        {"fuzz_wav_reader",       wav_reader_seeds()      },
        {"fuzz_sinc_resampler",   sinc_resampler_seeds()  },
        {"fuzz_stream_reader",    stream_reader_seeds()   },
        {"fuzz_control_request",  control_request_seeds() },
        {"fuzz_midi_map",         midi_map_seeds()        },
    };
    for (const auto &[target, seeds] : corpora) {
        // Stops at the first folder that fails; those already written stay, and a later run writes
        // over them.
        if (!write_all(root / target, seeds)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", target);
            return 1;
        }
    }
    return 0;
}
