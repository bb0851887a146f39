/*
 * Performs a blocking HTTP/1.0 GET over a raw TCP or TLS socket and streams the body into a file
 * that replaces the target only on success. getToFile opens one QSaveFile and runs one Exchange
 * per hop, following up to kMaxRedirects redirections. Each Exchange runs a local event loop until
 * the server closes, the announced body length is reached, a socket error occurs, the idle timer
 * fires, or the loop is quit from outside. The outcome lands in the Exchange's public fields,
 * which getToFile turns into an exception or a GetResult.
 */
#include "httpget.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPointer>
#include <QSaveFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "ringlet.http")

namespace http
{

namespace
{

// Five redirections are followed; a sixth in a row is reported as an error.
constexpr int kMaxRedirects = 5;
// Limits the unfinished head only; it is checked while no blank line has yet been found.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString reasonOf(const QAbstractSocket &socket)
{
    return socket.errorString();
}

// One exchange on one connection: send the request, read the status line and
// the headers, then stream the body into the sink.
class Exchange final
{
public:
    // The request is kept by reference, so it must outlive the Exchange.
    Exchange(const QUrl &url, const GetRequest &request, QSaveFile *sink)
        : m_url(url)
        , m_request(request)
        , m_sink(sink)
    {
    }

    int status = 0;
    QString reason;
    QString location;
    QString failure; // set when the exchange failed at the transport level
    bool timedOut = false;
    bool cancelled = false;

    // The idle timer restarts on connect, handshake, write and read, so timeoutMs bounds the
    // silence between events, not the whole download.
    void run()
    {
        const bool tls = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        std::unique_ptr<QTcpSocket> owned(tls ? new QSslSocket : new QTcpSocket);
        QPointer<QTcpSocket> socket(owned.get());
        socket->setProxy(QNetworkProxy::NoProxy);

        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(m_request.timeoutMs);
        bool done = false;
        // finish can run more than once, for example on an error followed by disconnected; done
        // only records that the loop was told to stop.
        const auto finish = [&] {
            done = true;
            idle.stop();
            loop.quit();
        };

        // Plain TCP sends the request once connected; TLS waits for the encrypted signal.
        QObject::connect(socket, &QTcpSocket::connected, &loop, [&] {
            idle.start();
            if (!tls)
                socket->write(requestBytes());
        });
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(socket.data());
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, [&] {
                idle.start();
                socket->write(requestBytes());
            });
        }
        QObject::connect(socket, &QTcpSocket::bytesWritten, &loop, [&] { idle.start(); });
        QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&] {
            idle.start();
            // consume returns false once nothing more is wanted, for example when all
            // Content-Length bytes have arrived.
            if (!consume(socket->readAll()))
                finish();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &loop, finish);
        QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
            // A remote close is how a body without Content-Length ends, so it is not a failure.
            // Only the first failure text is kept.
            if (error != QAbstractSocket::RemoteHostClosedError && failure.isEmpty())
                failure = reasonOf(*socket);
            finish();
        });
        QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            finish();
        });

        idle.start();
        const quint16 port = quint16(m_url.port(tls ? 443 : 80));
        if (tls)
            static_cast<QSslSocket *>(socket.data())->connectToHostEncrypted(m_url.host(), port);
        else
            socket->connectToHost(m_url.host(), port);
        // If finish already ran during the connect call, the loop is not entered.
        if (!done)
            loop.exec();
        // The loop also ends when the application quits: the GET is then cut short.
        cancelled = !done;
        idle.stop();
        if (!socket)
            return;
        // Handlers are detached before the final read so no late signal reaches the loop.
        QObject::disconnect(socket, nullptr, &loop, nullptr);
        // Bytes still buffered after the close are consumed unless the exchange was cut short.
        if (!timedOut && !cancelled && socket->bytesAvailable() > 0)
            consume(socket->readAll());
        socket->abort();
        if (timedOut || cancelled || !failure.isEmpty())
            return;
        // Closing before the head ends is a failure. So is a short body after a Content-Length,
        // except on error statuses, whose body is not kept.
        if (!m_headersDone)
            failure = QStringLiteral("The remote host closed the connection");
        else if (m_remaining > 0 && status < 400)
            failure = QStringLiteral("The remote host closed the connection before the whole body arrived");
    }

