// How baresip's events become TAPI call states, features and disconnect modes.
#include "baresip/calltable.h"
#include "tapi/tapiconst.h"

#include <gtest/gtest.h>

using namespace baresip;
using namespace tapi;

namespace
{

CtrlEvent ev(const char *type, const char *id, const char *direction = "incoming", const char *param = "")
{
    // Every event has the same account, peer number and display name; only type, id, direction
    // (incoming by default) and param vary.
    CtrlEvent e;
    e.type = QString::fromLatin1(type);
    e.eventClass = QStringLiteral("call");
    e.accountAor = QStringLiteral("sip:201@127.0.0.1:5071");
    e.direction = QString::fromLatin1(direction);
    e.peerUri = QStringLiteral("sip:0611223344@127.0.0.1");
    e.peerDisplayName = QStringLiteral("Dupont Jean");
    e.id = QString::fromLatin1(id);
    e.param = QString::fromLatin1(param);
    return e;
}

std::vector<ProviderCallSnapshot> reports(const CallOutputs &outs)
{
    std::vector<ProviderCallSnapshot> r;
    // Keeps only Report outputs, dropping NeedCallStat and Gone.
    for (const CallOutput &o : outs) {
        if (o.kind == CallOutput::Kind::Report)
            r.push_back(o.snapshot);
    }
    return r;
}

// An incoming call that rings, with its first report released by callstat.
ProviderCallId ringing(CallTable &t, const char *id)
{
    // A failing EXPECT here is recorded but the helper still returns the id. The callstat answer
    // passes the account's own address, so the called number becomes the account's user.
    const CallOutputs outs = t.onEvent(ev("CALL_INCOMING", id));
    EXPECT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs.at(0).kind, CallOutput::Kind::NeedCallStat);
    const ProviderCallId pid = outs.at(0).id;
    EXPECT_EQ(reports(t.callStatReceived(pid, QStringLiteral("sip:201@127.0.0.1:5071"), {})).size(), 1u);
    return pid;
}

} // namespace

TEST(CallTable, DisconnectModeFromTheClosingReason)
{
    // Expected: the leading three-digit status code decides, whatever text follows, so all three
    // 486 reasons mean busy; "4860 odd" has no such code and is unknown. An empty reason or a
    // connection reset is a normal end.
    const std::pair<const char *, uint32_t> cases[] = {
        { "486 Busy Here", LINEDISCONNECTMODE_BUSY },
        { "486 Rejected", LINEDISCONNECTMODE_BUSY },
        { "486 Max Calls", LINEDISCONNECTMODE_BUSY },
        { "404 Not Found", LINEDISCONNECTMODE_BADADDRESS },
        { "484 Address Incomplete", LINEDISCONNECTMODE_BADADDRESS },
        { "480 Temporarily Unavailable", LINEDISCONNECTMODE_NOANSWER },
        { "408 Request Timeout", LINEDISCONNECTMODE_UNREACHABLE },
        { "603 Decline", LINEDISCONNECTMODE_REJECT },
        { "Connection reset by peer", LINEDISCONNECTMODE_NORMAL },
        { "Connection reset by user", LINEDISCONNECTMODE_NORMAL },
        { "", LINEDISCONNECTMODE_NORMAL },
        { "Local timeout", LINEDISCONNECTMODE_NOANSWER },
        { "Connection timed out", LINEDISCONNECTMODE_UNREACHABLE },
        { "500 Server Internal Error", LINEDISCONNECTMODE_UNKNOWN },
        { "4860 odd", LINEDISCONNECTMODE_UNKNOWN },
        { "Something else", LINEDISCONNECTMODE_UNKNOWN },
    };
    for (const auto &[reason, mode] : cases)
        EXPECT_EQ(disconnectModeForReason(QString::fromLatin1(reason)), mode) << reason;
}

