// What `voctool info` prints, byte for byte, on files of every shape it meets: damaged and
// truncated files, repeats and silences, and files longer than the board reads. Whatever the
// way it reads a file, these lines stay as they are; what the board plays exits 0, with what
// is odd about it on standard error.
#include "sox_runner.h"

#include "voc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// What one run of voctool left behind: its exit code and the whole text of both output streams.
struct InfoRun {
    int code = -1;
    std::string out;
    std::string err;
};

// In the file's own directory, so that the name it prints is the same in every run. Through a
// pipe, the file comes on standard input, named by the shell's name for it.
InfoRun run_info(const sox::WorkDirectory &dir, const std::string &name, const Bytes &file,
                 bool piped = false) {
    // The test file lies beside the three result files, so a case must not be named like one of
    // them. The shell's > empties those at each run, so no case sees the output of the one before.
    dir.write(name, file);
    const std::string out = dir.path("stdout.txt");
    const std::string err = dir.path("stderr.txt");
    const std::string code = dir.path("code.txt");
    const std::string info = std::string(VOCTOOL_PATH) + " info ";
    // The cd comes first, so VOCTOOL_PATH must also hold from inside the directory. In a pipe the
    // redirections and $? belong to the last command, which is voctool and not cat. The exit code
    // goes through a file of its own because the echo after the semicolon ends the command line
    // with its own status.
    sox::run("cd " + sox::quoted(dir.path("")) + " && " +
             (piped ? "cat " + sox::quoted(name) + " | " + info + "/dev/stdin"
                    : info + sox::quoted(name)) +
             " >" + sox::quoted(out) + " 2>" + sox::quoted(err) + "; echo $? >" +
             sox::quoted(code));
    // stoi stops at the newline that echo adds; it throws if the code file is empty.
    return {std::stoi(sox::read_bytes(code)), sox::read_bytes(out), sox::read_bytes(err)};
}

// Replaces each occurrence of a name in an expected text. `from` must not be empty, since an empty
// string is found at every position and the loop would not end.
std::string renamed(std::string text, const std::string &from, const std::string &to) {
    // The comma joins both steps into the loop's one statement: the search goes on behind the
    // inserted text, so a replacement that contains `from` is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

// One value throughout, for a case where only the length of the sound matters.
Bytes filled(std::size_t count, int value) {
    return Bytes(count, std::byte(value));
}

// Bytes that are not one value: ramps, so that codecs and continuations decode something.
Bytes ramp(std::size_t count) {
    // The values run 3, 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37. As 7 is
    // odd, each of the 256 byte values comes once before the pattern repeats.
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::byte(static_cast<unsigned>(i * 7 + 3) & 0xFF);
    return out;
}

// Works on its own copy, so calls can be nested to change several bytes. `at` must lie inside the
// file, as the index is not checked.
Bytes with_byte(Bytes file, std::size_t at, int value) {
    file[at] = std::byte(value);
    return file;
}

// One file and what voctool must say about it. The name is both the file's name on disk and the
// name inside the expected texts, so the two have to be changed together.
struct Case {
    const char *name;
    Bytes file;
    int code;
    std::string out;
    std::string err;
};

// Declared ahead of the tests and defined after them, so that the long table stands last. Both
// unnamed namespaces are the same one within this source file.
std::vector<Case> cases();

} // namespace

