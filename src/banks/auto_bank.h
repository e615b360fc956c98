// The auto-defined bank 0: the sound table filled from the sound files of the sound
// directory (the *.VOC files, and those of the streamed formats), in the order the search
// reports them.
#pragma once

#include "base/system.h"

#include <array>
#include <string_view>

namespace banks {

constexpr std::string_view AutoBankName = "Auto Defined";
constexpr std::string_view SoundFilePattern = "*.VOC";
// Files of these names are streamed from disk, so no size rule holds for them.
constexpr std::array<std::string_view, 8> StreamedFilePatterns = {
    "*.WAV", "*.FLAC", "*.OGG", "*.OGA", "*.OPUS", "*.MP3", "*.AIFF", "*.AIF"};

// Fills the table with the matches (46 at most), of which a VOC file only when it is smaller
// than the sound buffer, and makes it bank 0. Draws nothing: the caller redraws the list.
void FINDFILES(base::System &sys);

} // namespace banks
