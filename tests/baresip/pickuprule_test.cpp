// The main window on a baresip line, read from the telephony configuration
// file: a call answered at the phone itself opens the caller's agenda page
// once when "Si décroché par poste Tél." is ticked; a call answered from its
// row does not. The phone's own holds and resumes show on the rows.
#include "agenda/pageopener.h"
#include "app/mainform.h"
#include "baresipharness.h"
#include "config/form1.h"
#include "tapi/deviceregistry.h"
#include "tapi/tapiconst.h"
#include "telephony/calldisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testing_baresip;

namespace
{

const QString Agenda = QStringLiteral("http://agenda.invalid");

QString pageOf(const QString &caller)
{
    return Agenda + QStringLiteral("/cgi-bin/agenda/frame.pl?sda=201&number=") + caller;
}

} // namespace

class BaresipPickupRule final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    std::unique_ptr<BaresipPhone> m_phone, m_bob, m_carol;
    std::unique_ptr<FarEnd> m_bobEnd, m_carolEnd;
    tapi::DeviceRegistry m_registry;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TForm1> m_form1;
    QStringList m_pages;

    // The row showing the call from that caller, or nullptr.
    TFrameCallDisplay *rowFrom(const QString &caller) const
    {
        for (int i = 0; i < m_form->CallDisplayCount(); ++i) {
            TFrameCallDisplay *row = m_form->CallDisplayAt(i);
            if (row->Call && row->Call->CallerID().Number == caller)
                return row;
        }
        return nullptr;
    }
    QString stateFrom(const QString &caller) const
    {
        const TFrameCallDisplay *row = rowFrom(caller);
        return row ? row->Label_State->text() : QString();
    }
    bool reaches(const QString &caller, const QString &state, int ms = 5000) const
    {
        return spinUntil([&] { return stateFrom(caller) == state; }, ms);
    }

