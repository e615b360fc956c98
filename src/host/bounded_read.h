// A file's bytes read in pieces up to a limit, so that no file, however large, is held whole
// in memory by a reader that needs only its start.
#pragma once

#include "host/file_system.h"

#include <cstddef>
#include <string>

namespace host {

// Appends the file's bytes to `bytes` until its end or until `bytes` holds max_bytes; the
// error of the first read that failed, or None.
FileError read_at_most(ReadableFile &file, std::size_t max_bytes, std::string &bytes);

} // namespace host
