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
    // True when the store keeps the value as a number of its own kind (a registry DWORD), not
    // as the text a hand may have written.
    virtual bool HoldsNumber(const std::string&) const { return false; }
    virtual void WriteInt(const std::string& key, int value) = 0;
    virtual void WriteText(const std::string& key, const std::string& value) = 0;
};

// How connections reach the web: directly or through an HTTP proxy, whose address is one text
// (a host, optionally ":" and a port), with a user name and password for it. The same record
// travels from the settings dialog through the store to the HTTP layer. Stored under the keys
// UseProxy, ProxyAddr, NeedPassWD, ProxyUser and ProxyPassWD.
struct ProxySettings {
    bool useProxy = false;
    std::string proxyAddress;
    bool needPassword = false;
    std::string proxyUser;
    std::string proxyPassword;

    // The user name and password are sent only through a proxy.
    bool CredentialsInUse() const { return useProxy && needPassword; }
    bool operator==(const ProxySettings&) const = default;
};

// The most conversions a run may keep going at once: one per processor core, at least one.
int MaxConversionsAtOnce();

// The program's lasting configuration. Integers are tested only for zero or nonzero, but for
// ConversionsAtOnce, a count.
struct Settings {
    ProxySettings proxy;
    int DelDownloadedFile = 1;
    std::string DownloadDir;
    // How many tasks a run handles at the same time, 1 to MaxConversionsAtOnce(); 1 runs them
    // one after the other. Stored under the key ConversionsAtOnce.
    int ConversionsAtOnce = 1;

    // Reads the values with their defaults (`localAppDataDir` for DownloadDir) and gives
    // the store a client identifier when it has none yet.
    void Load(ISettingsStore& store, const std::string& localAppDataDir);
    void Save(ISettingsStore& store) const;
};

// The client identifier the address lookup sends; "0" until one was drawn.
std::string ReadClientId(const ISettingsStore& store);
void WriteClientId(ISettingsStore& store, const std::string& id);
// A new identifier: a decimal number from 0 to 32767.
std::string DrawClientId();

} // namespace brelox
