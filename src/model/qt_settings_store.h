#pragma once

#include "model/settings.h"

#include <QSettings>

namespace brelox {

inline constexpr const char* kSettingsOrganization = "Brelox video converter";
inline constexpr const char* kSettingsSection = "Config";

// The per-user store of the platform (an INI file under ~/.config here, the registry on Windows):
// organisation "Brelox video converter", application `applicationName`, section "Config".
class CQtSettingsStore : public ISettingsStore {
public:
    explicit CQtSettingsStore(const QString& applicationName);

    bool Contains(const std::string& key) const override;
    int ReadInt(const std::string& key, int fallback) const override;
    std::string ReadText(const std::string& key, const std::string& fallback) const override;
    void WriteInt(const std::string& key, int value) override;
    void WriteText(const std::string& key, const std::string& value) override;

    // Writes what is pending to the file now.
    void Sync() { settings_.sync(); }

private:
    QString Key(const std::string& key) const;
    // The file the values live in.
    QString FilePath() const;

    mutable QSettings settings_;
};

// The user's local application-data folder: the default download directory.
std::string LocalAppDataDirectory();

} // namespace brelox
