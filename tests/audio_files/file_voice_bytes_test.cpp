// The tools' reader of a file in pieces: any offset and length gives the file's own bytes, in
// pieces no shorter than a block's head; a file that shrinks under it reads as zeros and says
// so; what cannot be read or seek does not open.
#include "audio_files/file_voice_bytes.h"
#include "temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string pattern(std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    return out;
}

std::string text_of(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// Reads the whole file from offset on in pieces, asking for at most ask bytes each time.
std::string read_from(voice::FileVoiceBytes &file, std::size_t offset, std::size_t ask) {
    std::string out;
    while (offset < file.size()) {
        const std::span<const std::byte> piece = file.read(offset, ask);
        const std::size_t least = std::min({ask, file.size() - offset, voice::VocBlockHeadBytes});
        EXPECT_GE(piece.size(), least);
        EXPECT_LE(piece.size(), ask);
        out += text_of(piece);
        offset += piece.size();
    }
    return out;
}

TEST(FileVoiceBytes, AnyOffsetAndLengthGivesTheFilesOwnBytes) {
    support::TempDirectory dir;
    const std::string content = pattern(300001);
    const std::string path = dir.write_file("f.bin", content).string();
    {
        const auto file = voice::FileVoiceBytes::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), content.size());
        for (std::size_t ask : {1u, 16u, 1000u, 65537u, 1000000u})
            EXPECT_EQ(read_from(*file, 0, ask), content) << ask;
        // Going back, as a repeat does, and a head that straddles the end of a piece.
        for (std::size_t offset : {300000u, 7u, 65530u, 131070u, 0u})
            EXPECT_EQ(read_from(*file, offset, 20), content.substr(offset)) << offset;
        EXPECT_FALSE(file->failed());
    }
}

TEST(FileVoiceBytes, AFileThatShrinksReadsAsZerosAndSaysSo) {
    support::TempDirectory dir;
    const std::string path = dir.write_file("f.bin", pattern(200000)).string();
    const auto file = voice::FileVoiceBytes::open(path);
    ASSERT_TRUE(file);
    std::filesystem::resize_file(path, 150000);
    const std::string read = read_from(*file, 140000, 4096);
    EXPECT_EQ(read.size(), 60000u);
    EXPECT_EQ(read.substr(0, 10000), pattern(150000).substr(140000));
    EXPECT_EQ(read.substr(10000), std::string(50000, '\0'));
    EXPECT_TRUE(file->failed());
}

TEST(FileVoiceBytes, WhatCannotBeReadOrSeekDoesNotOpen) {
    support::TempDirectory dir;
    const std::string fifo = (dir.path() / "pipe").string();
    // The writer's open waits for a reader, and ends when the reader has gone.
    ASSERT_EQ(
        std::system(("mkfifo '" + fifo + "' && (echo x >'" + fifo + "' 2>/dev/null &)").c_str()),
        0);
    EXPECT_FALSE(voice::FileVoiceBytes::open(fifo));
    EXPECT_FALSE(voice::FileVoiceBytes::open((dir.path() / "none").string()));
    std::filesystem::create_directories(dir.path() / "folder");
    EXPECT_FALSE(voice::FileVoiceBytes::open((dir.path() / "folder").string()));
}

} // namespace