// The comparisons are EXPECTs, so one run reports each case that differs, and for each whether the
// code, the listing or the warnings do.
TEST(VoctoolInfo, PrintsTheSameLinesOnEveryKindOfFile) {
    const sox::WorkDirectory dir;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const InfoRun run = run_info(dir, c.name, c.file);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A stream may never end: it is listed only up to what a load reads, and only when it starts
// as a voice file.
TEST(VoctoolInfo, SaysTheSameOfAFileThatComesThroughAPipeUpToWhatALoadReads) {
    // Uses the same table in three ways: a file without the signature is refused, one longer than
    // a load is checked for two phrases only, and the others must print what they print as files,
    // under the name /dev/stdin.
    const sox::WorkDirectory dir;
    const std::string signature = "Creative Voice File";
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const InfoRun run = run_info(dir, c.name, c.file, true);
        // The size is compared first because this form of std::equal does not know where the
        // second range ends; too_short.voc has only 2 bytes. The signature is the first 19 bytes,
        // so odd_header.voc, whose changed bytes come after them, still counts as signed.
        const bool signed_file = c.file.size() >= signature.size() &&
                                 std::equal(signature.begin(), signature.end(), c.file.begin(),
                                            [](char a, std::byte b) { return std::byte(a) == b; });
        if (!signed_file) {
            // This holds for no_signature.voc too, although as a plain file it is listed and exits
            // 0. So the code expected here is fixed and not taken from the case.
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "voctool: /dev/stdin: not a Creative Voice File (a stream is read "
                               "only as one)\n");
        } else if (c.file.size() > 327675) {
            // The table's listing does not fit here, as it goes on to the end of the file and
            // gives the file's full size and time. Standard error is left unchecked in this
            // branch.
            EXPECT_EQ(run.code, 0);
            EXPECT_NE(run.out.find("longer than the board plays: it reads only the first 327675 "
                                   "bytes and plays "),
                      std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("the rest of the stream was not read"), std::string::npos);
        } else {
            EXPECT_EQ(run.code, c.code);
            // Only the name differs between the two ways of reading, so the table's texts serve
            // again once it is replaced.
            EXPECT_EQ(run.out, renamed(c.out, c.name, "/dev/stdin"));
            EXPECT_EQ(run.err, renamed(c.err, c.name, "/dev/stdin"));
        }
    }
}

