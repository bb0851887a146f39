// The control-protocol reader and writer against frames and texts taken from
// a real baresip 1.0.0.
#include "baresip/ctrlcommand.h"
#include "baresip/ctrlmessage.h"
#include "baresip/ctrltext.h"
#include "baresip/netstring.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace baresip;

namespace
{

// A complete event frame payload, reused by the framing and parsing tests.
const QByteArray kIncoming
    = R"({"event":true,"type":"CALL_INCOMING","class":"call","accountaor":"sip:201@127.0.0.1:5071","direction":"incoming","peeruri":"sip:301@127.0.0.1:5073","peerdisplayname":"Bob B","id":"4d8d925eefae963b","param":"sip:301@127.0.0.1:5073"})";
// A reply payload that carries a token.
const QByteArray kReply
    = R"({"response":true,"ok":true,"data":"\n--- Active calls (0) ---\n\n","token":"p2"})";

// Pulls frames until next() yields no value, whether the buffer is empty, a frame is incomplete or
// the reader has failed.
std::vector<QByteArray> drain(NetstringReader &r)
{
    std::vector<QByteArray> out;
    while (auto f = r.next())
        out.push_back(*f);
    return out;
}

} // namespace

TEST(Netstring, FramesSurviveAnySplitOfTheStream)
{
    // The third frame has an empty payload, so zero-length frames are exercised too.
    const QByteArray stream = encodeNetstring(kIncoming) + encodeNetstring(kReply) + encodeNetstring("");
    // The first cut goes through every position, including 0 and the end. The second cut falls at
    // the same place, one later, seven later or at the end, clamped to the stream size. Pieces may
    // therefore be empty.
    for (qsizetype cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (qsizetype cut2 : { cut1, cut1 + 1, cut1 + 7, stream.size() }) {
            cut2 = qMin(cut2, stream.size());
            NetstringReader r;
            std::vector<QByteArray> got;
            for (const QByteArray &piece :
                { stream.left(cut1), stream.mid(cut1, cut2 - cut1), stream.mid(cut2) }) {
                r.feed(piece);
                for (const QByteArray &f : drain(r))
                    got.push_back(f);
            }
            // No split may put the reader into a failed state.
            ASSERT_FALSE(r.failed()) << cut1 << " " << cut2 << " " << r.error().toStdString();
            ASSERT_EQ(got.size(), 3u) << cut1 << " " << cut2;
            EXPECT_EQ(got[0], kIncoming);
            EXPECT_EQ(got[1], kReply);
            EXPECT_EQ(got[2], QByteArray());
            // After three whole frames no bytes may stay buffered.
            EXPECT_EQ(r.buffered(), 0);
        }
    }
}

TEST(Netstring, BrokenStreamsFailAndStayFailedUntilReset)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each case follows a good frame, so the test shows that frames read before the fault survive
    // it.
    const Case cases[] = {
        { "no length", "{not json}," },
        { "length without colon", "12x{}" },
        { "wrong terminator", "2:{};" },
        { "ten length digits", "1234567890:" },
        { "leading zero", "02:{}," },
        { "larger than the cap", QByteArray::number(NetstringReader::MaxFrameSize + 1) + ":" },
    };
    for (const Case &c : cases) {
        NetstringReader r;
        r.feed("2:{},");
        r.feed(c.bytes);
        // The good frame fed before the broken bytes is still delivered.
        ASSERT_EQ(drain(r).size(), 1u) << c.name; // the good frame before the fault
        EXPECT_TRUE(r.failed()) << c.name;
        // Once failed, the reader yields nothing, even for a well-formed frame.
        r.feed("2:{},");
        EXPECT_FALSE(r.next().has_value()) << c.name;
        // reset() clears the failure and the buffer, so the same good frame is read again.
        r.reset();
        r.feed("2:{},");
        EXPECT_EQ(drain(r).size(), 1u) << c.name;
    }
    // a length still being received is not an error
    NetstringReader r;
    // Nine digits with no colon yet are still waiting for input. The ten-digit case above fails as
    // soon as the tenth digit arrives.
    r.feed("123456789");
    EXPECT_FALSE(r.next().has_value());
    EXPECT_FALSE(r.failed());
}

