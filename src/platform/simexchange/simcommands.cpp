// The commands of ringlet-phone, run against the exchange.
#include "simcontrol.h"
#include "simexchange.h"
#include "tapi/tapicall.h"
#include "tapi/tapiconst.h"

#include <functional>

using namespace tapi;

namespace sim
{

namespace
{

// Printed for "help" or an empty command, and added after the error for an unknown command.
const char *const Usage = R"(usage: ringlet-phone [--line NAME] COMMAND [ARGS]

Drives the simulated exchange of the running Ringlet.

  lines                          the simulated lines (desks)
  calls                          the current calls of the line
  ring [NUMBER [NAME]] [--from NUMBER] [--from-name NAME] [--to SDA] [--to-name NAME]
       [--origin external|internal|inbound|unknown|unavail|0xNN] [--media 0xNN]
                                 a call arrives; prints its id
  pickup [ID]                    the desk telephone picks up a ringing call
                                 (or the far end answers an outgoing call)
  hangup [ID] [--desk]           the far end hangs up (--desk: the desk telephone)
  hold [ID] / unhold [ID]        hold or take back a call at the desk telephone
  fail MODE [ID]                 the call fails: busy, noanswer, reject, unreachable,
                                 congestion, ... or a LINEDISCONNECTMODE_ value (0x20)
  dial NUMBER                    the desk telephone places a call
  log [--clear]                  Ringlet's requests as the exchange received them
  fault refuse KIND [ERROR]      the next request of KIND is refused
                                 (KIND: answer, drop, hold, unhold, swaphold, dial,
                                 makecall, setowner, open)
  fault delay KIND MS|never      the next reply to KIND comes late (or never)
  fault clear                    no more faults
  close-line [REASON]            the service closes the line
Without ID, the most recent call that fits is taken.
)";

// Splits "--key value" / "--key=value" options from positional arguments.
struct Args {
    // Arguments that are not options, in their order; "--" alone also lands here.
    QStringList positional;
    // Value options by name without the dashes; when one is given twice, the later value wins.
    QMap<QString, QString> options;
    QSet<QString> flags;
    // Non-empty after the first bad option; the other fields then hold only what was parsed before
    // it.
    QString error;
};

Args parse(const QStringList &in, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions)
{
    Args a;
    for (int i = 0; i < in.size(); ++i) {
        const QString &arg = in[i];
        // Anything not starting with "--", and "--" by itself, is taken as positional.
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            a.positional << arg;
            continue;
        }
        QString key = arg.mid(2);
        QString value;
        const qsizetype eq = key.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = key.mid(eq + 1);
            key = key.left(eq);
        }
        // A flag written with "=" is not a flag: unless it is also a value option, "--desk=x"
        // gives an unknown-option error.
        if (flagOptions.contains(key) && !inlineValue) {
            a.flags.insert(key);
        } else if (valueOptions.contains(key)) {
            if (!inlineValue) {
                if (i + 1 >= in.size()) {
                    a.error = QStringLiteral("--%1 needs a value").arg(key);
                    return a;
                }
                // The next argument is used as the value even if it starts with "--".
                value = in[++i];
            }
            a.options.insert(key, value);
        } else {
            a.error = QStringLiteral("unknown option --%1").arg(key);
            return a;
        }
    }
    return a;
}

QString hex(uint32_t v)
{
    // Lower-case hexadecimal without padding: 255 becomes "0xff".
    return QStringLiteral("0x%1").arg(v, 0, 16);
}

QString describe(const ProviderCallSnapshot &s)
{
    // A call is "out" when its origin has the outbound bit; any other origin is "in".
    QString dir = (s.origin & LINECALLORIGIN_OUTBOUND) ? QStringLiteral("out") : QStringLiteral("in");
    QString line
        = QStringLiteral("%1\t%2\t%3\tfrom %4").arg(s.id).arg(callStateText(s.state), dir, s.callerNumber);
    if (!s.callerName.isEmpty())
        line += QStringLiteral(" (%1)").arg(s.callerName);
    line += QStringLiteral("\tto %1").arg(s.calledNumber);
    if (!s.calledName.isEmpty())
        line += QStringLiteral(" (%1)").arg(s.calledName);
    line += QStringLiteral("\tfeatures %1").arg(hex(s.features));
    // The disconnect mode is shown only for a disconnected call, by name when disconnectModeText
    // knows it, otherwise in hexadecimal.
    if (s.state == LINECALLSTATE_DISCONNECTED)
        line += QStringLiteral("\tmode %1")
                    .arg(disconnectModeText(s.stateMode).isEmpty() ? hex(s.stateMode)
                                                                   : disconnectModeText(s.stateMode));
    return line;
}