namespace {

// Offsets in the listings can be worked out by hand: the first block is at 26, and each next one
// is 4 header bytes and the block's length further on. A terminator is a single byte. For example,
// a text of length 6 at 26 is followed by a block at 36.
std::vector<Case> cases() {
    // As a type 1 body this makes a length of 1002, with 2 bytes of fields before it; as a type 9
    // body 1012, with 12 bytes of fields.
    const Bytes tone = ramp(1000);
    // The time expected for this file is mostly silence: 100 periods at 10,000 Hz and 5 ADPCM
    // frames make 10.5 ms, which count 2 plays three times. The few frames of the last two sounds
    // add about 0.1 ms, giving 0.032 s.
    const Bytes every_block = voc_file(
        {voc_text("hello"), voc_repeat(2), voc_marker(0x1234),
         voc_sound(0xA5, 1, bytes({0x80, 0x77})), voc_continue(bytes({0x12})),
         voc_silence(99, 0x9C), voc_repeat_end(), voc_repeat(0xFFFF), voc_extended(0xE953, 0, 1),
         voc_sound(0xD3, 0, bytes({1, 2, 3, 4})), voc_repeat_end(),
         voc_sound_new(44100, 16, 2, 4, Bytes(8)), voc_block(0x42, {}), voc_terminator()});
    // A 16-bit block whose length is 8 bytes short: its last samples read as a block header.
    const Bytes eight_short =
        voc_file({voc_block_claiming(9, 12 + 2000,
                                     concat({bytes({0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}),
                                             ramp(2000), bytes({1, 0, 0xFF, 0xFF, 0, 1, 0, 1})})),
                  voc_terminator()});
    // The text block takes 4 header bytes, 9 characters and a closing zero, 14 bytes in all, and
    // so fills the gap from 26 to 40 exactly. Played from 26, the blocks still line up with those
    // listed from 40.
    const Bytes other_offset = concat({voc_header(0x010A, 40), voc_text("skipped.."),
                                       voc_sound(0x9C, 0, tone), voc_terminator()});
    std::vector<Case> all;
    // Takes the file and texts by value and moves them into the table, so a file that has a name
    // above is copied and stays usable.
    const auto add = [&all](const char *name, Bytes file, int code, std::string out,
                            std::string err) {
        all.push_back({name, std::move(file), code, std::move(out), std::move(err)});
    };
    // A time constant c stands for 1,000,000 / (256 - c) Hz, so 0xA5 gives 1,000,000 / 91 =
    // 10989.01. The type 8 block has a 16-bit one: 256,000,000 / (65536 - 0xE953) is 44,099.9,
    // halved for its two channels. The type 1 block after it takes rate and codec from there, not
    // from its own 0xD3.
    add("every_block.voc", every_block, 0,
        "every_block.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    5        6  text \"hello\"\n"
        "      36    6        2  repeat start: count 2, plays 3 times\n"
        "      42    4        2  marker 4660 (0x1234)\n"
        "      48    1        4  sound: 10989.01 Hz (time constant 0xA5), mono, Creative 4-bit "
        "ADPCM, 3 frames\n"
        "      56    2        1  continuation, 2 frames more\n"
        "      61    3        3  silence: 100 periods at 10000 Hz (time constant 0x9C), 0.0100 s\n"
        "      68    7        0  repeat end\n"
        "      72    6        2  repeat start: count 0xFFFF, endless\n"
        "      78    8        4  extended: 22049.96 Hz per channel (time constant 0xE953), stereo, "
        "8-bit unsigned PCM; for the next sound block\n"
        "      86    1        6  sound: rate and codec from the type 8 before it (own time "
        "constant 0xD3, PACK 0), stereo, 8-bit unsigned PCM, 2 frames\n"
        "      96    7        0  repeat end\n"
        "     100    9       20  sound (new): 44100 Hz, 16 bits, stereo, 16-bit signed PCM, 2 "
        "frames\n"
        "     124   66        0  unknown type, skipped\n"
        "     128    0           terminator\n"
        "plays 0.032 s (endless repeats counted once)\n",
        "");
    // With no block at all the listing still has its end line and a time of zero, and the missing
    // terminator is no reason for a warning.
    add("header_only.voc", voc_header(), 0,
        "header_only.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26               end of file, no terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "");
    // The one case in the table that fails: nothing goes to standard output, and the exit code is
    // 1.
    add("too_short.voc", bytes({'h', 'i'}), 1, "",
        "voctool: too_short.voc: not a sound file: neither a Creative Voice File nor a format "
        "libsndfile reads\n");
    // The board checks no signature: what it plays of the file is listed.
    add("no_signature.voc", with_byte(voc_file({voc_sound(0x9C, 0, tone)}), 3, 'x'), 0,
        "no_signature.voc: no Creative Voice File signature; listed as the board plays it, "
        "from byte 26\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1032               end of file, no terminator\n"
        "plays 0.100 s (endless repeats counted once)\n",
        "voctool: warning: no_signature.voc: not a Creative Voice File, nor a sound file of "
        "another format\n");
    // Byte 21 is the high byte of the data offset: 0x40 over the low byte 0x1A makes 0x401A, which
    // is 16410 and far past the 1032 bytes of the file.
    add("offset_past_end.voc", with_byte(voc_file({voc_sound(0x9C, 0, tone)}), 21, 0x40), 0,
        "offset_past_end.voc: Creative Voice File, version 1.10\n"
        "data offset 16410, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1032               end of file, no terminator\n"
        "plays 0.100 s (endless repeats counted once)\n",
        "voctool: warning: offset_past_end.voc: the header's data offset lies outside the file; "
        "listed from byte 26, where the board plays it from\n");
    // The listing follows the header's offset while playing starts at 26. The time is the same
    // either way, because the skipped block is a text and makes no sound.
    add("other_offset.voc", other_offset, 0,
        "other_offset.voc: Creative Voice File, version 1.10\n"
        "data offset 40, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      40    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1046    0           terminator\n"
        "the board plays the data from byte 26, not from the data offset\n"
        "plays 0.100 s (endless repeats counted once)\n",
        "");
    // The check value is the version's complement plus 0x1234, so 0x0200 needs 0x1033. Clearing
    // byte 24, its low byte, leaves 0x1000. Each oddity is told in the listing itself and brings
    // no warning.
    add("odd_header.voc",
        with_byte(with_byte(voc_file({voc_sound(0x9C, 0, tone)}, 0x0200), 19, 0x1B), 24, 0), 0,
        "odd_header.voc: Creative Voice File, version 2.00 (unknown version)\n"
        "data offset 26, check value 0x1000 (should be 0x1033), byte 19 is not 0x1A\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1032               end of file, no terminator\n"
        "plays 0.100 s (endless repeats counted once)\n",
        "");
    // The second sound claims 50 bytes, but only its 2 field bytes and one sample are there. What
    // is there is still counted, as 1 frame, and the exit code stays 0.
    add("truncated.voc",
        concat({voc_header(), voc_sound(0x9C, 0, bytes({0x80})),
                voc_block_claiming(1, 50, bytes({0x9C, 0, 0x80}))}),
        0,
        "truncated.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1        3  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, 1 "
        "frames\n"
        "      33    1       50  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, 1 "
        "frames [runs past the end of the file: 3 of 50 bytes there]\n"
        "      40               end of file, no terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 33 is damaged\n");
    // The 8 bytes left over begin with 1, 0, 0xFF, 0xFF: type 1 with length 0xFFFF00, or 16776960.
    // Its body is the other 4 bytes and the terminator, which is why no terminator is listed.
    // After the 2 field bytes, 3 bytes of 4-bit ADPCM make 1 + 2 * 2 = 5 frames. At 3906.25 Hz
    // these would raise the time to 0.126 s; the expected 0.125 s is the first block alone.
    add("eight_short.voc", eight_short, 0,
        "eight_short.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    9     2012  sound (new): 8000 Hz, 16 bits, mono, 16-bit signed PCM, 1000 "
        "frames\n"
        "    2042    1 16776960  sound: 3906.25 Hz (time constant 0x00), mono, Creative 4-bit "
        "ADPCM, 5 frames [runs past the end of the file: 5 of 16776960 bytes there]\n"
        "    2051               end of file, no terminator\n"
        "plays 0.125 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 2042 is damaged\n");
    // Two bytes are too few for a 4-byte block header. The type can still be named, but the length
    // is shown as 0 and the end comes at 1034, right after the two bytes.
    add("header_cut.voc", concat({voc_file({voc_sound(0x9C, 0, tone)}), bytes({1, 5})}), 0,
        "header_cut.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1032    1        0  sound: too short for its fields [runs past the end of the file: 0 "
        "of 0 bytes there]\n"
        "    1034               end of file, no terminator\n"
        "plays 0.100 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 1032 is damaged\n");
    // Repeats do not nest: the start at 1042 takes the place of the one at 30, so the first sound
    // plays once and only the silence twice. That makes 0.1 + 2 * 0.0625 + 1000 / 11025 = 0.316 s.
    // The repeat ends at 26 and 1059 have no repeat left to end and do nothing, and the repeated
    // marker takes no time.
    add("repeats.voc",
        voc_file({voc_repeat_end(), voc_repeat(2), voc_sound(0x9C, 0, tone), voc_repeat(1),
                  voc_silence(499, 0x83), voc_repeat_end(), voc_repeat_end(), voc_repeat(5),
                  voc_marker(1), voc_repeat_end(), voc_repeat(0xFFFF),
                  voc_sound_new(11025, 8, 1, 0, tone), voc_repeat_end(), voc_terminator()}),
        0,
        "repeats.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    7        0  repeat end\n"
        "      30    6        2  repeat start: count 2, plays 3 times\n"
        "      36    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    1042    6        2  repeat start: count 1, plays 2 times\n"
        "    1048    3        3  silence: 500 periods at 8000 Hz (time constant 0x83), 0.0625 s\n"
        "    1055    7        0  repeat end\n"
        "    1059    7        0  repeat end\n"
        "    1063    6        2  repeat start: count 5, plays 6 times\n"
        "    1069    4        2  marker 1 (0x0001)\n"
        "    1075    7        0  repeat end\n"
        "    1079    6        2  repeat start: count 0xFFFF, endless\n"
        "    1085    9     1012  sound (new): 11025 Hz, 8 bits, mono, 8-bit unsigned PCM, 1000 "
        "frames\n"
        "    2101    7        0  repeat end\n"
        "    2105    0           terminator\n"
        "plays 0.316 s (endless repeats counted once)\n",
        "");
    // The stored count is one less than the periods, so 799 means 800 and 0 still means one; 65535
    // with time constant 0xFF is the largest count at the highest rate. The 4001 bytes of 16-bit
    // stereo are 1000 frames of 4 bytes, and the odd byte is dropped.
    add("silences.voc",
        voc_file({voc_silence(799, 0x83), voc_silence(0, 0x06), voc_sound(0xA5, 0, tone),
                  voc_silence(11024, 0xD3), voc_sound_new(8000, 16, 2, 4, ramp(4001)),
                  voc_silence(65535, 0xFF), voc_terminator()}),
        0,
        "silences.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    3        3  silence: 800 periods at 8000 Hz (time constant 0x83), 0.1000 s\n"
        "      33    3        3  silence: 1 periods at 4000 Hz (time constant 0x06), 0.0003 s\n"
        "      40    1     1002  sound: 10989.01 Hz (time constant 0xA5), mono, 8-bit unsigned "
        "PCM, 1000 frames\n"
        "    1046    3        3  silence: 11025 periods at 22222.22 Hz (time constant 0xD3), "
        "0.4961 s\n"
        "    1053    9     4013  sound (new): 8000 Hz, 16 bits, stereo, 16-bit signed PCM, 1000 "
        "frames\n"
        "    5070    3        3  silence: 65536 periods at 1000000 Hz (time constant 0xFF), 0.0655 "
        "s\n"
        "    5077    0           terminator\n"
        "plays 0.878 s (endless repeats counted once)\n",
        "");
    // The first byte of an ADPCM sound is a sample by itself, and the others hold 2, 3 or 4 each:
    // 1 + 999 * 2 = 1999 frames, then 2998 and 3997. A continuation has no such first byte, so 33
    // bytes make 66 frames. Playing stops at the stereo ADPCM that cannot be played: the 9085
    // frames before it last 0.909 s, and the 501 stereo frames at the end are not in the time.
    add("adpcm.voc",
        voc_file({voc_sound(0x9C, 1, tone), voc_continue(ramp(33)), voc_sound(0x9C, 2, tone),
                  voc_continue(ramp(7)), voc_sound(0x9C, 3, tone), voc_continue(ramp(1)),
                  voc_extended(0xD2F0, 1, 1), voc_sound(0x9C, 0, tone), voc_continue(tone),
                  voc_extended(0xA000, 0, 1), voc_sound(0x9C, 0, ramp(999)), voc_continue(ramp(5)),
                  voc_terminator()}),
        0,
        "adpcm.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, Creative 4-bit ADPCM, "
        "1999 frames\n"
        "    1032    2       33  continuation, 66 frames more\n"
        "    1069    1     1002  sound: 10000 Hz (time constant 0x9C), mono, Creative 2.6-bit "
        "ADPCM, 2998 frames\n"
        "    2075    2        7  continuation, 21 frames more\n"
        "    2086    1     1002  sound: 10000 Hz (time constant 0x9C), mono, Creative 2-bit ADPCM, "
        "3997 frames\n"
        "    3092    2        1  continuation, 4 frames more\n"
        "    3097    8        4  extended: 11095.70 Hz per channel (time constant 0xD2F0), stereo, "
        "Creative 4-bit ADPCM; for the next sound block\n"
        "    3105    1     1002  sound: rate and codec from the type 8 before it (own time "
        "constant 0x9C, PACK 0), stereo, Creative 4-bit ADPCM (not playable in stereo)\n"
        "    4111    2     1000  continuation, 0 frames more\n"
        "    5115    8        4  extended: 5208.33 Hz per channel (time constant 0xA000), stereo, "
        "8-bit unsigned PCM; for the next sound block\n"
        "    5123    1     1001  sound: rate and codec from the type 8 before it (own time "
        "constant 0x9C, PACK 0), stereo, 8-bit unsigned PCM, 499 frames\n"
        "    6128    2        5  continuation, 2 frames more\n"
        "    6137    0           terminator\n"
        "plays 0.909 s (endless repeats counted once)\n",
        "");
    // Only the continuation without a sound before it brings a warning; an unknown PACK is well
    // formed and is merely listed as not playable. The time is zero although the last two blocks
    // would last 0.2 s by themselves.
    add("continuations.voc",
        voc_file({voc_continue(tone), voc_sound(0x9C, 7, tone), voc_continue(tone),
                  voc_sound(0x9C, 0, tone), voc_continue(tone), voc_terminator()}),
        0,
        "continuations.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    2     1000  continuation: no sound block before it\n"
        "    1030    1     1002  sound: 10000 Hz (time constant 0x9C), mono, PACK 7 (not "
        "playable)\n"
        "    2036    2     1000  continuation of a sound that cannot be played\n"
        "    3040    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    4046    2     1000  continuation, 1000 frames more\n"
        "    5050    0           terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 26 is damaged\n");
    // Format 0x200 has no leading sample byte, so 1000 bytes are exactly 2000 frames. The time is
    // that of the first four blocks, 0.125 + 0.125 + 0.0907 + 0.0057 = 0.346 s, as playing stops
    // at the stereo ADPCM at 4090. The sound of 0 Hz at the end is listed with its frames and so
    // must not lead to a division by zero.
    add("type9.voc",
        voc_file({voc_sound_new(8000, 8, 1, 6, tone), voc_sound_new(8000, 8, 1, 7, tone),
                  voc_sound_new(22050, 4, 1, 0x200, tone), voc_sound_new(44100, 16, 2, 4, tone),
                  voc_sound_new(12345, 4, 2, 1, tone), voc_sound_new(8000, 8, 3, 0, tone),
                  voc_sound_new(8000, 8, 1, 5, tone), voc_sound_new(8000, 8, 0, 0, tone),
                  voc_sound_new(0, 16, 1, 4, tone), voc_terminator()},
                 0x0114),
        0,
        "type9.voc: Creative Voice File, version 1.20\n"
        "data offset 26, check value 0x111F (correct)\n"
        "  offset type   length  block\n"
        "      26    9     1012  sound (new): 8000 Hz, 8 bits, mono, A-law, 1000 frames\n"
        "    1042    9     1012  sound (new): 8000 Hz, 8 bits, mono, mu-law, 1000 frames\n"
        "    2058    9     1012  sound (new): 22050 Hz, 4 bits, mono, Creative 16-bit to 4-bit "
        "ADPCM, 2000 frames\n"
        "    3074    9     1012  sound (new): 44100 Hz, 16 bits, stereo, 16-bit signed PCM, 250 "
        "frames\n"
        "    4090    9     1012  sound (new): 12345 Hz, 4 bits, stereo, Creative 4-bit ADPCM (not "
        "playable in stereo)\n"
        "    5106    9     1012  sound (new): 8000 Hz, 8 bits, 3 channels, 8-bit unsigned PCM (not "
        "playable in 3 channels)\n"
        "    6122    9     1012  sound (new): 8000 Hz, 8 bits, mono, format 0x0005 (not playable)\n"
        "    7138    9     1012  sound (new): 8000 Hz, 8 bits, 0 channels, 8-bit unsigned PCM (not "
        "playable in 0 channels)\n"
        "    8154    9     1012  sound (new): 0 Hz, 16 bits, mono, 16-bit signed PCM, 500 frames\n"
        "    9170    0           terminator\n"
        "plays 0.346 s (endless repeats counted once)\n",
        "");
    // Bytes outside printable ASCII are shown as \x and two hex digits. A text ends at its first
    // zero byte, so a, 0, b prints as "a" though the length is 3; one without a zero ends with its
    // block, and an empty block gives an empty text.
    add("texts.voc",
        voc_file({voc_text("tab\there \x7F and \xC4"), voc_block(5, bytes({'a', 'b'})),
                  voc_block(5, bytes({'a', 0, 'b'})), voc_block(5, {}),
                  voc_block_claiming(5, 90, bytes({'c', 'u', 't'}))}),
        0,
        "texts.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    5       17  text \"tab\\x09here \\x7F and \\xC4\"\n"
        "      47    5        2  text \"ab\"\n"
        "      53    5        3  text \"a\"\n"
        "      60    5        0  text \"\"\n"
        "      64    5       90  text \"cut\" [runs past the end of the file: 3 of 90 bytes "
        "there]\n"
        "      71               end of file, no terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 64 is damaged\n");
    // Each body is one byte shorter than its type's fields: 1 of 2, 2 of 3, 1 of 2, 1 of 2, 3 of 4
    // and 11 of 12. The blocks still frame correctly, so the listing reaches the terminator, with
    // one warning for each of them.
    add("short_fields.voc",
        voc_file({voc_block(1, bytes({0x9C})), voc_block(3, bytes({1, 2})),
                  voc_block(4, bytes({1})), voc_block(6, bytes({1})),
                  voc_block(8, bytes({1, 2, 3})), voc_block(9, Bytes(11)), voc_terminator()}),
        0,
        "short_fields.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1        1  sound: too short for its fields\n"
        "      31    3        2  silence: too short for its fields\n"
        "      37    4        1  marker: too short for its fields\n"
        "      42    6        1  repeat start: too short for its fields\n"
        "      47    8        3  extended: too short for its fields\n"
        "      54    9       11  sound (new): too short for its fields\n"
        "      69    0           terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "voctool: warning: block at offset 26 is damaged\n"
        "voctool: warning: block at offset 31 is damaged\n"
        "voctool: warning: block at offset 37 is damaged\n"
        "voctool: warning: block at offset 42 is damaged\n"
        "voctool: warning: block at offset 47 is damaged\n"
        "voctool: warning: block at offset 54 is damaged\n");
    // Playing ends at the first sound with an unknown codec, so the good one after it adds nothing
    // to the time. Nothing is damaged here, hence no warning.
    add("unplayable_first.voc",
        voc_file({voc_sound(0x9C, 9, tone), voc_sound(0x9C, 0, tone), voc_terminator()}), 0,
        "unplayable_first.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1     1002  sound: 10000 Hz (time constant 0x9C), mono, PACK 9 (not "
        "playable)\n"
        "    1032    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "1000 frames\n"
        "    2038    0           terminator\n"
        "plays 0.000 s (endless repeats counted once)\n",
        "");
    // A load stops inside the one sound: 327675 bytes less 26 of file header, 4 of block header
    // and 2 of fields leave 327643 frames, or 32.764 s at 10,000 Hz.
    add("long_u8.voc", voc_file({voc_sound(0x9C, 0, filled(400000, 0x90))}), 0,
        "long_u8.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1   400002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "400000 frames\n"
        "  400032               end of file, no terminator\n"
        "longer than the board plays: it reads only the first 327675 of the file's 400032 bytes "
        "and plays 32.764 s of the 40.000 s here (endless repeats counted once)\n",
        "");
    // Bytes left over at the end of a block are not carried into the next: 200001, 150003 and
    // 300002 bytes make 50000, 37500 and 75000 frames. The load ends in the second block, 127628
    // bytes into its data, so 50000 + 31907 frames at 22,050 Hz are played, which is 3.715 s.
    add("long_stereo16.voc",
        voc_file({voc_sound_new(22050, 16, 2, 4, ramp(200001)), voc_continue(ramp(150003)),
                  voc_continue(ramp(300002)), voc_terminator()},
                 0x0114),
        0,
        "long_stereo16.voc: Creative Voice File, version 1.20\n"
        "data offset 26, check value 0x111F (correct)\n"
        "  offset type   length  block\n"
        "      26    9   200013  sound (new): 22050 Hz, 16 bits, stereo, 16-bit signed PCM, 50000 "
        "frames\n"
        "  200043    2   150003  continuation, 37500 frames more\n"
        "  350050    2   300002  continuation, 75000 frames more\n"
        "  650056    0           terminator\n"
        "longer than the board plays: it reads only the first 327675 of the file's 650057 bytes "
        "and plays 3.715 s of the 7.370 s here (endless repeats counted once)\n",
        "");
    // The load ends inside the 16-bit sound, before its repeat end, so that sound is played once
    // and cut: 54.6 s for the first sound three times, 0.45 s of silence and 63802 frames at
    // 11,025 Hz make 60.837 s. The full time counts it four times.
    add("long_repeats.voc",
        voc_file({voc_repeat(2), voc_sound(0xA5, 0, ramp(200000)), voc_repeat_end(),
                  voc_silence(9999, 0xD3), voc_repeat(3),
                  voc_sound_new(11025, 16, 1, 4, ramp(300000)), voc_marker(7), voc_repeat_end(),
                  voc_repeat(0xFFFF), voc_sound(0x9C, 2, ramp(70001)), voc_repeat_end(),
                  voc_terminator()}),
        0,
        "long_repeats.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    6        2  repeat start: count 2, plays 3 times\n"
        "      32    1   200002  sound: 10989.01 Hz (time constant 0xA5), mono, 8-bit unsigned "
        "PCM, 200000 frames\n"
        "  200038    7        0  repeat end\n"
        "  200042    3        3  silence: 10000 periods at 22222.22 Hz (time constant 0xD3), "
        "0.4500 s\n"
        "  200049    6        2  repeat start: count 3, plays 4 times\n"
        "  200055    9   300012  sound (new): 11025 Hz, 16 bits, mono, 16-bit signed PCM, 150000 "
        "frames\n"
        "  500071    4        2  marker 7 (0x0007)\n"
        "  500077    7        0  repeat end\n"
        "  500081    6        2  repeat start: count 0xFFFF, endless\n"
        "  500087    1    70003  sound: 10000 Hz (time constant 0x9C), mono, Creative 2.6-bit "
        "ADPCM, 210001 frames\n"
        "  570094    7        0  repeat end\n"
        "  570098    0           terminator\n"
        "longer than the board plays: it reads only the first 327675 of the file's 570099 bytes "
        "and plays 60.837 s of the 130.472 s here (endless repeats counted once)\n",
        "");
    // Too long and cut short at once: the full time counts the 123457 bytes that are there, not
    // the 400000 claimed, so it is 623457 frames or 62.346 s.
    add("long_cut_at_the_end.voc",
        concat({voc_header(), voc_sound(0x9C, 0, ramp(500000)),
                voc_block_claiming(2, 400000, ramp(123457))}),
        0,
        "long_cut_at_the_end.voc: Creative Voice File, version 1.10\n"
        "data offset 26, check value 0x1129 (correct)\n"
        "  offset type   length  block\n"
        "      26    1   500002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned PCM, "
        "500000 frames\n"
        "  500032    2   400000  continuation, 123457 frames more [runs past the end of the file: "
        "123457 of 400000 bytes there]\n"
        "  623493               end of file, no terminator\n"
        "longer than the board plays: it reads only the first 327675 of the file's 623493 bytes "
        "and plays 32.764 s of the 62.346 s here (endless repeats counted once)\n",
        "voctool: warning: block at offset 500032 is damaged\n");
    // The text lies wholly past what a load reads, yet it is printed in full. The unprintable byte
    // in its middle must come out escaped, with nothing lost on either side of it.
    add("long_text.voc",
        voc_file({voc_sound(0x9C, 0, ramp(330000)),
                  voc_text(std::string(40000, 'x') + "\x01" + std::string(30000, 'y')),
                  voc_sound(0x9C, 0, ramp(1000)), voc_terminator()}),
        0,
        std::string("long_text.voc: Creative Voice File, version 1.10\n"
                    "data offset 26, check value 0x1129 (correct)\n"
                    "  offset type   length  block\n"
                    "      26    1   330002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit "
                    "unsigned PCM, 330000 frames\n"
                    "  330032    5    70002  text \"") +
            std::string(40000, 'x') + "\\x01" + std::string(30000, 'y') +
            "\"\n"
            "  400038    1     1002  sound: 10000 Hz (time constant 0x9C), mono, 8-bit unsigned "
            "PCM, 1000 frames\n"
            "  401044    0           terminator\n"
            "longer than the board plays: it reads only the first 327675 of the file's 401045 "
            "bytes and plays 32.764 s of the 33.100 s here (endless repeats counted once)\n",
        "");
    // The load ends inside the text, so only the first silence is played: 65536 periods at 4,000
    // Hz are 16.384 s, half of the full time.
    add("long_silences_only.voc",
        voc_file({voc_silence(65535, 0x06), voc_text(std::string(400000, 't')),
                  voc_silence(65535, 0x06), voc_terminator()}),
        0,
        std::string("long_silences_only.voc: Creative Voice File, version 1.10\n"
                    "data offset 26, check value 0x1129 (correct)\n"
                    "  offset type   length  block\n"
                    "      26    3        3  silence: 65536 periods at 4000 Hz (time constant "
                    "0x06), 16.3840 s\n"
                    "      33    5   400001  text \"") +
            std::string(400000, 't') +
            "\"\n"
            "  400038    3        3  silence: 65536 periods at 4000 Hz (time constant 0x06), "
            "16.3840 s\n"
            "  400045    0           terminator\n"
            "longer than the board plays: it reads only the first 327675 of the file's 400046 "
            "bytes and plays 16.384 s of the 32.768 s here (endless repeats counted once)\n",
        "");
    return all;
}

} // namespace
