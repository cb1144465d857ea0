#pragma once

#include "model/settings.h"

#include <string>

namespace brelox {

inline constexpr const char* kRegistryCompanyKey = "Software\\Brelox video converter";
inline constexpr const char* kRegistrySection = "Config";

// The per-user settings in the registry: HKEY_CURRENT_USER\Software\Brelox video
// converter\<program name>\Config, integers as REG_DWORD and texts as REG_SZ. Keys are opened
// for each access, so nothing is held between reads.
class CRegistrySettingsStore : public ISettingsStore {
public:
    // `programName` is the executable's file name without its extension (UTF-8).
    explicit CRegistrySettingsStore(const std::string& programName);

    bool Contains(const std::string& key) const override;
    int ReadInt(const std::string& key, int fallback) const override;
    std::string ReadText(const std::string& key, const std::string& fallback) const override;
    bool HoldsNumber(const std::string& key) const override;
    void WriteInt(const std::string& key, int value) override;
    void WriteText(const std::string& key, const std::string& value) override;

    // "Software\Brelox video converter\<program name>\Config", below HKEY_CURRENT_USER.
    const std::wstring& KeyPath() const { return keyPath_; }

private:
    std::wstring keyPath_;
};

// The running executable's file name without its extension: the program's own key.
std::string ProgramName();

// The user's local application-data folder: the default download directory.
std::string LocalAppDataDirectory();

} // namespace brelox
