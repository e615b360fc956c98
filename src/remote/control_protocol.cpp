/*
 * Turns control socket lines into typed requests and answers and back again. Parsing takes a line
 * without its line feed, while the functions that build lines add it. Key names travel as text and
 * become key codes in parse_request, on the receiving side.
 */
#include "remote/control_protocol.h"

#include "remote/key_names.h"

namespace remote {

namespace {

// The trailing blank belongs to the word, so "SENDa" is an unknown request and a bare "ERR" a
// garbled answer.
constexpr std::string_view SendWord = "SEND ";
constexpr std::string_view ErrorWord = "ERR ";
constexpr std::string_view StatusWord = "STATUS ";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

Request parse_request(std::string_view line) {
    if (line == "STATUS")
        return StatusRequest{};
    if (line == "FOLLOW")
        return FollowRequest{};
    if (!starts_with(line, SendWord))
        return BadRequest{"unknown request"};
    ParsedKeys keys = parse_key_names(line.substr(SendWord.size()));
    // Asked before the empty check: parse_key_names clears the codes when a name is unknown, and
    // "no keys" would hide the real reason.
    if (!keys.unknown.empty())
        return BadRequest{"unknown key name \"" + keys.unknown + "\""};
    if (keys.codes.empty())
        return BadRequest{"no keys"};
    return SendRequest{std::move(keys.codes)};
}

std::string send_request(std::string_view names) {
    std::string line(SendWord);
    // Names are split at any blank; a line end inside them would end the request early.
    for (const char c : names)
        line += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    return line + "\n";
}

std::string error_answer(std::string_view why) {
    return std::string(ErrorWord) + std::string(why) + "\n";
}

std::string status_answer(std::string_view encoded_status) {
    return std::string(StatusWord) + std::string(encoded_status) + "\n";
}

Answer parse_answer(std::string_view line) {
    if (line == "OK")
        return {Answer::Kind::Ok, {}};
    if (starts_with(line, ErrorWord))
        return {Answer::Kind::Error, std::string(line.substr(ErrorWord.size()))};
    if (starts_with(line, StatusWord))
        return {Answer::Kind::Status, std::string(line.substr(StatusWord.size()))};
    // The default Answer is of kind Garbled.
    return {};
}

} // namespace remote
