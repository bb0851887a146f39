// One connection to baresip's control port (ctrl_tcp): connects with a
// bounded back-off, frames commands, matches replies to their commands by
// token and hands events over in the order they came.
#pragma once

#include "baresip/ctrlmessage.h"
#include "baresip/netstring.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

namespace baresip
{

struct CtrlCommand {
    QString command;
    std::optional<QString> params;
};

class CtrlConnection final : public QObject
{
    Q_OBJECT
public:
    using BatchDone = std::function<void(const QList<CtrlResponse> &)>;

    explicit CtrlConnection(QObject *parent = nullptr);
    ~CtrlConnection() override;

    // Tries to connect until it works or withinMs ran out, waiting a little
    // longer after each refusal (100 ms doubling, at most 1 s between tries).
    void connectWithin(const QString &host, quint16 port, int withinMs);
    bool isConnected() const;
    void abort(); // no signal follows

    // Sends the commands in one write, so that baresip runs them back to back
    // (a "callfind" then acts on the call it selected). done runs once with
    // every reply, in order. False when not connected or a command is refused
    // by the writer (nothing is sent then).
    bool sendBatch(const QList<CtrlCommand> &commands, BatchDone done);

signals:
    void connected();
    void connectFailed(const QString &reason);
    void eventReceived(const baresip::CtrlEvent &event);
    void lost(const QString &reason); // after connected(): the connection ended

private:
    void tryConnect();
    void onReadyRead();
    void onSocketGone(const QString &reason);
    void dropSocket();

    struct Batch {
        int remaining = 0;
        QList<CtrlResponse> replies;
        QList<QString> tokens;
        BatchDone done;
    };

    QTcpSocket *m_socket = nullptr;
    QTimer *m_retry = nullptr;
    QTimer *m_deadline = nullptr;
    QString m_host;
    quint16 m_port = 0;
    int m_within = 0;
    int m_backoff = 100;
    QString m_lastError;
    QElapsedTimer m_since;
    bool m_connected = false;
    NetstringReader m_reader;
    quint64 m_nextToken = 1;
    quint64 m_nextBatch = 1;
    QHash<QString, quint64> m_tokenBatch; // token -> batch
    QHash<quint64, Batch> m_batches;
};

} // namespace baresip
