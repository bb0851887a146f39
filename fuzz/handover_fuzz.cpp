// The receiving side of the hand-over reads whatever a local process sends:
// the frame parser must never read out of bounds, hang or accept a text the
// messenger could not have sent, however the bytes arrive.
#include "handover/frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using State = handover::ParsedRequest::State;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const handover::ParsedRequest whole = handover::parseRequest(bytes);

    if (whole.state == State::Complete) {
        check(whole.consumed >= handover::kHeaderSize && whole.consumed <= size);
        check(whole.text.size() <= whole.consumed - handover::kHeaderSize);
        check(whole.text.find('\0') == std::string::npos);
        check(handover::countChars(whole.text) <= handover::kMaxRequestChars);
        // What was accepted is what a messenger sends for that text.
        const handover::ParsedRequest again = handover::parseRequest(handover::encodeRequest(whole.text));
        check(again.state == State::Complete && again.text == whole.text);
    }

    // Bytes arrive in pieces: a prefix never gives a different verdict than
    // "need more" or the verdict the whole input gets.
    for (std::size_t cut = 0; cut < size; cut += 1 + cut / 4) {
        const handover::ParsedRequest part = handover::parseRequest(bytes.substr(0, cut));
        if (part.state == State::NeedMore)
            continue;
        check(part.state == whole.state);
        if (part.state == State::Complete)
            check(part.text == whole.text && part.consumed == whole.consumed);
    }

    if (const auto status = handover::parseReply(bytes))
        check(handover::encodeReply(*status) == bytes);
    return 0;
}
