// voctool run from the tests as a user runs it, on files in a directory of the test's own: its
// exit code, what it printed and what it left there.
#pragma once

#include "sox_runner.h"

#include "voc_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

class VoctoolCli : public ::testing::Test {
protected:
    ToolRun voctool(const std::string &arguments) { return voctool_with("", arguments); }
    // With variables set for this run only, as "NAME=value NAME=value".
    ToolRun voctool_with(const std::string &environment, const std::string &arguments) {
        const std::string out = dir_.path("stdout.txt");
        const std::string err = dir_.path("stderr.txt");
        const std::string code = dir_.path("code.txt");
        sox::run(environment + " " + std::string(VOCTOOL_PATH) + " " + arguments + " >" +
                 sox::quoted(out) + " 2>" + sox::quoted(err) + "; echo $? >" + sox::quoted(code));
        ToolRun result;
        result.code = std::stoi(sox::read_bytes(code));
        result.out = sox::read_bytes(out);
        result.err = sox::read_bytes(err);
        return result;
    }
    std::string file(const std::string &name, const testing_support::Bytes &bytes) {
        return sox::quoted(dir_.write(name, bytes));
    }
    std::string path(const std::string &name) { return sox::quoted(dir_.path(name)); }
    std::string directory(const std::string &name) {
        std::filesystem::create_directories(dir_.path(name));
        return path(name);
    }
    bool exists(const std::string &name) { return std::filesystem::exists(dir_.path(name)); }

    sox::WorkDirectory dir_;
};

inline testing_support::Bytes sine_wav(std::uint32_t rate_hz, std::uint8_t channels,
                                       std::size_t frames) {
    voice::PcmAudio audio{rate_hz, channels, {}};
    for (std::size_t i = 0; i < frames * channels; ++i)
        audio.samples.push_back(static_cast<std::int16_t>(
            std::lround(16000 * std::sin(static_cast<double>(i / channels) * 0.03))));
    return voice::wav_bytes(audio);
}
