/*
 * Encodes and decodes the hand-over frames. A request is the magic, a version byte, a kind byte, a
 * two-byte big-endian length and the UTF-8 payload; a reply is the magic, the version and one
 * status byte. parseRequest is called again on the growing buffer each time bytes arrive, so it
 * judges a prefix as soon as it can and reports NeedMore until the whole frame is present.
 * countChars backs the character limit, and describe turns a reply status into text for the
 * sending side.
 */
#include "frame.h"

namespace handover
{

// Steps over each lead byte's sequence length. A lead byte outside C2–F4, a truncated sequence or
// a bad continuation byte advances one byte and still counts once. Example: C3 A9 counts 1, a lone
// C3 at the end counts 1, and C3 41 counts 2.
std::size_t countChars(std::string_view utf8)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t len = 1;
        if (lead >= 0xC2 && lead <= 0xDF)
            len = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            len = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            len = 4;
        // A one-byte character also ends with valid false and takes the one-byte step.
        bool valid = len > 1 && i + len <= utf8.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        i += valid ? len : 1;
        ++count;
    }
    return count;
}

std::string encodeRequest(std::string_view text)
{
    std::string frame(kMagic);
    frame.push_back(static_cast<char>(kVersion));
    frame.push_back(static_cast<char>(kKindDialRequest));
    // High byte first, and only the low 16 bits of the size are kept. Example: 300 bytes gives
    // 0x01 0x2C.
    frame.push_back(static_cast<char>((text.size() >> 8) & 0xFF));
    frame.push_back(static_cast<char>(text.size() & 0xFF));
    frame.append(text);
    return frame;
}

ParsedRequest parseRequest(std::string_view bytes)
{
    using State = ParsedRequest::State;
    ParsedRequest result;
    // Compares only as much of the magic as has arrived, so a correct two-byte prefix is still
    // NeedMore while a wrong one is Malformed at once.
    const std::size_t magicSeen = bytes.size() < kMagic.size() ? bytes.size() : kMagic.size();
    if (bytes.substr(0, magicSeen) != kMagic.substr(0, magicSeen)) {
        result.state = State::Malformed;
        return result;
    }
    // Version and kind are judged as soon as their byte has arrived, before the length is known.
    if (bytes.size() > 4 && static_cast<std::uint8_t>(bytes[4]) != kVersion) {
        result.state = State::BadVersion;
        return result;
    }
    if (bytes.size() > 5 && static_cast<std::uint8_t>(bytes[5]) != kKindDialRequest) {
        result.state = State::Malformed;
        return result;
    }
    // Fewer than the eight header bytes leaves the default NeedMore state.
    if (bytes.size() < kHeaderSize)
        return result;
    const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(bytes[6])) << 8)
        | static_cast<unsigned char>(bytes[7]);
    // The declared length is refused before any payload is awaited, so a header announcing 2000
    // bytes fails without the body being read.
    if (length > kMaxPayloadBytes) {
        result.state = State::TooLong;
        return result;
    }
    if (bytes.size() < kHeaderSize + length)
        return result;
    std::string_view payload = bytes.substr(kHeaderSize, length);
    // The text stops at the first zero byte, but consumed still covers the whole declared length.
    if (const auto zero = payload.find('\0'); zero != std::string_view::npos)
        payload = payload.substr(0, zero);
    // Characters are counted after the cut. Up to 1020 bytes pass the byte check, yet 300 ASCII
    // characters still fail here.
    if (countChars(payload) > kMaxRequestChars) {
        result.state = State::TooLong;
        return result;
    }
    result.state = State::Complete;
    result.text = std::string(payload);
    result.consumed = kHeaderSize + length;
    return result;
}

std::string encodeReply(Status status)
{
    std::string reply(kMagic);
    reply.push_back(static_cast<char>(kVersion));
    reply.push_back(static_cast<char>(status));
    return reply;
}

std::optional<Status> parseReply(std::string_view bytes)
{
    // Only an exact six-byte reply with the right magic and version is accepted.
    if (bytes.size() != kReplySize || bytes.substr(0, 4) != kMagic
        || static_cast<std::uint8_t>(bytes[4]) != kVersion)
        return std::nullopt;
    const auto code = static_cast<std::uint8_t>(bytes[5]);
    // A status byte above Refused (4) is not a known status and gives nullopt.
    if (code > static_cast<std::uint8_t>(Status::Refused))
        return std::nullopt;
    return static_cast<Status>(code);
}

const char *describe(Status status)
{
    switch (status) {
    case Status::Done:
        return "handled";
    case Status::TooLong:
        return "the request is longer than 255 characters";
    case Status::Malformed:
        return "the running instance did not understand the request";
    case Status::BadVersion:
        return "the running instance speaks another version of the hand-over protocol";
    case Status::Refused:
        return "the running instance belongs to another user";
    }
    return "unknown status";
}

} // namespace handover