private:
    QByteArray requestBytes() const
    {
        QByteArray target = m_url.toEncoded(
            QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
        if (target.isEmpty())
            target = "/";
        QByteArray bytes = "GET " + target + " HTTP/1.0\r\n";
        bytes += "Host: " + m_url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
        bytes += "User-Agent: " + m_request.userAgent + "\r\n";
        bytes += "Accept: " + m_request.accept + "\r\n";
        bytes += "Connection: close\r\n\r\n";
        return bytes;
    }

    // Returns false when nothing more is wanted from the connection.
    bool consume(const QByteArray &bytes)
    {
        if (m_headersDone)
            return body(bytes);
        m_head += bytes;
        // The head ends at the first blank line, whichever of CRLFCRLF or bare LFLF comes first;
        // skip is that separator's length.
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        const qsizetype lf = m_head.indexOf("\n\n");
        if (lf >= 0 && (end < 0 || lf < end)) {
            end = lf;
            skip = 2;
        }
        if (end < 0) {
            if (m_head.size() > kMaxHeaderBytes) {
                failure = QStringLiteral("Reply header too long");
                return false;
            }
            return true;
        }
        // Bytes after the separator begin the body and go through body() like later reads.
        const QByteArray rest = m_head.mid(end + skip);
        if (!parseHead(m_head.left(end)))
            return false;
        m_headersDone = true;
        m_head.clear();
        return body(rest);
    }

    bool parseHead(const QByteArray &head)
    {
        // Splitting on LF and trimming each line handles both CRLF and bare-LF heads.
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        // "HTTP/1.1 404 Not Found"
        const qsizetype sp1 = statusLine.indexOf(' ');
        const qsizetype sp2 = statusLine.indexOf(' ', sp1 + 1);
        bool ok = false;
        // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found"; "HTTP/1.0 200", with
        // no second space, takes the rest of the line as the code.
        if (statusLine.startsWith("HTTP/") && sp1 > 0)
            status = statusLine.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1).toInt(&ok);
        if (!ok || status < 100 || status > 999) {
            failure = QStringLiteral("Invalid reply from the server");
            return false;
        }
        reason = sp2 < 0 ? QString() : QString::fromLatin1(statusLine.mid(sp2 + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool valid = false;
                const qint64 length = value.toLongLong(&valid);
                // A negative or unparsable Content-Length is ignored and the body runs until
                // close; among several valid ones, the last wins.
                if (valid && length >= 0)
                    m_remaining = length;
            } else if (name == "location") {
                location = QString::fromLatin1(value);
            }
        }
        return true;
    }

    bool body(const QByteArray &bytes)
    {
        // With a known length, bytes beyond it are dropped. Content-Length 10 with reads of 6 and
        // 8 writes 6, then 4, and the second returns false. With length -1 it always returns true.
        QByteArrayView chunk(bytes);
        if (m_remaining >= 0) {
            chunk = chunk.first(qMin<qint64>(chunk.size(), m_remaining));
            m_remaining -= chunk.size();
        }
        // The body of an error or of a redirection that is followed never
        // reaches the file.
        const bool followed = isRedirect(status) && !location.isEmpty();
        if (m_sink && status < 400 && !followed && !chunk.isEmpty()
            && m_sink->write(chunk.data(), chunk.size()) != chunk.size())
            m_sink->cancelWriting(); // a short write: keep the old file

        return m_remaining != 0;
    }

    QUrl m_url;
    const GetRequest &m_request;
    QSaveFile *m_sink;
    QByteArray m_head;
    bool m_headersDone = false;
    qint64 m_remaining = -1; // body bytes still expected; -1: until the connection closes
};

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

GetResult getToFile(const GetRequest &request, const QString &targetFile)
{
    QUrl url(request.url);
    if (!isHttp(url))
        throw EHttpError(QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme()));
    if (url.host().isEmpty())
        throw EHttpError(QStringLiteral("Host \"\" not found"));

    QSaveFile file(targetFile);
    // Without the direct-write fallback, the target is replaced only through a temporary file,
    // never written in place.
    file.setDirectWriteFallback(false);
    // Unbuffered: every write reaches the file at once, so that a failed one
    // is seen and the old file kept, rather than found at commit time.
    const bool sink = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A file that cannot be opened does not stop the GET; the status is still returned and saved
    // is not set here.
    if (!sink)
        qCWarning(lcHttp) << "cannot write" << targetFile << file.errorString() << "- the body is dropped";

    for (int hop = 0;; ++hop) {
        // The same file serves every hop; bodies of followed redirections never reach it, so only
        // the final body is written.
        Exchange exchange(url, request, sink ? &file : nullptr);
        exchange.run();
        // Checks run from transport to HTTP: a timeout or cancellation wins over any status read,
        // and a failure after the head carries the status seen. A timeoutMs of 30000 reads "30 s".
        if (exchange.timedOut)
            throw EHttpError(QStringLiteral("Connection timed out (nothing received for %1 s)")
                                 .arg(request.timeoutMs / 1000.0));
        if (exchange.cancelled)
            throw EHttpError(QStringLiteral("Operation canceled"));
        if (!exchange.failure.isEmpty())
            throw EHttpError(exchange.failure, exchange.status);
        if (exchange.status >= 400)
            throw EHttpError(
                QStringLiteral("%1 %2").arg(exchange.status).arg(exchange.reason).trimmed(), exchange.status);
        // A redirect status without Location is treated as the final reply, and its body is saved.
        if (isRedirect(exchange.status) && !exchange.location.isEmpty()) {
            const QUrl next = url.resolved(QUrl(exchange.location));
            if (hop + 1 > kMaxRedirects || !isHttp(next))
                throw EHttpError(QStringLiteral("%1 %2").arg(exchange.status).arg(exchange.reason).trimmed(),
                    exchange.status);
            qCDebug(lcHttp) << "redirected to" << next;
            url = next;
            continue;
        }
        GetResult result;
        result.status = exchange.status;
        if (sink) {
            // commit replaces the target with the completed temporary file.
            result.saved = file.commit();
            if (!result.saved)
                qCWarning(lcHttp) << "cannot replace" << targetFile << file.errorString();
        }
        return result;
    }
}

} // namespace http
