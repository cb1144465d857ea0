#include "model/qt_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace brelox {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds the proxy password in clear: nobody but its owner may read it. A new file is
// made owner-only before the first value reaches it, and an older, laxer one is tightened; the
// store writes through a temporary file that takes over the permissions of the file it replaces.
void MakeOwnerOnly(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
        return;
    }
    if (QFile::permissions(path) != kOwnerOnly) {
        QFile::setPermissions(path, kOwnerOnly);
    }
}

} // namespace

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
    MakeOwnerOnly(FilePath());
    settings_.setValue(Key(key), value);
}

void CQtSettingsStore::WriteText(const std::string& key, const std::string& value) {
    MakeOwnerOnly(FilePath());
    settings_.setValue(Key(key), QString::fromStdString(value));
}

QString CQtSettingsStore::FilePath() const {
    return settings_.fileName();
}

std::string LocalAppDataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

} // namespace brelox
