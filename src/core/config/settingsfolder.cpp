/*
 * Picks the folder for the program's files: a test override first, then the executable's folder
 * when it is writable, otherwise a ringlet subfolder of the user configuration location, created
 * if missing on every call that reaches it.
 */
#include "settingsfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace appfiles {

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString settingsFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QString beside = QCoreApplication::applicationDirPath();
    if (!beside.isEmpty() && QFileInfo(beside).isWritable())
        return beside;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ringlet");
    QDir().mkpath(user);
    return user;
}

void setSettingsFolderOverride(const QString &folder)
{
    overrideFolder() = folder;
}

} // namespace appfiles
