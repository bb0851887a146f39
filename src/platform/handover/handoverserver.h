// The receiving side of the hand-over: serves this instance's socket in the
// user's private folder and hands each dial request to the handler, one at a
// time and in the order they arrived. A request that arrives while another is
// being handled (its confirmation question open, say) waits its turn, and its
// messenger waits with it. Each messenger gets its answer when the handling of
// its own request is over.
#pragma once

#include "frame.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

class QLocalServer;
class QLocalSocket;

Q_DECLARE_LOGGING_CATEGORY(lcHandover)

namespace handover
{

class HandoverServer final : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &text)>;

    explicit HandoverServer(Handler handler, QObject *parent = nullptr);
    ~HandoverServer() override;

    // Serves <dir>/<pid>.sock; dir defaults to the user's private folder.
    // False, with the reason in *error, when it cannot.
    bool listen(QString *error = nullptr);
    bool listen(const QString &dir, QString *error = nullptr);

    QString socketPath() const { return m_socketPath; }
    int waitingCount() const { return static_cast<int>(m_queue.size()); }
    bool handling() const { return m_busy; }

private:
    struct Waiting {
        QPointer<QLocalSocket> socket;
        QString text;
    };

    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void answer(QLocalSocket *socket, Status status);
    void scheduleNext();
    void handleNext();
    void finish(const QPointer<QLocalSocket> &socket);

    Handler m_handler;
    QLocalServer *m_server = nullptr;
    QString m_socketPath;
    std::string m_dir;
    int m_lockFd = -1;
    std::unordered_map<QLocalSocket *, QByteArray> m_buffers;
    std::deque<Waiting> m_queue;
    bool m_busy = false;
};

// The text as it is logged: control characters and backslashes escaped, so a
// request cannot forge log lines.
QString loggable(const QString &text);

} // namespace handover
