// Fuzz target: the reader of baresip's control port. The input is a byte
// stream as it could arrive on the socket; its first byte chooses how it is
// cut into reads. Every frame goes through the JSON reader, every event
// through the call table and every reply text through the text readers.
#include "baresip/calltable.h"
#include "baresip/ctrlmessage.h"
#include "baresip/ctrltext.h"
#include "baresip/netstring.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    ++data;
    --size;
    baresip::NetstringReader reader;
    baresip::CallTable table;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        reader.feed(QByteArrayView(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(n)));
        while (auto frame = reader.next()) {
            const baresip::CtrlMessage msg = baresip::parseCtrlMessage(*frame);
            if (msg.kind == baresip::CtrlMessage::Kind::Event) {
                for (const baresip::CallOutput &o : table.onEvent(msg.event)) {
                    if (o.kind == baresip::CallOutput::Kind::NeedCallStat)
                        table.callStatReceived(o.id, msg.event.param, msg.event.peerDisplayName);
                }
            } else if (msg.kind == baresip::CtrlMessage::Kind::Response) {
                const baresip::CallStat cs = baresip::parseCallStat(msg.response.data);
                const auto listed = baresip::parseListCalls(msg.response.data);
                table.adopt(cs.id, cs.direction, cs.state, !listed.isEmpty() && listed.first().onHold,
                    cs.localUri, cs.peerUri, cs.peerName);
                (void)baresip::uriUser(cs.peerUri);
            }
        }
        if (reader.failed())
            break;
    }
    return 0;
}
