// Builds Ringlet's two windows as a full instance does, lets them draw, then
// prints VmRSS before a working-set trim, right after it, and after the
// windows have been drawn again (the pages that come back on demand).
//   QT_QPA_PLATFORM=offscreen bench_trim_rss [rounds]
#include "app/mainform.h"
#include "config/form1.h"
#include "system/workingset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

void settle(QWidget &a, QWidget &b)
{
    a.repaint();
    b.repaint();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    TMainForm mainForm;
    TForm1 form1;
    mainForm.setForm1(&form1);
    mainForm.show();
    form1.show();
    const QString name = workingset::ownExecutableName();
    std::printf("%-6s %12s %12s %12s\n", "round", "before KiB", "trimmed KiB", "redrawn KiB");
    for (int round = 1; round <= rounds; ++round) {
        settle(mainForm, form1);
        const qint64 before = workingset::residentKiB();
        LibererProcessus(name);
        const qint64 trimmed = workingset::residentKiB();
        settle(mainForm, form1);
        const qint64 redrawn = workingset::residentKiB();
        std::printf("%-6d %12lld %12lld %12lld\n", round, before, trimmed, redrawn);
    }
    return 0;
}