TEST(CallTable, IncomingCallShowsCallerAndSdaOnlyOnceCallstatAnswered)
{
    CallTable t;
    // The first event only asks for a callstat; no report may go out until callStatReceived()
    // supplies the called address.
    const CallOutputs first = t.onEvent(ev("CALL_INCOMING", "abc"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].kind, CallOutput::Kind::NeedCallStat);
    EXPECT_TRUE(reports(first).empty());

    // the To address carries the SDA
    const auto r = reports(t.callStatReceived(first[0].id, QStringLiteral("sip:0499000111@pbx.invalid"), {}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, LINECALLSTATE_OFFERING);
    EXPECT_EQ(r[0].origin, LINECALLORIGIN_INBOUND);
    EXPECT_EQ(r[0].callerNumber, "0611223344");
    EXPECT_EQ(r[0].callerName, "Dupont Jean");
    EXPECT_EQ(r[0].calledNumber, "0499000111");
    EXPECT_EQ(r[0].features, LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP);
    EXPECT_EQ(r[0].mediaMode, LINEMEDIAMODE_INTERACTIVEVOICE);

    // without a usable callstat the account's user is the SDA
    CallTable t2;
    const ProviderCallId pid = t2.onEvent(ev("CALL_INCOMING", "x")).at(0).id;
    EXPECT_EQ(reports(t2.callStatReceived(pid, {}, {})).at(0).calledNumber, "201");

    // an event before the callstat reply does not lose the first report
    CallTable t3;
    // The close arrives while the callstat is still awaited: three reports are expected, the
    // held-back OFFERING first, then DISCONNECTED and IDLE.
    t3.onEvent(ev("CALL_INCOMING", "y"));
    const auto closed = reports(t3.onEvent(ev("CALL_CLOSED", "y", "incoming", "Connection reset by peer")));
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[0].state, LINECALLSTATE_OFFERING);
    EXPECT_EQ(closed[1].state, LINECALLSTATE_DISCONNECTED);
    EXPECT_EQ(closed[2].state, LINECALLSTATE_IDLE);
}

TEST(CallTable, AnsweredAtThePhoneOffersAnswerExactlyOnce)
{
    // Without answering set, two CONNECTED reports are expected, the first still offering ANSWER;
    // with it, only the second, without ANSWER.
    for (bool byRinglet : { false, true }) {
        CallTable t;
        const ProviderCallId pid = ringing(t, "abc");
        t.find(pid)->answering = byRinglet;
        const auto r = reports(t.onEvent(ev("CALL_ESTABLISHED", "abc")));
        ASSERT_EQ(r.size(), byRinglet ? 1u : 2u);
        EXPECT_EQ(r.front().state, LINECALLSTATE_CONNECTED);
        EXPECT_EQ((r.front().features & LINECALLFEATURE_ANSWER) != 0, !byRinglet);
        EXPECT_EQ(r.back().state, LINECALLSTATE_CONNECTED);
        EXPECT_EQ(r.back().features, LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP | LINECALLFEATURE_HOLD);
        // later reports of the call never carry it again
        const auto held = reports(t.setHeld(pid, true));
        const auto back = reports(t.setHeld(pid, false));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].features & LINECALLFEATURE_ANSWER, 0u);
        EXPECT_EQ(held.at(0).state, LINECALLSTATE_ONHOLD);
    }
}

TEST(CallTable, ClosedCallGoesDisconnectedThenIdleThenAway)
{
    CallTable t;
    const ProviderCallId pid = ringing(t, "abc");
    const CallOutputs outs = t.onEvent(ev("CALL_CLOSED", "abc", "incoming", "486 Busy Here"));
    // Gone is an output of its own, not a report, so the snapshots of outputs 0 and 1 are read
    // directly.
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].snapshot.state, LINECALLSTATE_DISCONNECTED);
    EXPECT_EQ(outs[0].snapshot.stateMode, LINEDISCONNECTMODE_BUSY);
    EXPECT_EQ(outs[0].snapshot.features, LINECALLFEATURE_DROP);
    EXPECT_EQ(outs[1].snapshot.state, LINECALLSTATE_IDLE);
    EXPECT_EQ(outs[2].kind, CallOutput::Kind::Gone);
    EXPECT_EQ(outs[2].id, pid);
    EXPECT_EQ(t.find(pid), nullptr);
    // a second close, or one for a call never seen, does nothing
    EXPECT_TRUE(t.onEvent(ev("CALL_CLOSED", "abc")).empty());
    EXPECT_TRUE(t.onEvent(ev("CALL_CLOSED", "zzz")).empty());
}

