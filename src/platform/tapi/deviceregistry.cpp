// Line devices from the telephony configuration file, and provider factories.
#include "deviceregistry.h"

#include "ini/inidocument.h"
#include "simexchange/simcontrol.h"
#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapilineprivate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace tapi
{

namespace
{

// One process-wide table, shared by all registries; the mutex guards the map between registration
// and lookup.
struct Factories {
    QMutex mutex;
    QMap<QString, ProviderFactory> byKind;
};

Factories &factories()
{
    // A function-local static is built on first use, so registering from another file's static
    // initialiser does not depend on initialisation order.
    static Factories f;
    return f;
}

ProviderFactory registeredFactory(const QString &kind)
{
    Factories &f = factories();
    QMutexLocker lock(&f.mutex);
    // Kinds are lower-cased both on insert and on lookup, so "SIM" finds "sim". A missing kind
    // yields an empty std::function, which createProvider tests.
    return f.byKind.value(kind.toLower());
}

// The simulated exchange of the running program.
std::unique_ptr<TapiProvider> makeDefaultSimProvider(const DeviceConfig &device)
{
    // instance() creates the exchange on first use on the calling thread. The desk is added before
    // the provider is made, so the desk exists when the line first submits.
    sim::SimExchange *exchange = sim::SimExchange::instance();
    exchange->addDesk(device.name, device.value(QStringLiteral("Address")));
    return std::make_unique<sim::SimProvider>(exchange, device.name);
}

} // namespace

QString DeviceConfig::value(const QString &key, const QString &defaultValue) const
{
    // When a section repeats a key in different letter case, the first one wins.
    for (const auto &[k, v] : settings) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return defaultValue;
}

void registerProviderFactory(const QString &kind, ProviderFactory factory)
{
    Factories &f = factories();
    QMutexLocker lock(&f.mutex);
    f.byKind.insert(kind.toLower(), std::move(factory));
}

DeviceRegistry DeviceRegistry::fromIniText(const QByteArray &bytes)
{
    // Read with the private-profile rules of the settings files: names
    // without letter case, first section and key of a name win.
    const ini::IniDocument doc = ini::IniDocument::parse(bytes);
    DeviceRegistry registry;
    QStringList seen;
    // Section names are compared without case, so only the first of [Reception] and [reception]
    // becomes a device.
    for (const QString &section : doc.sections()) {
        if (seen.contains(section, Qt::CaseInsensitive))
            continue;
        seen << section;
        DeviceConfig device;
        device.section = section;
        device.settings = doc.entries(section);
        const QString kind = device.value(QStringLiteral("Provider"));
        // With no Provider key, the kind keeps DeviceConfig's default "sim".
        if (!kind.isEmpty())
            device.kind = kind.toLower();
        // May stay empty; deviceName then supplies "Line Device #<id>".
        device.name = device.value(QStringLiteral("Name"));
        registry.m_devices.push_back(device);
    }
    return registry;
}

DeviceRegistry DeviceRegistry::fromFile(const QString &path)
{
    DeviceRegistry registry;
    QFile file(path);
    // An empty path or an unreadable file leaves the registry empty.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        registry = fromIniText(file.readAll());
        qCInfo(lcTapi).noquote() << "line devices from" << path << ":" << registry.count();
    }
    // A file with no sections also ends up here, so a program always gets at least the one
    // simulated line.
    if (registry.count() == 0) {
        DeviceConfig sim;
        sim.kind = QStringLiteral("sim");
        sim.name = QString::fromLatin1(DefaultSimulatedName);
        registry.addDevice(sim);
    }
    return registry;
}

QString DeviceRegistry::configFilePath()
{
    const QString name = QString::fromLatin1(FileName);
    QStringList folders;
    // applicationDirPath needs a QCoreApplication. Without one, only the user's config folder is
    // searched; with one, the executable's folder is checked first.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/ringlet");
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

DeviceRegistry *DeviceRegistry::defaultRegistry()
{
    // Runs once, as a thread-safe static initialisation. Every "sim" device gets its desk on the
    // shared exchange before any line opens, and the control server is started only when at least
    // one such device exists.
    static DeviceRegistry *registry = [] {
        auto *r = new DeviceRegistry(fromFile(configFilePath()));
        bool hasSim = false;
        for (int i = 0; i < r->count(); ++i) {
            if (r->device(i).kind == QLatin1String("sim")) {
                sim::SimExchange::instance()->addDesk(
                    r->deviceName(i), r->device(i).value(QStringLiteral("Address")));
                hasSim = true;
            }
        }
        // ringlet-phone drives the simulated lines from outside.
        if (hasSim)
            sim::startDefaultControlServer(sim::SimExchange::instance());
        return r;
    }();
    return registry;
}

void DeviceRegistry::addDevice(const DeviceConfig &device)
{
    m_devices.push_back(device);
}

QString DeviceRegistry::deviceName(int id) const
{
    const QString name = device(id).name;
    // E.g. device 2 with an empty name gives "Line Device #2".
    return name.isEmpty() ? QStringLiteral("Line Device #%1").arg(id) : name;
}

QStringList DeviceRegistry::deviceNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << deviceName(i);
    return names;
}

void DeviceRegistry::setFactory(const QString &kind, ProviderFactory factory)
{
    m_factories.insert(kind.toLower(), std::move(factory));
}

std::unique_ptr<TapiProvider> DeviceRegistry::createProvider(int id, QString *error) const
{
    // error must point to a QString, since it is written on every failure.
    if (id < 0 || id >= count()) {
        *error = QStringLiteral("LINEERR_BADDEVICEID");
        return nullptr;
    }
    DeviceConfig config = device(id);
    // The factory receives the same name that DeviceList shows, so a simulated desk of an unnamed
    // device is called e.g. "Line Device #0".
    if (config.name.isEmpty())
        config.name = deviceName(id);
    // Lookup order is this registry's own factory, then the process-wide registered one, then the
    // built-in simulated provider for "sim".
    ProviderFactory factory = m_factories.value(config.kind);
    if (!factory)
        factory = registeredFactory(config.kind);
    if (!factory && config.kind == QLatin1String("sim"))
        factory = makeDefaultSimProvider;
    if (!factory) {
        *error = QStringLiteral("no provider of kind \"%1\" for line \"%2\"").arg(config.kind, config.name);
        return nullptr;
    }
    std::unique_ptr<TapiProvider> provider = factory(config);
    // A factory may return null; the caller then gets both the null provider and a message.
    if (!provider)
        *error = QStringLiteral("the %1 provider could not be created for line \"%2\"")
                     .arg(config.kind, config.name);
    return provider;
}

} // namespace tapi
