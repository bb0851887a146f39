// Working-set trimming: which process a name finds, that our own resident
// memory really goes down, and that calls leave nothing open behind.
#include "system/workingset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RINGLET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RINGLET_ASAN 1
#endif
#endif

namespace
{

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A copy of sleep(1) under another name, running until the test ends.
struct Peer {
    QTemporaryDir dir;
    QProcess process;
    explicit Peer(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile::copy(QStringLiteral("/bin/sleep"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        process.start(path, { QStringLiteral("60") });
        process.waitForStarted(5000);
    }
    ~Peer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

class TrimTest final : public QObject
{
    Q_OBJECT
private slots:
    void findsByExactName();
    void ourOwnProcessWinsOverAnother();
    void ownResidentMemoryGoesDown();
    void repeatedCallsLeaveNothingOpen();
};

void TrimTest::findsByExactName()
{
    Peer peer(QStringLiteral("Ringlet_Peer"));
    QVERIFY(peer.process.state() == QProcess::Running);
    const pid_t pid = pid_t(peer.process.processId());
    QCOMPARE(workingset::executableName(pid), QStringLiteral("Ringlet_Peer"));

    const struct {
        QString name;
        std::optional<pid_t> expected;
    } cases[] = {
        { QStringLiteral("Ringlet_Peer"), pid },
        { QStringLiteral("ringlet_peer"), std::nullopt }, // letter case counts
        { QStringLiteral("Ringlet_Pee"), std::nullopt }, // whole name only
        { QStringLiteral("Ringlet_Peer.exe"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto &c : cases)
        QCOMPARE(workingset::findProcess(c.name), c.expected);
}

// Another process carrying our executable's name does not take the trim away
// from us, whichever is listed first.
void TrimTest::ourOwnProcessWinsOverAnother()
{
    const QString own = workingset::ownExecutableName();
    QCOMPARE(own, QStringLiteral("system_trim"));
    Peer twin(own);
    QVERIFY(twin.process.state() == QProcess::Running);
    QCOMPARE(workingset::findProcess(own), ::getpid());
}

void TrimTest::ownResidentMemoryGoesDown()
{
    // 64 MiB of small blocks, freed except the last: the heap cannot shrink
    // from its top, only a trim gives the pages back.
    std::vector<char *> blocks;
    for (int i = 0; i < 16384; ++i) {
        blocks.push_back(static_cast<char *>(::malloc(4000)));
        std::fill_n(blocks.back(), 4000, char(i));
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        ::free(blocks[i]);
    const qint64 before = workingset::residentKiB();
    LibererProcessus(workingset::ownExecutableName());
    const qint64 after = workingset::residentKiB();
    ::free(blocks.back());
    qInfo("VmRSS before trim %lld KiB, after %lld KiB", before, after);
    QVERIFY(before > 0 && after > 0);
#ifdef RINGLET_ASAN
    QSKIP("the sanitizer's allocator keeps its freed memory");
#endif
    QVERIFY2(after < before - 32 * 1024, "at least the 64 MiB freed on the heap must leave");
}

void TrimTest::repeatedCallsLeaveNothingOpen()
{
    Peer peer(QStringLiteral("Ringlet_Other"));
    const int open = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        LibererProcessus(QStringLiteral("Ringlet_Other")); // another process
        LibererProcessus(QStringLiteral("no-such-program"));
        LibererProcessus(workingset::ownExecutableName());
    }
    QCOMPARE(openDescriptors(), open);
    QVERIFY(peer.process.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TrimTest)
#include "trim_test.moc"