// Runs one command for one desk; m_desk may be empty for the commands that do not need a line.
class Runner
{
public:
    Runner(SimExchange &ex, const QString &desk)
        : m_ex(ex)
        , m_desk(desk)
    {
    }

    CommandResult run(const QString &command, const QStringList &rest);

private:
    CommandResult ok(const QString &text)
    {
        // Exit code 0; a newline is added unless the text is empty or already ends with one.
        return { 0, text.endsWith(QLatin1Char('\n')) || text.isEmpty() ? text : text + QLatin1Char('\n') };
    }
    // Exit code 1 means the exchange refused or the call was not found; code 2 in usage below
    // means the arguments were wrong.
    CommandResult refused(const QString &text) { return { 1, text + QLatin1Char('\n') }; }
    CommandResult usage(const QString &text) { return { 2, text + QLatin1Char('\n') }; }

    // The call named by the first positional argument, or the latest that fits.
    std::optional<ProviderCallId> pick(
        const QStringList &pos, int index, const std::function<bool(uint32_t state)> &fits, QString *error);
    CommandResult deskAction(const QStringList &rest, const std::function<bool(uint32_t)> &fits,
        const std::function<bool(ProviderCallId, QString *)> &action, const QString &done,
        const QSet<QString> &flags = {});
    CommandResult ring(const QStringList &rest);
    CommandResult fault(const QStringList &rest);

    SimExchange &m_ex;
    QString m_desk;
};

std::optional<ProviderCallId> Runner::pick(
    const QStringList &pos, int index, const std::function<bool(uint32_t)> &fits, QString *error)
{
    // When an ID is given, fits is not checked: any call that m_ex.call finds is used, whatever
    // its state.
    if (pos.size() > index) {
        bool ok = false;
        const ProviderCallId id = pos[index].toULongLong(&ok);
        // Text that is not a number and an unknown number give the same message.
        if (!ok || !m_ex.call(id)) {
            *error = QStringLiteral("no current call %1").arg(pos[index]);
            return std::nullopt;
        }
        return id;
    }
    const QList<ProviderCallSnapshot> calls = m_ex.calls(m_desk);
    // Walks the desk's calls from the last to the first, so the last call in the list whose state
    // fits is taken.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (fits(it->state))
            return it->id;
    }
    *error = QStringLiteral("no call on %1 fits").arg(m_desk);
    return std::nullopt;
}

CommandResult Runner::deskAction(const QStringList &rest, const std::function<bool(uint32_t)> &fits,
    const std::function<bool(ProviderCallId, QString *)> &action, const QString &done,
    const QSet<QString> &flags)
{
    // Only the given flags are accepted; any other option is a usage error, and the first
    // positional argument is the call ID.
    Args a = parse(rest, {}, flags);
    if (!a.error.isEmpty())
        return usage(a.error);
    QString error;
    const auto id = pick(a.positional, 0, fits, &error);
    if (!id)
        return refused(error);
    if (!action(*id, &error))
        return refused(error);
    return ok(QStringLiteral("call %1 %2").arg(*id).arg(done));
}

CommandResult Runner::ring(const QStringList &rest)
{
    Args a = parse(rest,
        { QStringLiteral("from"), QStringLiteral("from-name"), QStringLiteral("to"),
            QStringLiteral("to-name"), QStringLiteral("origin"), QStringLiteral("media") },
        {});
    if (!a.error.isEmpty())
        return usage(a.error);
    IncomingCall in;
    // The first two positional arguments give the caller number and name; --from and --from-name
    // take precedence over them.
    in.callerNumber = a.options.value(QStringLiteral("from"), a.positional.value(0));
    in.callerName = a.options.value(QStringLiteral("from-name"), a.positional.value(1));
    in.calledNumber = a.options.value(QStringLiteral("to"));
    in.calledName = a.options.value(QStringLiteral("to-name"));
    if (a.options.contains(QStringLiteral("origin"))) {
        const auto origin = originFromName(a.options.value(QStringLiteral("origin")));
        if (!origin)
            return usage(QStringLiteral("unknown origin %1").arg(a.options.value(QStringLiteral("origin"))));
        in.origin = *origin;
    }
    if (a.options.contains(QStringLiteral("media"))) {
        bool okNumber = false;
        const QString m = a.options.value(QStringLiteral("media"));
        // "0x" means hexadecimal, otherwise decimal: "--media 0x10" and "--media 16" both give 16.
        in.mediaMode
            = m.startsWith(QLatin1String("0x")) ? m.mid(2).toUInt(&okNumber, 16) : m.toUInt(&okNumber);
        if (!okNumber)
            return usage(QStringLiteral("bad media mode %1").arg(m));
    }
    return ok(QStringLiteral("call %1").arg(m_ex.ring(m_desk, in)));
}

