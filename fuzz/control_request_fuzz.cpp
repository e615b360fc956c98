// A line on the control socket of any bytes: a request parses to one thing and never to ESC,
// and a status that decodes encodes back to the same line.
#include "fuzz_input.h"
#include "remote/board_status.h"
#include "remote/control_protocol.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const remote::Request request = remote::parse_request(line);
    if (const auto *send = std::get_if<remote::SendRequest>(&request)) {
        fuzz_input::check(!send->codes.empty());
        fuzz_input::check(std::find(send->codes.begin(), send->codes.end(), 27) ==
                          send->codes.end());
    }
    if (const auto status = remote::decode_status(line)) {
        fuzz_input::check(remote::decode_status(remote::encode_status(*status)) == status);
        const std::string json = remote::status_json(*status);
        fuzz_input::check(std::none_of(json.begin(), json.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F;
        }));
    }
    return 0;
}
