// Netstring framing of baresip's control port: "<decimal length>:<bytes>,".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace baresip
{

// Wraps one payload in a netstring.
QByteArray encodeNetstring(QByteArrayView payload);

// Cuts a byte stream into netstring payloads. Bytes may arrive in any pieces;
// a malformed stream puts the reader in a failed state that only reset() ends
// (the stream cannot be resynchronised: the caller drops the connection).
class NetstringReader final
{
public:
    // baresip writes at most 9 length digits; a frame larger than this is
    // refused rather than buffered without end.
    static constexpr qsizetype MaxLengthDigits = 9;
    static constexpr qsizetype MaxFrameSize = 1024 * 1024;

    void feed(QByteArrayView bytes);
    // The next complete payload, or nothing when more bytes are needed or the
    // stream is broken.
    std::optional<QByteArray> next();

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }
    void reset();

private:
    void fail(const QString &error);

    QByteArray m_buffer;
    qsizetype m_pos = 0; // start of the first unread frame in m_buffer
    QString m_error;
};

} // namespace baresip
