// The sound file reader on libsndfile, which reads the board's own file handles through its
// virtual I/O, so that files on disk, in memory and from the fuzzer take one path.
#pragma once

#include "host/sound_file.h"

#include <memory>

namespace host {

std::unique_ptr<SoundFileReader> make_sndfile_reader();

} // namespace host
