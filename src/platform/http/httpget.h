// A synchronous HTTP GET into a file: the caller waits while the event loop
// goes on (timers, clicks and line events are handled meanwhile, and may
// start another GET).
//
// The request goes out exactly as addressed: an HTTP/1.0 GET whose target is
// the address's path and query as written, so "http://host//x" asks for
// "//x" (Qt's own network access would fold that into "/x").
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace http
{

// A GET that did not end well. message() is the client's reason text:
// "404 Not Found", "Connection refused", "Host x not found", ...
class EHttpError final : public std::runtime_error
{
public:
    explicit EHttpError(const QString &message, int status = 0)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_status(status)
    {
    }
    QString message() const { return m_message; }
    int status() const { return m_status; } // the reply's status code, 0 when none came
private:
    QString m_message;
    int m_status;
};

struct GetRequest {
    QString url;
    QByteArray userAgent;
    QByteArray accept;
    int timeoutMs = 30000; // the GET fails when nothing arrives for this long
};

struct GetResult {
    int status = 0;
    bool saved = false; // false: the target could not be written and the body was dropped
};

// Sends the GET directly (no proxy) and waits until it ends, following up to
// five redirections. The body goes, as
// it arrives, into a temporary file beside targetFile, which replaces
// targetFile only when the GET succeeded; on failure targetFile is untouched.
// When the temporary file cannot be written the body is dropped and the GET
// still counts as succeeded (saved = false).
// Raises EHttpError for a status of 400 or more, a host that cannot be
// resolved or reached, a transfer time-out, a scheme other than http/https,
// and a wait cut short because the application is quitting.
GetResult getToFile(const GetRequest &request, const QString &targetFile);

} // namespace http
