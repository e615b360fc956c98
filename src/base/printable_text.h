// Text from outside (a file name, a device name) made safe to print on a terminal: no byte of
// it can start an escape sequence or move the cursor.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Printable ASCII and well-formed UTF-8 letters (U+00A0 and above) stay as they are; control
// characters, DEL, the C1 controls and bytes that are no part of a whole UTF-8 character
// become \xNN.
std::string printable_text(std::string_view text);

} // namespace base
