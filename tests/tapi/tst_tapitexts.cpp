// What the call queries give: constant texts and the direction rule.
#include "tapi/deviceregistry.h"
#include "tapi/tapiline.h"

#include <QtTest>

using namespace tapi;

// Checks the free text helpers for call state, disconnect mode and media mode, and then
// TTapiCall's direction, hold, active and address queries. Each call test drives the call only
// through applySnapshot.
class TestTapiTexts final : public QObject
{
    Q_OBJECT

private slots:
    void stateText_data();
    void stateText();
    void disconnectModeText_data();
    void disconnectModeText();
    void mediaModeText_data();
    void mediaModeText();
    void direction_data();
    void direction();
    void onHoldAndActive();
    void addressName();
};

// A single named bit maps to its name. Zero, two bits together and bits past the named range fall
// back to "LINECALLSTATE_$" plus upper-case hex without leading zeros. For example, 0x102 gives
// "LINECALLSTATE_$102".
void TestTapiTexts::stateText_data()
{
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << 0x1u << "IDLE";
    QTest::newRow("offering") << 0x2u << "OFFERING";
    QTest::newRow("connected") << 0x100u << "CONNECTED";
    QTest::newRow("onholdpendtransfer") << 0x2000u << "ONHOLDPENDTRANSFER";
    QTest::newRow("disconnected") << 0x4000u << "DISCONNECTED";
    QTest::newRow("unknown") << 0x8000u << "UNKNOWN";
    // This value is a single bit, but it lies outside the named range, so it takes the fallback
    // too.
    QTest::newRow("beyond the sixteen") << 0x10000u << "LINECALLSTATE_$10000";
    QTest::newRow("two bits") << 0x102u << "LINECALLSTATE_$102";
    QTest::newRow("zero") << 0x0u << "LINECALLSTATE_$0";
    QTest::newRow("upper-case hex") << 0xABC00000u << "LINECALLSTATE_$ABC00000";
}

void TestTapiTexts::stateText()
{
    QFETCH(uint, state);
    QFETCH(QString, text);
    QCOMPARE(callStateText(state), text);
}

// Unlike the state text, there is no fallback here. An unnamed mode, two bits together and zero
// all give an empty string.
void TestTapiTexts::disconnectModeText_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("normal") << 0x1u << "NORMAL";
    QTest::newRow("busy") << 0x20u << "BUSY";
    QTest::newRow("noanswer") << 0x40u << "NOANSWER";
    QTest::newRow("unavail") << 0x800u << "UNAVAIL";
    QTest::newRow("nodialtone has no text") << 0x1000u << "";
    QTest::newRow("two bits") << 0x21u << "";
    QTest::newRow("zero") << 0x0u << "";
}

void TestTapiTexts::disconnectModeText()
{
    QFETCH(uint, mode);
    QFETCH(QString, text);
    QCOMPARE(tapi::disconnectModeText(mode), text);
}

// The names are joined with the given separator in a fixed order that is not bit order. With
// 0x8002, UNKNOWN comes before VIDEO. With 0x4002, VOICEVIEW comes first, and with 0x16, UNKNOWN
// comes after DATAMODEM. Bit 0x1 and bits above the named ones add nothing.
void TestTapiTexts::mediaModeText_data()
{
    QTest::addColumn<uint>("modes");
    QTest::addColumn<QString>("text");
    QTest::newRow("voice") << 0x4u << "INTERACTIVEVOICE";
    QTest::newRow("voice and automated") << 0xCu << "INTERACTIVEVOICE, AUTOMATEDVOICE";
    // The line's own setting: unknown, voice and modem; UNKNOWN is listed late.
    QTest::newRow("unknown voice modem") << 0x16u << "INTERACTIVEVOICE, DATAMODEM, UNKNOWN";
    QTest::newRow("unknown before video") << 0x8002u << "UNKNOWN, VIDEO";
    QTest::newRow("voiceview before unknown") << 0x4002u << "VOICEVIEW, UNKNOWN";
    QTest::newRow("bit 0 ignored") << 0x1u << "";
    QTest::newRow("high bits ignored") << 0x10004u << "INTERACTIVEVOICE";
    QTest::newRow("none") << 0x0u << "";
}

void TestTapiTexts::mediaModeText()
{
    QFETCH(uint, modes);
    QFETCH(QString, text);
    QCOMPARE(tapi::mediaModeText(modes, QStringLiteral(", ")), text);
}

