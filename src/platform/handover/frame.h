// The hand-over protocol between a messenger and the running instance, in
// plain C++ so the launcher can use it without loading Qt.
//
// Request: "RGLT", version (1 byte), kind (1 byte, 1 = dial request),
//          payload length (2 bytes, big endian), payload (UTF-8 text).
// Reply:   "RGLT", version (1 byte), status (1 byte).
// The receiver replies once the request has been handled to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace handover
{

inline constexpr std::string_view kMagic = "RGLT";
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::uint8_t kKindDialRequest = 1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kReplySize = 6;
// A request holds at most 255 characters (what the original atom could hold).
inline constexpr std::size_t kMaxRequestChars = 255;
// ... which in UTF-8 is at most four bytes each.
inline constexpr std::size_t kMaxPayloadBytes = 4 * kMaxRequestChars;

enum class Status : std::uint8_t {
    Done = 0, // handled to the end
    TooLong = 1, // more than kMaxRequestChars characters
    Malformed = 2, // not a request frame
    BadVersion = 3, // a protocol version this receiver does not speak
    Refused = 4, // the peer is not the same user
};

// Number of characters of a UTF-8 text; a byte that is not part of a valid
// sequence counts as one character.
std::size_t countChars(std::string_view utf8);

// The request frame for text (the caller has checked its length).
std::string encodeRequest(std::string_view text);

struct ParsedRequest {
    enum class State { NeedMore, Complete, Malformed, BadVersion, TooLong };
    State state = State::NeedMore;
    std::string text; // when Complete: the payload up to its first zero byte
    std::size_t consumed = 0; // when Complete: bytes of the frame
};

// Parses the bytes received so far. Never reads past bytes.size().
ParsedRequest parseRequest(std::string_view bytes);

std::string encodeReply(Status status);
// The status of a complete reply; nullopt when the bytes are not one.
std::optional<Status> parseReply(std::string_view bytes);

// Human-readable reason for a status, for the messenger's error message.
const char *describe(Status status);

} // namespace handover