TEST(CtrlMessage, EventsAndRepliesAsBaresipWritesThem)
{
    const CtrlMessage e = parseCtrlMessage(kIncoming);
    ASSERT_EQ(e.kind, CtrlMessage::Kind::Event);
    EXPECT_EQ(e.event.type, "CALL_INCOMING");
    EXPECT_EQ(e.event.eventClass, "call");
    EXPECT_EQ(e.event.accountAor, "sip:201@127.0.0.1:5071");
    EXPECT_EQ(e.event.direction, "incoming");
    EXPECT_EQ(e.event.peerUri, "sip:301@127.0.0.1:5073");
    EXPECT_EQ(e.event.peerDisplayName, "Bob B");
    EXPECT_EQ(e.event.id, "4d8d925eefae963b");

    // A failed reply keeps its data text and token.
    const CtrlMessage r = parseCtrlMessage(
        R"({"response":true,"ok":false,"data":"command not found (hold)\n","token":"A21"})");
    ASSERT_EQ(r.kind, CtrlMessage::Kind::Response);
    EXPECT_FALSE(r.response.ok);
    EXPECT_EQ(r.response.data, "command not found (hold)\n");
    EXPECT_EQ(r.response.token, "A21");

    // "\/" escapes, ANSI colour codes and a reply without token (T31, T35)
    const CtrlMessage c = parseCtrlMessage(
        R"J({"response":true,"ok":true,"data":"\u001B[31mERR\u001B[;m baresip v1.0.0 (x86_64\/linux)"})J");
    // The escaped slash is read as a plain slash. A reply with no token field leaves the token
    // empty.
    ASSERT_EQ(c.kind, CtrlMessage::Kind::Response);
    EXPECT_TRUE(c.response.data.contains("x86_64/linux"));
    EXPECT_TRUE(c.response.token.isEmpty());

    // the string "true" of baresip's own documentation is accepted too
    EXPECT_EQ(parseCtrlMessage(R"({"event":"true","type":"EXIT","class":"application"})").kind,
        CtrlMessage::Kind::Event);
}

TEST(CtrlMessage, OddInputIsInvalidOrIgnoredNeverTrusted)
{
    // Covers empty text, broken JSON, non-object JSON, an object that is neither event nor
    // response, an event flag of false, a missing type and a non-string type.
    for (const char *bad : { "", "{not json", "[1,2]", "\"text\"", "{}", R"({"event":false,"type":"X"})",
             R"({"event":true})", R"({"event":true,"type":5})" }) {
        EXPECT_EQ(parseCtrlMessage(bad).kind, CtrlMessage::Kind::Invalid) << bad;
    }
    // fields of the wrong type are read as absent
    const CtrlMessage m = parseCtrlMessage(
        R"({"event":true,"type":"CALL_CLOSED","id":7,"peeruri":["x"],"peerdisplayname":null,"param":{}})");
    ASSERT_EQ(m.kind, CtrlMessage::Kind::Event);
    EXPECT_TRUE(m.event.id.isEmpty());
    EXPECT_TRUE(m.event.peerUri.isEmpty());
    EXPECT_TRUE(m.event.param.isEmpty());
    // ok given as a string reads as false, and a numeric token reads as empty.
    const CtrlMessage r = parseCtrlMessage(R"({"response":true,"ok":"yes","token":1})");
    ASSERT_EQ(r.kind, CtrlMessage::Kind::Response);
    EXPECT_FALSE(r.response.ok);
    EXPECT_TRUE(r.response.token.isEmpty());
}

TEST(CtrlCommand, ParamsAreAlwaysJsonStrings)
{
    // baresip crashes on a params value of another JSON type: "5" must stay a string
    for (const QString &params : { QStringLiteral("5"), QStringLiteral("true"), QStringLiteral("null"),
             QStringLiteral("[1]"), QStringLiteral("sip:201@127.0.0.1:5071"),
             QStringLiteral("a \"quoted\" \\ text"), QStringLiteral("é€") }) {
        // The frame is a netstring, so it is read back through NetstringReader before the JSON is
        // checked.
        const auto frame = encodeCommand(u"dial", params, u"r1");
        ASSERT_TRUE(frame.has_value()) << params.toStdString();
        NetstringReader r;
        r.feed(*frame);
        const auto payload = r.next();
        ASSERT_TRUE(payload.has_value());
        const QJsonObject o = QJsonDocument::fromJson(*payload).object();
        // The JSON-looking inputs 5, true, null and [1] must come back as strings.
        EXPECT_TRUE(o.value("params").isString()) << params.toStdString();
        EXPECT_EQ(o.value("params").toString(), params);
        EXPECT_EQ(o.value("command").toString(), "dial");
        EXPECT_EQ(o.value("token").toString(), "r1");
    }
    // With no params, the key is left out of the object altogether.
    const auto bare = encodeCommand(u"listcalls", std::nullopt, u"r2");
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->contains("params"));
}

TEST(CtrlCommand, RefusesWhatBaresipWouldMisread)
{
    // Refused are an empty command, one with a space or an upper-case letter, params with a
    // newline or a tab, a line that is too long, and a token holding a quote.
    EXPECT_FALSE(encodeCommand(u"", std::nullopt, u"r"));
    EXPECT_FALSE(encodeCommand(u"dial now", std::nullopt, u"r"));
    EXPECT_FALSE(encodeCommand(u"Dial", std::nullopt, u"r"));
    EXPECT_FALSE(encodeCommand(u"dial", QStringLiteral("123\n/quit"), u"r"));
    EXPECT_FALSE(encodeCommand(u"dial", QStringLiteral("a\tb"), u"r"));
    EXPECT_FALSE(encodeCommand(u"dial", QString(MaxCommandLine - 4, u'1'), u"r")); // "dial " + 1019 > 1023
    // One digit fewer, 5 + 1018 = 1023 characters, is accepted, so the limit is inclusive.
    EXPECT_TRUE(encodeCommand(u"dial", QString(MaxCommandLine - 5, u'1'), u"r"));
    EXPECT_FALSE(encodeCommand(u"dial", QStringLiteral("1"), u"r\"1"));
}

TEST(CtrlCommand, DtmfAndDialStrings)
{
    struct Case {
        const char *text;
        bool dtmf;
        bool dial;
    };
    // DTMF strings allow only digits, *, # and A to D. Dial strings also accept letters, commas,
    // +, : and @, but refuse empty text, spaces, angle brackets and newlines.
    const Case cases[] = {
        { "0123456789", true, true },
        { "*#ABCD", true, true },
        { "42#", true, true },
        { "", false, false },
        { "12,34", false, true },
        { "abcd", false, true },
        { "1 2", false, false },
        { "AD,x9", false, true },
        { "sip:201@127.0.0.1:5071", false, true },
        { "+33123456789", false, true },
        { "<sip:x@y>", false, false },
        { "1\n2", false, false },
        { "E", false, true },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isDtmfString(QString::fromUtf8(c.text)), c.dtmf) << c.text;
        EXPECT_EQ(isDialString(QString::fromUtf8(c.text)), c.dial) << c.text;
    }
    // One character over MaxDialString is refused.
    EXPECT_FALSE(isDialString(QString(MaxDialString + 1, u'1')));
}

