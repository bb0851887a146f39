// Where Ringlet keeps its files (the settings file, sda.ini, tel.ini): beside
// the executable when that folder is writable, as a portable program does;
// otherwise the user's configuration folder (~/.config/ringlet), created on
// demand.
#pragma once

#include <QString>

namespace appfiles {

QString settingsFolder();
// For tests: use this folder instead (empty: back to the rule above).
void setSettingsFolderOverride(const QString &folder);

} // namespace appfiles
