#include "model/qt_settings_store.h"

#include <QStandardPaths>

namespace brelox {

CQtSettingsStore::CQtSettingsStore(const QString& applicationName)
    : settings_(QSettings::NativeFormat, QSettings::UserScope,
                QString::fromUtf8(kSettingsOrganization), applicationName) {}

QString CQtSettingsStore::Key(const std::string& key) const {
    return QString::fromUtf8(kSettingsSection) + u'/' + QString::fromStdString(key);
}

bool CQtSettingsStore::Contains(const std::string& key) const {
    return settings_.contains(Key(key));
}

int CQtSettingsStore::ReadInt(const std::string& key, int fallback) const {
    return settings_.value(Key(key), fallback).toInt();
}

std::string CQtSettingsStore::ReadText(const std::string& key, const std::string& fallback) const {
    return settings_.value(Key(key), QString::fromStdString(fallback)).toString().toStdString();
}

void CQtSettingsStore::WriteInt(const std::string& key, int value) {
    settings_.setValue(Key(key), value);
}

void CQtSettingsStore::WriteText(const std::string& key, const std::string& value) {
    settings_.setValue(Key(key), QString::fromStdString(value));
}

std::string LocalAppDataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

} // namespace brelox