TEST(CtrlText, CallStatOfIncomingOutgoingAndNoCall)
{
    // The state is taken from the header in brackets. The display name and the angle brackets are
    // split off the URIs, and the direction is lower-cased.
    const CallStat in = parseCallStat(u"\n===== Call debug (INCOMING) =====\n local_uri:  "
                                      u"<sip:0499000111@pbx.invalid>\n peer_uri:  Dupont Jean "
                                      u"<sip:0611223344@127.0.0.1>\n af=AF_INET id=raw68432e9b@127.0.0.1\n "
                                      u"direction: Incoming\nSDP session\n");
    EXPECT_TRUE(in.present);
    EXPECT_EQ(in.state, "INCOMING");
    EXPECT_EQ(in.localUri, "sip:0499000111@pbx.invalid");
    EXPECT_EQ(in.peerUri, "sip:0611223344@127.0.0.1");
    EXPECT_EQ(in.peerName, "Dupont Jean");
    EXPECT_EQ(in.id, "raw68432e9b@127.0.0.1");
    EXPECT_EQ(in.direction, "incoming");

    const CallStat out = parseCallStat(
        u"\n===== Call debug (RINGING) =====\n local_uri: Bob B <sip:301@127.0.0.1:5073>\n peer_uri:   "
        u"<sip:201@127.0.0.1:5071>\n af=AF_INET id=87cfb4a7e6c13d4e\n direction: Outgoing\n");
    EXPECT_EQ(out.localUri, "sip:301@127.0.0.1:5073");
    EXPECT_EQ(out.localName, "Bob B");
    // A peer_uri with only a bracketed address gives an empty name.
    EXPECT_EQ(out.peerName, "");
    EXPECT_EQ(out.id, "87cfb4a7e6c13d4e");
    EXPECT_EQ(out.direction, "outgoing");

    // Without the Call debug header no call is present, even when a local_uri line is there.
    EXPECT_FALSE(parseCallStat(u"\n(no active calls)\n").present);
    EXPECT_FALSE(parseCallStat(u"local_uri: <sip:1@x>\n").present);
}

