/*
 * Reads the accessible objects of one application over AT-SPI. accessibilityBusAddress asks the
 * session bus for the accessibility bus address. readAccessibleTree connects to that address,
 * finds the application among the registry root's children by its Name, and walks its subtree
 * depth first, recording role, name, screen extents and depth for each node. Each Bus opens a
 * uniquely named connection and closes it when destroyed. A failed or timed-out call gives an
 * empty value, so an unresponsive object yields a node with empty fields rather than an error.
 */
#include "accessibletree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <QUuid>

namespace e2e
{

namespace
{

// Each call blocks for at most 3000 ms. The walk stops below depth 24 and after 3000 nodes, so a
// deep or huge tree cannot stall a test.
constexpr int CallTimeoutMs = 3000;
constexpr int MaxDepth = 24;
constexpr int MaxNodes = 3000;

const QString AccessibleIface = QStringLiteral("org.a11y.atspi.Accessible");

struct Ref {
    QString service;
    QString path;
};

// A D-Bus connection that is closed again when it goes.
class Bus final
{
public:
    // A fresh UUID name keeps each Bus on its own connection. Qt hands back an existing connection
    // when the name is reused, and the destructor would then close it for others.
    Bus(const QString &address)
        : m_name(QStringLiteral("a11y-") + QUuid::createUuid().toString(QUuid::Id128))
        , m_connection(QDBusConnection::connectToBus(address, m_name))
    {
    }
    ~Bus() { QDBusConnection::disconnectFromBus(m_name); }
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    bool connected() const { return m_connection.isConnected(); }

    QList<QVariant> call(
        const Ref &ref, const QString &iface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, iface, method);
        message.setArguments(args);
        // The call blocks until a reply or the timeout. An error or timeout reply gives an empty
        // list, which callers treat as no value.
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments();
    }

    QVariant property(const Ref &ref, const QString &iface, const QString &name)
    {
        const QList<QVariant> out = call(
            ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { iface, name });
        // Properties.Get wraps its value in a D-Bus variant, which is unwrapped here.
        return out.isEmpty() ? QVariant() : out.first().value<QDBusVariant>().variant();
    }

private:
    QString m_name;
    QDBusConnection m_connection;
};

QList<Ref> children(Bus &bus, const Ref &ref)
{
    QList<Ref> refs;
    const QList<QVariant> out = bus.call(ref, AccessibleIface, QStringLiteral("GetChildren"));
    // The reply is expected to be an array of (service, object path) structures. Anything else
    // gives no children.
    if (out.isEmpty() || !out.first().canConvert<QDBusArgument>())
        return refs;
    const QDBusArgument arg = out.first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        Ref child;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> child.service >> path;
        arg.endStructure();
        child.path = path.path();
        refs << child;
    }
    arg.endArray();
    return refs;
}

QRect extents(Bus &bus, const Ref &ref)
{
    // Coordinates relative to the screen (ATSPI_COORD_TYPE_SCREEN).
    const QList<QVariant> out = bus.call(ref, QStringLiteral("org.a11y.atspi.Component"),
        QStringLiteral("GetExtents"), { QVariant::fromValue(uint(0)) });
    if (out.isEmpty() || !out.first().canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = out.first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    arg.beginStructure();
    arg >> x >> y >> width >> height;
    arg.endStructure();
    return QRect(x, y, width, height);
}

bool keepsItsInsides(const QString &role)
{
    // Lists and tables expose every cell: left out, they are not what these
    // tests look for and can be large.
    static const QSet<QString> containers { QStringLiteral("tree"), QStringLiteral("table"),
        QStringLiteral("tree table"), QStringLiteral("list"), QStringLiteral("list box") };
    return !containers.contains(role);
}

void walk(Bus &bus, const Ref &ref, int depth, QSet<QString> &seen, QList<AccessibleNode> &nodes)
{
    // The seen set, keyed on service plus path, stops cycles and shared children from being
    // visited twice.
    if (depth > MaxDepth || nodes.size() >= MaxNodes || seen.contains(ref.service + ref.path))
        return;
    seen.insert(ref.service + ref.path);
    AccessibleNode node;
    const QList<QVariant> role = bus.call(ref, AccessibleIface, QStringLiteral("GetRoleName"));
    node.role = role.isEmpty() ? QString() : role.first().toString();
    node.name = bus.property(ref, AccessibleIface, QStringLiteral("Name")).toString();
    node.extents = extents(bus, ref);
    node.depth = depth;
    // The node is added before its children, which gives tree order.
    nodes << node;
    // Lists and tables are recorded themselves, but their insides are not walked.
    if (!keepsItsInsides(node.role))
        return;
    for (const Ref &child : children(bus, ref))
        walk(bus, child, depth + 1, seen, nodes);
}

} // namespace

QString accessibilityBusAddress(const QString &sessionAddress)
{
    Bus session(sessionAddress);
    if (!session.connected())
        return {};
    const QList<QVariant> out
        = session.call({ QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus") },
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    return out.isEmpty() ? QString() : out.first().toString();
}

QList<AccessibleNode> readAccessibleTree(const QString &accessibilityBus, const QString &appName)
{
    QList<AccessibleNode> nodes;
    if (accessibilityBus.isEmpty())
        return nodes;
    Bus bus(accessibilityBus);
    if (!bus.connected())
        return nodes;
    const Ref registry { QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/accessible/root") };
    // Only the first application whose Name matches is walked.
    for (const Ref &app : children(bus, registry)) {
        if (bus.property(app, AccessibleIface, QStringLiteral("Name")).toString() != appName)
            continue;
        QSet<QString> seen;
        walk(bus, app, 0, seen, nodes);
        break;
    }
    return nodes;
}

// The pointer points into nodes, so it is only usable while that list is neither changed nor
// destroyed.
const AccessibleNode *findAccessible(
    const QList<AccessibleNode> &nodes, const QString &role, const QString &name)
{
    for (const AccessibleNode &node : nodes) {
        if (node.role == role && node.name == name)
            return &node;
    }
    return nullptr;
}

} // namespace e2e
