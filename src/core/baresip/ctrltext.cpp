/*
 * Pulls fields out of baresip's text output: name-addr splitting, the user part of sip, sips and
 * tel URIs, the "Call debug" block of a call status, and the lines of a call list. Each parser
 * scans line by line, keeps what it recognises and leaves other fields at their defaults.
 */
#include "baresip/ctrltext.h"

#include <QByteArray>
#include <QUrl>

namespace baresip
{

void splitNameAddr(QStringView text, QString *name, QString *uri)
{
    text = text.trimmed();
    const qsizetype open = text.indexOf(u'<');
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open + 1);
    // Without a "<" followed later by ">", the whole trimmed text becomes the URI and the name is
    // empty.
    if (open < 0 || close < 0) {
        if (name)
            name->clear();
        if (uri)
            *uri = text.toString();
        return;
    }
    if (name) {
        QStringView n = text.left(open).trimmed();
        // Example: "\"Desk A\" <sip:201@h>" gives name Desk A and URI sip:201@h; quotes go only
        // when both ends have one, and nothing inside is unescaped.
        if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
            n = n.mid(1, n.size() - 2);
        *name = n.toString();
    }
    if (uri)
        *uri = text.mid(open + 1, close - open - 1).trimmed().toString();
}

QString uriUser(QStringView uri)
{
    QString bare;
    splitNameAddr(uri, nullptr, &bare);
    QStringView u(bare);
    QStringView rest;
    bool tel = false;
    // Scheme names match in any letter case; any other scheme gives an empty result.
    if (u.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive))
        rest = u.mid(4);
    else if (u.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        rest = u.mid(5);
    else if (u.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        rest = u.mid(4);
        tel = true;
    } else
        return QString();
    QStringView user;
    if (tel) {
        user = rest;
    } else {
        // The last "@" starts the host, so an "@" inside the user part stays in it; a sip or sips
        // URI without "@" has no user.
        const qsizetype at = rest.lastIndexOf(u'@');
        if (at < 0)
            return QString();
        user = rest.left(at);
        const qsizetype colon = user.indexOf(u':'); // user:password
        if (colon >= 0)
            user = user.left(colon);
    }
    // Example: "sip:201;x=1@host" gives "201" and "tel:+331;ext=2" gives "+331", each then
    // percent-decoded as UTF-8.
    const qsizetype semi = user.indexOf(u';');
    if (semi >= 0)
        user = user.left(semi);
    return QUrl::fromPercentEncoding(user.toUtf8());
}

namespace
{

QStringView afterKey(QStringView line, QLatin1StringView key)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(key))
        return {};
    return t.mid(key.size()).trimmed();
}

} // namespace

CallStat parseCallStat(QStringView text)
{
    CallStat cs;
    const QLatin1StringView head("===== Call debug (");
    for (QStringView line : text.tokenize(u'\n')) {
        const QStringView t = line.trimmed();
        if (t.startsWith(head)) {
            const qsizetype end = t.indexOf(u')', head.size());
            if (end > 0) {
                cs.present = true;
                cs.state = t.mid(head.size(), end - head.size()).toString();
            }
        } else if (t.startsWith(QLatin1String("local_uri:"))) {
            splitNameAddr(afterKey(t, QLatin1StringView("local_uri:")), &cs.localName, &cs.localUri);
        } else if (t.startsWith(QLatin1String("peer_uri:"))) {
            splitNameAddr(afterKey(t, QLatin1StringView("peer_uri:")), &cs.peerName, &cs.peerUri);
        } else if (t.startsWith(QLatin1String("af="))) {
            // The call id is everything after " id=" up to the end of the line, blanks trimmed.
            const qsizetype at = t.indexOf(QLatin1String(" id="));
            if (at >= 0)
                cs.id = t.mid(at + 4).trimmed().toString();
        } else if (t.startsWith(QLatin1String("direction:"))) {
            cs.direction = afterKey(t, QLatin1StringView("direction:")).toString().toLower();
        }
    }
    // Without the header line, fields picked up from other lines are dropped and an empty CallStat
    // is returned.
    if (!cs.present)
        cs = CallStat();
    return cs;
}

QList<ListedCall> parseListCalls(QStringView text)
{
    QList<ListedCall> calls;
    for (QStringView line : text.tokenize(u'\n')) {
        QStringView t = line.trimmed();
        ListedCall c;
        if (t.startsWith(u'>')) {
            c.current = true;
            t = t.mid(1).trimmed();
        }
        if (!t.startsWith(QLatin1String("[line ")))
            continue;
        const qsizetype close = t.indexOf(u']');
        if (close < 0)
            continue;
        bool ok = false;
        // The text between "[line " and "]" must be a positive integer, or the line is skipped.
        c.line = t.mid(6, close - 6).trimmed().toInt(&ok);
        if (!ok || c.line <= 0)
            continue;
        // the rest: duration, state, optional "(on hold)", peer URI
        QString rest = t.mid(close + 1).toString();
        const QLatin1StringView held("(on hold)");
        const qsizetype hold = rest.indexOf(held);
        if (hold >= 0) {
            c.onHold = true;
            rest.remove(hold, held.size());
        }
        const QStringList parts = rest.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            c.state = parts.at(1);
        if (parts.size() >= 3)
            c.peerUri = parts.mid(2).join(u' ');
        calls.append(c);
    }
    return calls;
}

} // namespace baresip