private slots:
    void initTestCase()
    {
        // This process's own home, runtime and configuration folders.
        QVERIFY(m_config.isValid());
        QDir root(m_config.path());
        QVERIFY(root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("run")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void init()
    {
        m_phone = std::make_unique<BaresipPhone>();
        m_bob = std::make_unique<BaresipPhone>();
        m_carol = std::make_unique<BaresipPhone>();
        PhoneOptions phone;
        phone.console = true; // answered with a key press at the phone
        PhoneOptions bob;
        bob.user = QStringLiteral("301");
        bob.displayName = QStringLiteral("Bob B");
        PhoneOptions carol;
        carol.user = QStringLiteral("401");
        QVERIFY(m_phone->start(phone) && m_bob->start(bob) && m_carol->start(carol));
        m_bobEnd = std::make_unique<FarEnd>();
        m_carolEnd = std::make_unique<FarEnd>();
        QVERIFY(m_bobEnd->connectTo(m_bob->ctrlPort()) && m_carolEnd->connectTo(m_carol->ctrlPort()));

        // The line as a user declares it: a simulated line first, the phone second.
        QVERIFY(QDir(m_config.path()).mkpath(QStringLiteral("ringlet")));
        QFile lines(m_config.filePath(QStringLiteral("ringlet/ringlet-lines.ini")));
        QVERIFY(lines.open(QIODevice::WriteOnly));
        lines.write(QStringLiteral("[Accueil]\nName=Accueil\n\n"
                                   "[Bureau]\nProvider=baresip\nName=Bureau\nHost=127.0.0.1\nPort=%1\n")
                        .arg(m_phone->ctrlPort())
                        .toUtf8());
        lines.close();
        QCOMPARE(tapi::DeviceRegistry::configFilePath(), lines.fileName());
        m_registry = tapi::DeviceRegistry::fromFile(tapi::DeviceRegistry::configFilePath());

        m_pages.clear();
        agenda::setPageOpener([this](const QString &address) { m_pages << address; });
        m_form = std::make_unique<TMainForm>(&m_registry);
        m_form1 = std::make_unique<TForm1>();
        m_form->setForm1(m_form1.get());
        m_form->Timer2->stop(); // no agenda list refresh
        m_form1->adresse_q4->setText(Agenda);
        m_form1->Check_sitel->setChecked(true);

        const int index = m_form->ComboBox_Line->findText(QStringLiteral("Bureau"));
        QVERIFY(index >= 0);
        m_form->ComboBox_Line->setCurrentIndex(index);
        emit m_form->ComboBox_Line->activated(index);
        QVERIFY(m_form->TapiLine1->Active());
    }

    void cleanup()
    {
        m_form.reset(); // the rows and the line before the settings window
        m_form1.reset();
        agenda::setPageOpener({});
        m_bobEnd.reset();
        m_carolEnd.reset();
        m_carol.reset();
        m_bob.reset();
        m_phone.reset();
    }

    void pageOpensOnlyForACallAnsweredAtThePhone_data()
    {
        QTest::addColumn<bool>("atThePhone");
        QTest::newRow("answered at the phone") << true;
        QTest::newRow("answered from the row") << false;
    }
    void pageOpensOnlyForACallAnsweredAtThePhone()
    {
        QFETCH(bool, atThePhone);
        QVERIFY(m_bobEnd->command(QStringLiteral("dial"), m_phone->aor()));
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("OFFERING")));
        TFrameCallDisplay *row = rowFrom(QStringLiteral("301"));
        QCOMPARE(row->Label_Name->text(), QStringLiteral("Bob B"));
        QCOMPARE(row->Label1->text(), QStringLiteral("201"));
        QVERIFY(row->Action_AnswerCall->isEnabled());
        QVERIFY(m_pages.isEmpty()); // ringing: not yet

        if (atThePhone)
            m_phone->pressKeys("a");
        else
            row->DoAnswer();
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("CONNECTED")));
        QVERIFY(m_bobEnd->waitEvent(QStringLiteral("CALL_ESTABLISHED")));
        QVERIFY(!row->Action_AnswerCall->isEnabled());
        const QStringList expected
            = atThePhone ? QStringList { pageOf(QStringLiteral("301")) } : QStringList {};
        QCOMPARE(m_pages, expected);

        // Redraws, hold and resume from the row, a second call ringing and
        // going: the call's page is not opened again.
        for (int i = 0; i < 3; ++i)
            row->UpdateDisplay();
        m_form->RefreshCallDisplays();
        row->DoHold();
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("ONHOLD")));
        row->DoHold();
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("CONNECTED")));
        QVERIFY(m_carolEnd->command(QStringLiteral("dial"), m_phone->aor()));
        QVERIFY(reaches(QStringLiteral("401"), QStringLiteral("OFFERING")));
        QVERIFY(m_carolEnd->command(QStringLiteral("hangup")));
        QVERIFY(spinUntil([&] { return !rowFrom(QStringLiteral("401")); }, 5000));
        QTest::qWait(300); // late reports, if any
        QCOMPARE(m_pages, expected);
        QCOMPARE(stateFrom(QStringLiteral("301")), QStringLiteral("CONNECTED"));

        // Another call answered at the phone opens its own page; the phone
        // holds the first call meanwhile and resumes it when the other ends.
        QVERIFY(m_carolEnd->command(QStringLiteral("dial"), m_phone->aor()));
        QVERIFY(reaches(QStringLiteral("401"), QStringLiteral("OFFERING")));
        m_phone->pressKeys("a");
        QVERIFY(reaches(QStringLiteral("401"), QStringLiteral("CONNECTED")));
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("ONHOLD")));
        const QStringList both = expected + QStringList { pageOf(QStringLiteral("401")) };
        QCOMPARE(m_pages, both);
        QVERIFY(m_carolEnd->command(QStringLiteral("hangup")));
        QVERIFY(reaches(QStringLiteral("301"), QStringLiteral("CONNECTED")));
        QTest::qWait(300);
        QCOMPARE(m_pages, both);
        rowFrom(QStringLiteral("301"))->DoDrop();
        QVERIFY(m_bobEnd->waitEvent(QStringLiteral("CALL_CLOSED")));
    }
};

QTEST_MAIN(BaresipPickupRule)
#include "pickuprule_test.moc"
