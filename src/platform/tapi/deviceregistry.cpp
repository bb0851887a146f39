// Line devices from the telephony configuration file, and provider factories.
#include "deviceregistry.h"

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

struct Factories {
    QMutex mutex;
    QMap<QString, ProviderFactory> byKind;
};

Factories &factories()
{
    static Factories f;
    return f;
}

ProviderFactory registeredFactory(const QString &kind)
{
    Factories &f = factories();
    QMutexLocker lock(&f.mutex);
    return f.byKind.value(kind.toLower());
}

// The simulated exchange of the running program.
std::unique_ptr<TapiProvider> makeDefaultSimProvider(const DeviceConfig &device)
{
    sim::SimExchange *exchange = sim::SimExchange::instance();
    exchange->addDesk(device.name, device.value(QStringLiteral("Address")));
    return std::make_unique<sim::SimProvider>(exchange, device.name);
}

} // namespace

QString DeviceConfig::value(const QString &key, const QString &defaultValue) const
{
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

DeviceRegistry DeviceRegistry::fromIniText(const QString &text)
{
    // Plain INI: [section] lines and key=value lines; ';' or '#' starts a
    // comment line; keys and values are trimmed, surrounding quotes removed.
    DeviceRegistry registry;
    DeviceConfig *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            DeviceConfig device;
            device.section = line.mid(1, line.size() - 2).trimmed();
            registry.m_devices.push_back(device);
            current = &registry.m_devices.back();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        current->settings.append({ key, value });
        if (key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
            current->kind = value.toLower();
        else if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            current->name = value;
    }
    return registry;
}

DeviceRegistry DeviceRegistry::fromFile(const QString &path)
{
    DeviceRegistry registry;
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        registry = fromIniText(QString::fromUtf8(file.readAll()));
        qCInfo(lcTapi).noquote() << "line devices from" << path << ":" << registry.count();
    }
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
    if (id < 0 || id >= count()) {
        *error = QStringLiteral("LINEERR_BADDEVICEID");
        return nullptr;
    }
    DeviceConfig config = device(id);
    if (config.name.isEmpty())
        config.name = deviceName(id);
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
    if (!provider)
        *error = QStringLiteral("the %1 provider could not be created for line \"%2\"")
                     .arg(config.kind, config.name);
    return provider;
}

} // namespace tapi
