// Line devices: the configuration file, device names and selection, provider kinds.
#include "tapi/deviceregistry.h"
#include "tapi/tapiline.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tapi;

namespace
{

// A provider that accepts everything, and reports a call it placed only
// after its reply (as a provider that learns the call's id late would).
class NullProvider final : public TapiProvider
{
public:
    // Every request gets a reply with an empty second argument. Only MakeCall gets call id 77, and
    // that call is reported as outbound and DIALING after the reply, so the line must adopt a call
    // it learns of after MakeCall's reply.
    void request(const ProviderRequest &req) override
    {
        const ProviderCallId placed = req.kind == RequestKind::MakeCall ? 77 : 0;
        emit requestCompleted(req.requestId, {}, placed);
        if (placed) {
            ProviderCallSnapshot s;
            s.id = placed;
            s.origin = LINECALLORIGIN_OUTBOUND;
            s.state = LINECALLSTATE_DIALING;
            emit callReported(s, false);
        }
    }
    void close() override { }
};

// Four sections. "sip" uses lower-case keys and a quoted name, and "third" has no Name.
// "RECEPTION" repeats the first section's name in other letter case and must not become a fourth
// device.
const char *const LinesFile = R"(; lines of this desk
[Reception]
Provider=sim
Name=Reception
Address=201

[sip]
provider = Baresip
name = "SIP 201"
Host=127.0.0.1
Port=4444

[third]
Provider=sim

[RECEPTION]
Name=Second section of the same name: ignored
)";

} // namespace

class TestDeviceRegistry final : public QObject
{
    Q_OBJECT

private slots:
    void readsSectionsInOrder();
    void noFileGivesOneSimulatedLine();
    void deviceNameSelectsIgnoringCase();
    void providerKindsAndFactories();
    void configFileIsFoundInUserConfigFolder();
};

void TestDeviceRegistry::readsSectionsInOrder()
{
    const DeviceRegistry r = DeviceRegistry::fromIniText(LinesFile);
    QCOMPARE(r.count(), 3);
    // Section order is kept. "third" has no Name and is called "Line Device #2", which matches its
    // position counted from zero.
    QCOMPARE(r.deviceNames(), QStringList({ "Reception", "SIP 201", "Line Device #2" }));
    // The provider value "Baresip" reads back as kind "baresip".
    QCOMPARE(r.device(1).kind, QStringLiteral("baresip"));
    // Keys are looked up ignoring case: "PORT" finds "Port", and a missing key returns the given
    // default.
    QCOMPARE(r.device(1).value("PORT"), QStringLiteral("4444"));
    QCOMPARE(r.device(1).value("missing", "x"), QStringLiteral("x"));
    QCOMPARE(r.device(0).value("Address"), QStringLiteral("201"));
    QCOMPARE(r.device(2).section, QStringLiteral("third"));
}

void TestDeviceRegistry::noFileGivesOneSimulatedLine()
{
    // An empty path and a path to no file both fall back to one simulated line.
    for (const QString &path : { QString(), QStringLiteral("/nonexistent/ringlet-lines.ini") }) {
        const DeviceRegistry r = DeviceRegistry::fromFile(path);
        QCOMPARE(r.deviceNames(), QStringList({ "Simulated Line 1" }));
        QCOMPARE(r.device(0).kind, QStringLiteral("sim"));
    }
}

void TestDeviceRegistry::deviceNameSelectsIgnoringCase()
{
    DeviceRegistry r = DeviceRegistry::fromIniText(LinesFile);
    TTapiLine line(nullptr, &r);
    QCOMPARE(line.DeviceList(), r.deviceNames());
    QCOMPARE(line.DeviceName(), QString());
    // Selection ignores letter case but reads back the spelling the registry holds.
    line.setDeviceName(QStringLiteral("sip 201"));
    QCOMPARE(line.DeviceName(), QStringLiteral("SIP 201"));
    // A name that matches nothing selects nothing, but reads back as written.
    line.setDeviceName(QStringLiteral("Nowhere"));
    QCOMPARE(line.DeviceName(), QStringLiteral("Nowhere"));
    // Opening with an unknown name raises an ETapiError that quotes the name, and the line stays
    // closed.
    try {
        line.setActive(true);
        QFAIL("opening without a device should raise");
    } catch (const ETapiError &e) {
        QCOMPARE(e.message(), QStringLiteral("lineOpen: no line device is called \"Nowhere\""));
    }
    QVERIFY(!line.Active());
    // With the name cleared, opening still raises.
    line.setDeviceName(QString());
    QCOMPARE(line.DeviceName(), QString());
    QVERIFY_THROWS_EXCEPTION(ETapiError, line.setActive(true));
}

void TestDeviceRegistry::providerKindsAndFactories()
{
    DeviceRegistry r = DeviceRegistry::fromIniText("[a]\nProvider=nothing\nName=A\n"
                                                   "[b]\nProvider=nullphone\nName=B\n");
    TTapiLine line(nullptr, &r);
    line.setDeviceName(QStringLiteral("A"));
    // A kind with no registered factory makes the open raise, and the line stays closed.
    try {
        line.setActive(true);
        QFAIL("a line of an unknown kind should not open");
    } catch (const ETapiError &e) {
        QCOMPARE(
            e.message(), QStringLiteral("lineOpen failed: no provider of kind \"nothing\" for line \"A\""));
    }
    QVERIFY(!line.Active());

    // The factory is registered as "NullPhone" and the section says "nullphone". The device is
    // then selected as "b" for "B", and the open succeeding shows both lookups ignore case.
    registerProviderFactory(
        QStringLiteral("NullPhone"), [](const DeviceConfig &) { return std::make_unique<NullProvider>(); });
    line.setDeviceName(QStringLiteral("b"));
    line.setActive(true);
    QVERIFY(line.Active());

    QList<TTapiCall *> announced;
    // This is set only after opening, before MakeCall, so the late-reported call is the one
    // announced.
    line.OnNewCall = [&](TTapiLine *, TTapiCall *c) { announced << c; };
    TTapiCall *placed = line.MakeCall(QStringLiteral("0123"));
    QVERIFY(placed);
    QCOMPARE(placed->providerId(), ProviderCallId(77));
    // The state arrives with the report emitted after the reply, so it is waited for rather than
    // read at once.
    QTRY_COMPARE(placed->CallState(), LINECALLSTATE_DIALING);
    // The object MakeCall returned and the reported call are the same, and it is announced once
    // only.
    QCOMPARE(announced, QList<TTapiCall *>({ placed }));
    QCOMPARE(line.CallCount(), 1);
    line.setActive(false);
    QVERIFY(!line.Active());
}

void TestDeviceRegistry::configFileIsFoundInUserConfigFolder()
{
    QTemporaryDir home;
    // This points the user config folder at an empty temporary home. With no file there, the path
    // is empty.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCOMPARE(DeviceRegistry::configFilePath(), QString());
    QVERIFY(QDir(home.path()).mkpath("ringlet"));
    QFile file(home.filePath("ringlet/ringlet-lines.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[x]\nName=Poste 12\n");
    file.close();
    // Once ringlet/ringlet-lines.ini exists under that folder, its exact path is returned and its
    // single section is read.
    QCOMPARE(DeviceRegistry::configFilePath(), file.fileName());
    QCOMPARE(DeviceRegistry::fromFile(file.fileName()).deviceNames(), QStringList({ "Poste 12" }));
}

QTEST_GUILESS_MAIN(TestDeviceRegistry)
#include "tst_deviceregistry.moc"
