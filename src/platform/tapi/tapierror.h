// The exception every failed telephony request raises.
#pragma once

#include <QString>
#include <stdexcept>

namespace tapi
{

// The message is kept both as QString and, through runtime_error, as what(); requestId stays 0
// when the failure came before a request was numbered, such as opening with no device selected.
class ETapiError final : public std::runtime_error
{
public:
    explicit ETapiError(const QString &message, int requestId = 0)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_requestId(requestId)
    {
    }
    QString message() const { return m_message; }
    int requestId() const { return m_requestId; }

private:
    QString m_message;
    int m_requestId;
};

} // namespace tapi
