// The receiving side alone, as the messenger benchmark's running instance: it
// holds the instance marker and answers every request at once.
#include "handover/handoverserver.h"
#include "handover/rundir.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("ringlet.handover.info=false"));
    const auto dir = handover::privateDir();
    if (!dir || !handover::holdMarker(handover::openMarker(*dir)))
        return 1;
    handover::HandoverServer server([](const QString &) {});
    QString error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return QCoreApplication::exec();
}