CommandResult Runner::fault(const QStringList &rest)
{
    const QString what = rest.value(0);
    if (what == QLatin1String("clear")) {
        m_ex.clearFaults();
        return ok(QStringLiteral("no faults"));
    }
    // The KIND is checked before the mode word, so even "fault delay" without a valid KIND gives
    // the usage text.
    const auto kind = requestKindFromName(rest.value(1));
    if ((what != QLatin1String("refuse") && what != QLatin1String("delay")) || !kind)
        return usage(QStringLiteral("fault refuse KIND [ERROR] | fault delay KIND MS|never | fault clear"));
    if (what == QLatin1String("refuse")) {
        // Without an ERROR argument, the refusal uses LINEERR_OPERATIONFAILED.
        const QString error = rest.value(2, QStringLiteral("LINEERR_OPERATIONFAILED"));
        m_ex.refuseNext(*kind, error);
        return ok(QStringLiteral("next %1 refused with %2").arg(requestFunctionName(*kind), error));
    }
    bool okNumber = false;
    // "never" becomes -1, meaning no reply; a missing, negative or non-numeric delay is a usage
    // error.
    const int ms = rest.value(2) == QLatin1String("never") ? -1 : rest.value(2).toInt(&okNumber);
    if (rest.value(2) != QLatin1String("never") && (!okNumber || ms < 0))
        return usage(QStringLiteral("fault delay KIND MS|never"));
    m_ex.delayNextReply(*kind, ms);
    return ok(ms < 0 ? QStringLiteral("next %1 gets no reply").arg(requestFunctionName(*kind))
                     : QStringLiteral("next %1 reply delayed %2 ms").arg(requestFunctionName(*kind)).arg(ms));
}

