/*
 * Turns one control-port payload into a CtrlMessage: bad JSON or a non-object leaves Kind::Invalid
 * with an error, an object flagged "event" fills the event fields, and one flagged "response"
 * fills the reply fields. The "event" flag is tested first, so an object carrying both flags is
 * read as an event.
 */
#include "baresip/ctrlmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace baresip
{

namespace
{

QString text(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    // A key that is absent, null, a number or any other non-string gives an empty text.
    return v.isString() ? v.toString() : QString();
}

// baresip writes booleans; its own documentation shows the string "true".
bool flag(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isBool())
        return v.toBool();
    // Any other string, a number or an absent key counts as false.
    return v.isString() && v.toString() == QLatin1String("true");
}

} // namespace

CtrlMessage parseCtrlMessage(const QByteArray &payload)
{
    CtrlMessage msg;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &err);
    if (err.error != QJsonParseError::NoError) {
        msg.error = QStringLiteral("bad JSON: %1").arg(err.errorString());
        return msg;
    }
    if (!doc.isObject()) {
        msg.error = QStringLiteral("JSON value is not an object");
        return msg;
    }
    const QJsonObject o = doc.object();
    if (flag(o, QLatin1StringView("event"))) {
        msg.kind = CtrlMessage::Kind::Event;
        CtrlEvent &e = msg.event;
        e.type = text(o, QLatin1StringView("type"));
        e.eventClass = text(o, QLatin1StringView("class"));
        e.accountAor = text(o, QLatin1StringView("accountaor"));
        e.direction = text(o, QLatin1StringView("direction"));
        e.peerUri = text(o, QLatin1StringView("peeruri"));
        e.peerDisplayName = text(o, QLatin1StringView("peerdisplayname"));
        e.id = text(o, QLatin1StringView("id"));
        e.param = text(o, QLatin1StringView("param"));
        // The fields already read stay filled, but the message is reported as Invalid with this
        // error.
        if (e.type.isEmpty()) {
            msg.kind = CtrlMessage::Kind::Invalid;
            msg.error = QStringLiteral("event without a type");
        }
        return msg;
    }
    if (flag(o, QLatin1StringView("response"))) {
        msg.kind = CtrlMessage::Kind::Response;
        // Unlike the event and response flags, "ok" is true only as a JSON boolean; the string
        // "true" gives false.
        msg.response.ok = o.value(QLatin1StringView("ok")).toBool(false);
        msg.response.data = text(o, QLatin1StringView("data"));
        msg.response.token = text(o, QLatin1StringView("token"));
        return msg;
    }
    msg.error = QStringLiteral("neither an event nor a response");
    return msg;
}

} // namespace baresip
