#include "model/settings.h"

#include <filesystem>
#include <random>

namespace brelox {
namespace {

constexpr const char* kClientIdKey = "ID";
constexpr const char* kNoClientId = "0";
// Stands for "no text under this key": a store keeps numbers apart from texts.
constexpr const char* kNoText = "\x01";

// A flag as a hand or another program may have written it: "1" or "true", "0" or "false". Any
// other value is no flag at all, and the default stands.
int ReadFlag(const ISettingsStore& store, const std::string& key, int fallback) {
    if (store.HoldsNumber(key)) {
        // Another program's DWORD: as everywhere in the registry, any nonzero number is set.
        return store.ReadInt(key, fallback) != 0 ? 1 : 0;
    }
    const std::string text = store.ReadText(key, kNoText);
    if (text == "1" || text == "true") {
        return 1;
    }
    if (text == "0" || text == "false") {
        return 0;
    }
    if (text != kNoText) {
        return fallback;
    }
    const int number = store.ReadInt(key, fallback);
    return number == 0 || number == 1 ? number : fallback;
}

// A relative folder would be taken from wherever the program was started, and "~" is no folder
// to anyone but a shell.
std::string ReadFolder(const ISettingsStore& store, const std::string& key,
                       const std::string& fallback) {
    const std::string folder = store.ReadText(key, fallback);
    return std::filesystem::path(folder).is_absolute() ? folder : fallback;
}

} // namespace

// What cannot be read takes its default here only; the store keeps it until the user saves.
void Settings::Load(ISettingsStore& store, const std::string& localAppDataDir) {
    proxy.useProxy = ReadFlag(store, "UseProxy", 0);
    proxy.proxyAddress = store.ReadText("ProxyAddr", "");
    proxy.needPassword = ReadFlag(store, "NeedPassWD", 0);
    proxy.proxyUser = store.ReadText("ProxyUser", "");
    proxy.proxyPassword = store.ReadText("ProxyPassWD", "");
    DelDownloadedFile = ReadFlag(store, "DelDownloadedFile", 1);
    DownloadDir = ReadFolder(store, "DownloadDir", localAppDataDir);
    if (ReadClientId(store) == kNoClientId) {
        WriteClientId(store, DrawClientId());
    }
}

void Settings::Save(ISettingsStore& store) const {
    store.WriteInt("UseProxy", proxy.useProxy ? 1 : 0);
    store.WriteInt("NeedPassWD", proxy.needPassword ? 1 : 0);
    store.WriteInt("DelDownloadedFile", DelDownloadedFile);
    store.WriteText("ProxyAddr", proxy.proxyAddress);
    store.WriteText("ProxyUser", proxy.proxyUser);
    store.WriteText("ProxyPassWD", proxy.proxyPassword);
    store.WriteText("DownloadDir", DownloadDir);
}

std::string ReadClientId(const ISettingsStore& store) {
    return store.ReadText(kClientIdKey, kNoClientId);
}

void WriteClientId(ISettingsStore& store, const std::string& id) {
    store.WriteText(kClientIdKey, id);
}

std::string DrawClientId() {
    // Two copies started in the same second must not share an identifier, so the draw is not
    // seeded from the clock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::to_string(std::uniform_int_distribution<int>(0, 32767)(generator));
}

} // namespace brelox