TEST(CallTable, OutgoingCallLearnsItsIdFromItsFirstEvent)
{
    CallTable t;
    ProviderCallId pid = 0;
    // Opening a call before baresip has an id for it reports DIALTONE at once; the call id comes
    // back through pid.
    const auto pending = reports(t.openPending(QStringLiteral("sip:201@127.0.0.1:5071"), &pid));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].state, LINECALLSTATE_DIALTONE);
    EXPECT_EQ(pending[0].features, LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP);
    EXPECT_EQ(pending[0].origin, LINECALLORIGIN_OUTBOUND);

    // The caller number "201" comes from the user of the address given to openPending().
    const auto dialing = reports(t.dialSent(pid, QStringLiteral("0612")));
    ASSERT_EQ(dialing.size(), 1u);
    EXPECT_EQ(dialing[0].state, LINECALLSTATE_DIALING);
    EXPECT_EQ(dialing[0].calledNumber, "0612");
    EXPECT_EQ(dialing[0].callerNumber, "201");

    CtrlEvent ring = ev("CALL_RINGING", "out1", "outgoing");
    ring.peerUri = QStringLiteral("sip:0612@127.0.0.1:5071");
    ring.peerDisplayName.clear();
    // The first outgoing event with the unknown baresip id "out1" is expected to attach to the
    // pending call, so its report carries pid and findByBid() finds the same call.
    const auto r = reports(t.onEvent(ring));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id, pid);
    EXPECT_EQ(r[0].state, LINECALLSTATE_RINGBACK);
    EXPECT_EQ(t.findByBid(QStringLiteral("out1")), t.find(pid));
    EXPECT_EQ(
        reports(t.onEvent(ev("CALL_PROGRESS", "out1", "outgoing"))).at(0).state, LINECALLSTATE_PROCEEDING);

    // a call dialled at the phone itself is a new outbound call
    const auto other = reports(t.onEvent(ev("CALL_RINGING", "out2", "outgoing")));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0].id, pid);
    EXPECT_EQ(other[0].origin, LINECALLORIGIN_OUTBOUND);
}

TEST(CallTable, HoldAndSwapFeaturesFollowTheOtherCall)
{
    CallTable t;
    const ProviderCallId a = ringing(t, "a");
    // Call a is answered without the answering flag, call b with it, so both end up CONNECTED.
    t.onEvent(ev("CALL_ESTABLISHED", "a"));
    const ProviderCallId b = ringing(t, "b");
    t.find(b)->answering = true;
    t.onEvent(ev("CALL_ESTABLISHED", "b"));

    // holding a gives both calls the swap feature: b is re-reported for it
    const auto r = reports(t.setHeld(a, true));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].id, a);
    EXPECT_EQ(r[0].state, LINECALLSTATE_ONHOLD);
    EXPECT_EQ(r[0].features, LINECALLFEATURE_DROP | LINECALLFEATURE_UNHOLD | LINECALLFEATURE_SWAPHOLD);
    EXPECT_EQ(r[1].id, b);
    EXPECT_EQ(r[1].state, LINECALLSTATE_CONNECTED);
    EXPECT_TRUE(r[1].features & LINECALLFEATURE_SWAPHOLD);

    // the SDP answer to our own hold is not a resume...
    t.find(a)->expectedSdpAnswers = 1;
    CtrlEvent sdp = ev("CALL_REMOTE_SDP", "a", "incoming", "answer");
    sdp.eventClass = QStringLiteral("other");
    EXPECT_TRUE(reports(t.onEvent(sdp)).empty());
    EXPECT_EQ(t.find(a)->snap.state, LINECALLSTATE_ONHOLD);

    // ...but when b ends, baresip resumes a by itself and only its SDP tells
    const auto closed = reports(t.onEvent(ev("CALL_CLOSED", "b", "incoming", "Connection reset by peer")));
    ASSERT_FALSE(closed.empty());
    // With b gone, a loses SWAPHOLD, and the awaited count is now 0, so the same SDP answer flips
    // a back to CONNECTED.
    EXPECT_EQ(t.find(a)->snap.features, LINECALLFEATURE_DROP | LINECALLFEATURE_UNHOLD); // no partner any more
    const auto resumed = reports(t.onEvent(sdp));
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].state, LINECALLSTATE_CONNECTED);
}