// The origin bits decide when they name a direction: external, internal or inbound means inbound,
// and outbound means outbound. When UNKNOWN or UNAVAIL is set, or no origin is given, the state
// decides instead. Offering and accepted count as inbound, dialtone, dialing, ringback and
// proceeding count as outbound, and connected counts as neither.
void TestTapiTexts::direction_data()
{
    QTest::addColumn<uint>("origin");
    QTest::addColumn<uint>("state");
    QTest::addColumn<bool>("inbound");
    QTest::addColumn<bool>("outbound");
    QTest::newRow("external") << 0x4u << 0x100u << true << false;
    QTest::newRow("internal") << 0x2u << 0x2u << true << false;
    QTest::newRow("inbound bit") << 0x80u << 0x400u << true << false;
    QTest::newRow("outbound") << 0x1u << 0x100u << false << true;
    // With only the outbound bit set, the origin wins over an offering state.
    QTest::newRow("outbound bit ringing state") << 0x1u << 0x2u << false << true;
    QTest::newRow("conference only") << 0x40u << 0x100u << false << false;
    QTest::newRow("no origin, offering") << 0x0u << 0x2u << true << false;
    QTest::newRow("no origin, accepted") << 0x0u << 0x4u << true << false;
    QTest::newRow("unknown, dialtone") << 0x10u << 0x8u << false << true;
    QTest::newRow("unknown, dialing") << 0x10u << 0x10u << false << true;
    QTest::newRow("unavail, ringback") << 0x20u << 0x20u << false << true;
    QTest::newRow("unknown, proceeding") << 0x10u << 0x200u << false << true;
    QTest::newRow("unknown, connected: neither") << 0x10u << 0x100u << false << false;
    // UNKNOWN wins over a direction bit set beside it.
    QTest::newRow("unknown with external, connected") << 0x14u << 0x100u << false << false;
    // Here UNAVAIL overrides the outbound bit beside it, so the offering state makes the call
    // inbound.
    QTest::newRow("unavail with outbound, offering") << 0x21u << 0x2u << true << false;
}

void TestTapiTexts::direction()
{
    QFETCH(uint, origin);
    QFETCH(uint, state);
    QFETCH(bool, inbound);
    QFETCH(bool, outbound);
    // Each row builds a line with a null first argument and an empty registry, so the call lives
    // without any device. The snapshot id matches the call's id of 1.
    DeviceRegistry none;
    TTapiLine line(nullptr, &none);
    TTapiCall call(&line, 1);
    ProviderCallSnapshot s;
    s.id = 1;
    s.origin = origin;
    s.state = state;
    call.applySnapshot(s, true);
    QCOMPARE(call.IsInbound(), inbound);
    QCOMPARE(call.IsOutbound(), outbound);
}

// A fresh call has state 0, which is not active, and its text falls back to "LINECALLSTATE_$0".
// All three on-hold states report held, while connected and conferenced do not, and all five count
// as active.
void TestTapiTexts::onHoldAndActive()
{
    DeviceRegistry none;
    TTapiLine line(nullptr, &none);
    TTapiCall call(&line, 1);
    QVERIFY(!call.IsActive());
    QCOMPARE(call.CallStateText(), QStringLiteral("LINECALLSTATE_$0"));
    ProviderCallSnapshot s;
    s.id = 1;
    const QList<QPair<uint32_t, bool>> holds = { { LINECALLSTATE_ONHOLD, true },
        { LINECALLSTATE_ONHOLDPENDCONF, true }, { LINECALLSTATE_ONHOLDPENDTRANSFER, true },
        { LINECALLSTATE_CONNECTED, false }, { LINECALLSTATE_CONFERENCED, false } };
    for (const auto &[state, held] : holds) {
        s.state = state;
        call.applySnapshot(s, true);
        QCOMPARE(call.IsOnHold(), held);
        QVERIFY(call.IsActive());
    }
    // An information report does not change the last reported state.
    s.state = LINECALLSTATE_IDLE;
    call.applySnapshot(s, false);
    QVERIFY(call.IsActive());
    QCOMPARE(call.CallState(), LINECALLSTATE_CONFERENCED);
    // With true as the second argument, IDLE is taken as the state and the call stops being
    // active.
    call.applySnapshot(s, true);
    QVERIFY(!call.IsActive());

    // The disconnect mode is only given for a disconnected call.
    s.state = LINECALLSTATE_DISCONNECTED;
    s.stateMode = LINEDISCONNECTMODE_BUSY;
    call.applySnapshot(s, true);
    QCOMPARE(call.CallStateModeText(), QStringLiteral("BUSY"));
    // s.stateMode is still BUSY here, so the text empties because of the IDLE state, not because
    // of the mode.
    s.state = LINECALLSTATE_IDLE;
    call.applySnapshot(s, true);
    QCOMPARE(call.CallStateModeText(), QString());
}

// Without a name, the address falls back to "Address " plus addressId. Once a snapshot carries a
// name, that name is used instead.
void TestTapiTexts::addressName()
{
    DeviceRegistry none;
    TTapiLine line(nullptr, &none);
    TTapiCall call(&line, 1);
    ProviderCallSnapshot s;
    s.id = 1;
    s.addressId = 3;
    call.applySnapshot(s, true);
    QCOMPARE(call.AddressName(), QStringLiteral("Address 3"));
    s.addressName = QStringLiteral("201");
    call.applySnapshot(s, true);
    QCOMPARE(call.AddressName(), QStringLiteral("201"));
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication, since no widget is created here.
QTEST_GUILESS_MAIN(TestTapiTexts)
#include "tst_tapitexts.moc"
