// The requests a running board takes on its control socket and its answers: one line each,
// ending in a line feed. `SEND <key names>`, `STATUS`, `FOLLOW` (a status line now and at
// every change); answers `OK`, `ERR <why>`, `STATUS <status>`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace remote {

// The longest request a board reads; a longer one is refused and its peer dropped.
constexpr std::size_t MaxRequestBytes = 4096;

struct SendRequest {
    std::vector<std::uint8_t> codes;
};
struct StatusRequest {};
struct FollowRequest {};
struct BadRequest {
    std::string why;
};
using Request = std::variant<SendRequest, StatusRequest, FollowRequest, BadRequest>;

// One request line, without its line feed.
Request parse_request(std::string_view line);

std::string send_request(std::string_view names);
inline constexpr std::string_view StatusRequestLine = "STATUS\n";
inline constexpr std::string_view FollowRequestLine = "FOLLOW\n";

inline constexpr std::string_view OkAnswer = "OK\n";
std::string error_answer(std::string_view why);
std::string status_answer(std::string_view encoded_status);

// An answer line without its line feed.
struct Answer {
    enum class Kind { Ok, Error, Status, Garbled } kind = Kind::Garbled;
    std::string text; // the reason of an error, the encoded status
};
Answer parse_answer(std::string_view line);

} // namespace remote