// An SDP answer tells that this phone made an offer: ours (a hold or resume
// we asked for) or the phone's own, which flips the call between connected
// and held. Early media of an outgoing call is neither.
TEST(CallTable, SdpAnswerOfTheCallsOwnOffer)
{
    struct Case {
        const char *what;
        uint32_t before;
        int expected; // answers our own requests still wait for
        uint32_t after;
    };
    // Expected: with no awaited answer a connected call becomes held and a held one connected;
    // with one awaited the answer is consumed and the state stays; an outgoing call in PROCEEDING
    // is not changed.
    const Case cases[] = {
        { "held at the phone", LINECALLSTATE_CONNECTED, 0, LINECALLSTATE_ONHOLD },
        { "resumed at the phone", LINECALLSTATE_ONHOLD, 0, LINECALLSTATE_CONNECTED },
        { "our own hold", LINECALLSTATE_ONHOLD, 1, LINECALLSTATE_ONHOLD },
        { "our own resume", LINECALLSTATE_CONNECTED, 1, LINECALLSTATE_CONNECTED },
        { "early media", LINECALLSTATE_PROCEEDING, 0, LINECALLSTATE_PROCEEDING },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CallTable t;
        // Only the early-media row uses an outgoing call, created by a CALL_PROGRESS event; the
        // others are answered incoming calls, held through setHeld() when the case starts held.
        const bool outgoing = c.before == LINECALLSTATE_PROCEEDING;
        const char *direction = outgoing ? "outgoing" : "incoming";
        ProviderCallId pid = 0;
        if (outgoing) {
            pid = reports(t.onEvent(ev("CALL_PROGRESS", "a", direction))).at(0).id;
        } else {
            pid = ringing(t, "a");
            t.find(pid)->answering = true;
            t.onEvent(ev("CALL_ESTABLISHED", "a"));
            if (c.before == LINECALLSTATE_ONHOLD)
                t.setHeld(pid, true);
        }
        ASSERT_EQ(t.find(pid)->snap.state, c.before);
        // Set after setHeld(), so the case's count is the one the answer meets.
        t.find(pid)->expectedSdpAnswers = c.expected;
        CtrlEvent sdp = ev("CALL_REMOTE_SDP", "a", direction, "answer");
        sdp.eventClass = QStringLiteral("other");
        const auto r = reports(t.onEvent(sdp));
        EXPECT_EQ(t.find(pid)->snap.state, c.after);
        // A report goes out only when the state changes, and the awaited count must be back to 0
        // in every case.
        EXPECT_EQ(r.size(), c.after == c.before ? 0u : 1u);
        EXPECT_EQ(t.find(pid)->expectedSdpAnswers, 0);
        // an offer from the far end (its own hold) changes nothing here
        sdp.param = QStringLiteral("offer");
        EXPECT_TRUE(reports(t.onEvent(sdp)).empty());
    }
}

TEST(CallTable, CallsFoundOnReconnectKeepTheirState)
{
    CallTable t;
    // With the fourth argument true, an ESTABLISHED call is expected to come back ONHOLD, with its
    // numbers and name taken from the given addresses.
    const auto r = reports(t.adopt(QStringLiteral("k1"), QStringLiteral("incoming"),
        QStringLiteral("ESTABLISHED"), true, QStringLiteral("sip:0499000111@pbx.invalid"),
        QStringLiteral("sip:0611223344@127.0.0.1"), QStringLiteral("Dupont Jean")));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, LINECALLSTATE_ONHOLD);
    EXPECT_EQ(r[0].calledNumber, "0499000111");
    EXPECT_EQ(r[0].callerNumber, "0611223344");
    EXPECT_EQ(r[0].callerName, "Dupont Jean");
    // Adopting id k1 a second time gives no report.
    EXPECT_TRUE(t.adopt(QStringLiteral("k1"), {}, QStringLiteral("INCOMING"), false, {}, {}, {}).empty());
    // An outgoing call adopted in RINGING is expected as RINGBACK.
    EXPECT_EQ(reports(t.adopt(QStringLiteral("k2"), QStringLiteral("outgoing"), QStringLiteral("RINGING"),
                          false, QStringLiteral("sip:201@h"), QStringLiteral("sip:0612@h"), {}))
                  .at(0)
                  .state,
        LINECALLSTATE_RINGBACK);
}