CommandResult Runner::run(const QString &command, const QStringList &rest)
{
    // Any call that is neither idle nor disconnected fits hangup and fail.
    auto any = [](uint32_t s) { return s != LINECALLSTATE_IDLE && s != LINECALLSTATE_DISCONNECTED; };
    if (command == QLatin1String("ring"))
        return ring(rest);
    if (command == QLatin1String("pickup")) {
        return deskAction(
            rest,
            [](uint32_t s) {
                // Pickup fits both a ringing incoming call and an outgoing call that is still
                // being set up.
                return s == LINECALLSTATE_OFFERING || s == LINECALLSTATE_ACCEPTED
                    || s == LINECALLSTATE_RINGBACK || s == LINECALLSTATE_PROCEEDING
                    || s == LINECALLSTATE_DIALING;
            },
            [this](ProviderCallId id, QString *e) { return m_ex.pickup(id, e); },
            QStringLiteral("connected"));
    }
    if (command == QLatin1String("hangup")) {
        // rest.contains only looks at the exact word "--desk"; parse in deskAction then accepts it
        // as a flag.
        const bool atDesk = rest.contains(QStringLiteral("--desk"));
        return deskAction(rest, any,
            [this, atDesk](ProviderCallId id, QString *e) {
                return atDesk ? m_ex.hangupAtDesk(id, e) : m_ex.hangup(id, e);
            },
            atDesk ? QStringLiteral("hung up at the desk") : QStringLiteral("hung up by the far end"),
            { QStringLiteral("desk") });
    }
    if (command == QLatin1String("hold")) {
        return deskAction(
            rest, [](uint32_t s) { return s == LINECALLSTATE_CONNECTED; },
            [this](ProviderCallId id, QString *e) { return m_ex.holdAtDesk(id, e); },
            QStringLiteral("on hold"));
    }
    if (command == QLatin1String("unhold")) {
        return deskAction(
            rest, [](uint32_t s) { return s == LINECALLSTATE_ONHOLD; },
            [this](ProviderCallId id, QString *e) { return m_ex.unholdAtDesk(id, e); },
            QStringLiteral("connected"));
    }
    if (command == QLatin1String("fail")) {
        const auto mode = disconnectModeFromName(rest.value(0));
        if (!mode)
            return usage(QStringLiteral("fail MODE [ID]: unknown mode \"%1\"").arg(rest.value(0)));
        // The mode word is dropped before the call ID is parsed, so "fail busy 3" picks call 3.
        return deskAction(
            rest.mid(1), any,
            [this, m = *mode](ProviderCallId id, QString *e) { return m_ex.fail(id, m, e); },
            QStringLiteral("failed (%1)").arg(rest.value(0)));
    }
    if (command == QLatin1String("dial")) {
        if (rest.isEmpty())
            return usage(QStringLiteral("dial NUMBER"));
        // The arguments are joined without separators: "dial 01 23" dials "0123".
        return ok(QStringLiteral("call %1").arg(m_ex.dialFromDesk(m_desk, rest.join(QString()))));
    }
    if (command == QLatin1String("calls")) {
        QString out;
        for (const ProviderCallSnapshot &s : m_ex.calls(m_desk))
            out += describe(s) + QLatin1Char('\n');
        // An empty list gives a message instead of empty output.
        return ok(out.isEmpty() ? QStringLiteral("no call on %1").arg(m_desk) : out);
    }
    if (command == QLatin1String("log")) {
        if (rest.contains(QStringLiteral("--clear"))) {
            m_ex.clearRequestLog();
            return ok(QStringLiteral("log cleared"));
        }
        QString out;
        for (const SimRequestRecord &r : m_ex.requestLog())
            out += r.toString() + QLatin1Char('\n');
        return ok(out);
    }
    if (command == QLatin1String("fault"))
        return fault(rest);
    if (command == QLatin1String("close-line")) {
        const QString reason
            = rest.isEmpty() ? QStringLiteral("closed by ringlet-phone") : rest.join(QLatin1Char(' '));
        m_ex.closeLine(m_desk, reason);
        return ok(QStringLiteral("%1 closed").arg(m_desk));
    }
    if (command == QLatin1String("lines")) {
        QString out;
        for (const QString &d : m_ex.desks())
            out += QStringLiteral("%1\t%2 open\n").arg(d).arg(m_ex.openLineCount(d));
        return ok(out);
    }
    if (command == QLatin1String("help") || command.isEmpty())
        return ok(QString::fromLatin1(Usage));
    return usage(QStringLiteral("unknown command \"%1\"\n%2").arg(command, QString::fromLatin1(Usage)));
}

} // namespace

CommandResult runCommand(SimExchange &exchange, const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString line;
    // Only the first --line option is taken out, in either form, before the command is read; later
    // ones stay in the arguments.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--line") && i + 1 < args.size()) {
            line = args[i + 1];
            args.remove(i, 2);
            break;
        }
        if (args[i].startsWith(QLatin1String("--line="))) {
            line = args[i].mid(7);
            args.remove(i);
            break;
        }
    }
    const QStringList desks = exchange.desks();
    QString desk;
    if (line.isEmpty()) {
        // Without --line, the first desk of the exchange is used.
        desk = desks.value(0);
    } else {
        // Names are compared ignoring case, and with no break the last matching desk wins.
        for (const QString &d : desks) {
            if (d.compare(line, Qt::CaseInsensitive) == 0)
                desk = d;
        }
    }
    const QString command = args.value(0);
    // These commands work without a line, so an exchange with no desks can still answer them.
    const bool needsDesk = command != QLatin1String("lines") && command != QLatin1String("help")
        && command != QLatin1String("log") && command != QLatin1String("fault") && !command.isEmpty();
    if (needsDesk && desk.isEmpty()) {
        return { 1,
            line.isEmpty() ? QStringLiteral("the exchange has no simulated line\n")
                           : QStringLiteral("no simulated line is called \"%1\"\n").arg(line) };
    }
    // The word after the command and the --line option starts the command's own arguments.
    return Runner(exchange, desk).run(command, args.mid(1));
}

} // namespace sim
