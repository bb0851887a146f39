// Where line devices come from: the telephony layer's own configuration file
// ("ringlet-lines.ini"), one section per line device, in device order:
//
//   [Reception]
//   Provider=sim            ; kind of provider ("sim" when absent)
//   Name=Reception          ; the name DeviceList gives ("Line Device #<id>" when empty)
//   Address=201             ; further keys are the provider's own settings
//
// Without that file there is one simulated line. Providers are made by
// factories registered per kind ("sim" is built in; others register theirs
// with registerProviderFactory, e.g. from a static initialiser).
#pragma once

#include "tapiprovider.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tapi
{

struct DeviceConfig {
    QString kind = QStringLiteral("sim");
    QString name; // as written in the file; may be empty
    QString section;
    QList<QPair<QString, QString>> settings; // every key of the section, in file order

    // The value of a setting, key compared without letter case.
    QString value(const QString &key, const QString &defaultValue = {}) const;
};

// Makes the provider for one device. The line moves it to its worker thread,
// so it must be created without a parent.
using ProviderFactory = std::function<std::unique_ptr<TapiProvider>(const DeviceConfig &device)>;

// Registers the factory of a kind for every registry (kind compared without case).
void registerProviderFactory(const QString &kind, ProviderFactory factory);

class DeviceRegistry final
{
public:
    static constexpr const char *FileName = "ringlet-lines.ini";
    static constexpr const char *DefaultSimulatedName = "Simulated Line 1";

    DeviceRegistry() = default; // no device at all

    // The registry of the running program: read once from the configuration
    // file, or the one simulated line when there is none.
    static DeviceRegistry *defaultRegistry();

    // The configuration file in use: the executable's folder when the file
    // exists there, else the user's config folder (…/ringlet/); empty when
    // neither has one.
    static QString configFilePath();

    // Reads devices from the bytes of a configuration file (UTF-8, or
    // Windows-1252 when not valid UTF-8).
    static DeviceRegistry fromIniText(const QByteArray &bytes);
    // Reads the file at path; one simulated line when it is missing or empty.
    static DeviceRegistry fromFile(const QString &path);

    void addDevice(const DeviceConfig &device);
    int count() const { return int(m_devices.size()); }
    const DeviceConfig &device(int id) const { return m_devices.at(size_t(id)); }
    // The DeviceList name of a device.
    QString deviceName(int id) const;
    QStringList deviceNames() const;

    // A factory used by this registry only, ahead of the registered ones
    // (tests give a provider of their own this way).
    void setFactory(const QString &kind, ProviderFactory factory);

    // Null with a message in *error when the kind has no factory or it fails.
    std::unique_ptr<TapiProvider> createProvider(int id, QString *error) const;

private:
    std::vector<DeviceConfig> m_devices;
    QMap<QString, ProviderFactory> m_factories; // key: kind in lower case
};

} // namespace tapi
