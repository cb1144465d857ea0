#pragma once

#include <string>

namespace brelox {

// Where the settings are kept: a section of named integers and texts.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual bool Contains(const std::string& key) const = 0;
    virtual int ReadInt(const std::string& key, int fallback) const = 0;
    virtual std::string ReadText(const std::string& key, const std::string& fallback) const = 0;
    virtual void WriteInt(const std::string& key, int value) = 0;
    virtual void WriteText(const std::string& key, const std::string& value) = 0;
};

// The program's lasting configuration. Integers are tested only for zero or nonzero.
struct Settings {
    int UseProxy = 0;
    std::string ProxyAddr;
    int NeedPassWD = 0;
    std::string ProxyUser;
    std::string ProxyPassWD;
    int DelDownloadedFile = 1;
    std::string DownloadDir;

    // Reads the seven values with their defaults (`localAppDataDir` for DownloadDir) and gives
    // the store a client identifier when it has none yet.
    void Load(ISettingsStore& store, const std::string& localAppDataDir);
    void Save(ISettingsStore& store) const;

    bool ProxyCredentialsInUse() const { return UseProxy != 0 && NeedPassWD != 0; }
};

// The client identifier the address lookup sends; "0" until one was drawn.
std::string ReadClientId(const ISettingsStore& store);
void WriteClientId(ISettingsStore& store, const std::string& id);
// A new identifier: a decimal number from 0 to 32767.
std::string DrawClientId();

} // namespace brelox
