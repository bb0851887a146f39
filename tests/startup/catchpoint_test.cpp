// The application-wide catch point and the stop signals, in process.
#include "app/application.h"
#include "app/stopsignals.h"
#include "handover/frame.h"
#include "handover/handoverserver.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <stdexcept>

namespace
{
// Throws from its event handler when it gets a QEvent::User event, so the exception leaves event
// delivery and not a slot.
class Thrower final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Erreur ReceptionParametre");
        return QObject::event(event);
    }
};
} // namespace

// init installs a reporter that collects messages into m_reports, and cleanup removes it, so each
// test sees only its own reports.
class CatchPointTest final : public QObject
{
    Q_OBJECT
public:
    explicit CatchPointTest(TRingletApplication &app)
        : m_app(app)
    {
    }

private slots:
    void init()
    {
        m_reports.clear();
        m_app.setExceptionReporter([this](const QString &message) { m_reports << message; });
    }
    void cleanup() { m_app.setExceptionReporter(nullptr); }

    void exceptionsReachTheReporterAndTheLoopGoesOn()
    {
        // From a slot, from an event handler, of a type that is no std::exception.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("Ligne indisponible"); });
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // A thrown int has no message, and it must be reported as "Exception inconnue".
        QTimer::singleShot(0, this, [] { throw 42; });
        bool after = false;
        // This timer fires after the zero-delay throws; that it runs at all shows the loop carried
        // on after them.
        QTimer::singleShot(20, this, [&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(m_reports,
            (QStringList { "Ligne indisponible", "Erreur ReceptionParametre", "Exception inconnue" }));
    }

    void exceptionInsideANestedLoopLeavesTheOuterHandlingRunning()
    {
        // As inside an open question box: the inner dispatch catches, the
        // handler that opened the box carries on.
        bool resumed = false;
        // The outer handler runs a nested loop. The inner throw is caught within that loop's
        // dispatch, the loop quits at 30 ms, and control comes back to set resumed.
        QTimer::singleShot(0, this, [&] {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [] { throw std::runtime_error("inner"); });
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
            loop.exec();
            resumed = true;
        });
        QTRY_VERIFY(resumed);
        // Exactly one report: the exception is not reported a second time by the outer handler.
        QCOMPARE(m_reports, QStringList { "inner" });
    }

    void failedHandlingStillAnswersTheMessenger()
    {
        QTemporaryDir runtime;
        const QString dir = runtime.path() + "/ringlet";
        QVERIFY(QDir().mkdir(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The handler always throws. The messenger must still get a Done reply of kReplySize
        // bytes, the exception must reach the reporter, and handling() must be false afterwards.
        handover::HandoverServer server(
            [](const QString &) { throw std::runtime_error("Erreur ReceptionParametre"); });
        QVERIFY(server.listen(dir));

        QLocalSocket messenger;
        messenger.connectToServer(server.socketPath());
        QVERIFY(messenger.waitForConnected(2000));
        const std::string frame = handover::encodeRequest("delphi:0123456789");
        messenger.write(frame.data(), static_cast<qint64>(frame.size()));
        // QTRY_COMPARE waits until the whole reply has arrived before it is read.
        QTRY_COMPARE(messenger.bytesAvailable(), qint64(handover::kReplySize));
        const QByteArray reply = messenger.readAll();
        QCOMPARE(
            handover::parseReply(std::string_view(reply.constData(), reply.size())), handover::Status::Done);
        QCOMPARE(m_reports, QStringList { "Erreur ReceptionParametre" });
        QVERIFY(!server.handling());
    }

    void stopSignalsArriveOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP (logout)") << SIGHUP;
    }
    void stopSignalsArriveOnTheEventLoop()
    {
        QFETCH(int, signalNumber);
        // StopSignals must turn the signal into stopRequested, emitted on the event loop with the
        // signal number as its argument.
        app::StopSignals stop;
        QSignalSpy spy(&stop, &app::StopSignals::stopRequested);
        ::raise(signalNumber); // would end the test process without the handler
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
    }

private:
    TRingletApplication &m_app;
    QStringList m_reports;
};

int main(int argc, char **argv)
{
    TRingletApplication app(argc, argv);
    CatchPointTest test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "catchpoint_test.moc"