TEST(CtrlText, ListCallsWithHeldAndCurrentCalls)
{
    // A leading > marks the current call, "(on hold)" sets onHold, and the number after "line"
    // becomes line.
    const QList<ListedCall> calls
        = parseListCalls(u"\n--- Active calls (2) ---\n  [line 1]  0:00:03  ESTABLISHED  (on hold)  "
                         u"sip:301@127.0.0.1:5073\n> [line 2]  "
                         u"0:00:01  ESTABLISHED             sip:401@127.0.0.1:5075\n\n");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].line, 1);
    EXPECT_TRUE(calls[0].onHold);
    EXPECT_FALSE(calls[0].current);
    EXPECT_EQ(calls[0].state, "ESTABLISHED");
    EXPECT_EQ(calls[0].peerUri, "sip:301@127.0.0.1:5073");
    EXPECT_EQ(calls[1].line, 2);
    EXPECT_FALSE(calls[1].onHold);
    EXPECT_TRUE(calls[1].current);
    EXPECT_EQ(calls[1].peerUri, "sip:401@127.0.0.1:5075");

    const QList<ListedCall> odd = parseListCalls(u"> [line 2]  0:00:00   OUTGOING             sip:not a "
                                                 u"uri@127.0.0.1:5071\n[line x] junk\n[line 0] z\n");
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd[0].peerUri, "sip:not a uri@127.0.0.1:5071");
    // A list of zero calls gives an empty list.
    EXPECT_TRUE(parseListCalls(u"\n--- Active calls (0) ---\n\n").isEmpty());
}

TEST(CtrlText, NumbersFromAddresses)
{
    // The user part is taken from sip, sips and tel URIs. Parameters, display names and brackets
    // are stripped, %2B is decoded to +, and text after a colon in the user part is dropped. An
    // address with no user, or another scheme, gives an empty result.
    const std::pair<const char *, const char *> cases[] = {
        { "sip:0611223344@127.0.0.1", "0611223344" },
        { "sips:301@127.0.0.1:5073;transport=tls", "301" },
        { "sip:+33612345678;npdi@pbx.invalid;user=phone", "+33612345678" },
        { "tel:+33612345678;phone-context=x", "+33612345678" },
        { "Dupont Jean <sip:0611223344@127.0.0.1>", "0611223344" },
        { "<sip:%2B3361@host>", "+3361" },
        { "sip:alice:secret@host", "alice" },
        { "sip:127.0.0.1:5071", "" },
        { "mailto:x@y", "" },
        { "", "" },
    };
    for (const auto &[uri, user] : cases)
        EXPECT_EQ(uriUser(QString::fromUtf8(uri)), QString::fromUtf8(user)) << uri;
}
