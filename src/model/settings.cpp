#include "model/settings.h"

#include <random>

namespace brelox {
namespace {

constexpr const char* kClientIdKey = "ID";
constexpr const char* kNoClientId = "0";

} // namespace

void Settings::Load(ISettingsStore& store, const std::string& localAppDataDir) {
    proxy.useProxy = store.ReadInt("UseProxy", 0) != 0;
    proxy.proxyAddress = store.ReadText("ProxyAddr", "");
    proxy.needPassword = store.ReadInt("NeedPassWD", 0) != 0;
    proxy.proxyUser = store.ReadText("ProxyUser", "");
    proxy.proxyPassword = store.ReadText("ProxyPassWD", "");
    DelDownloadedFile = store.ReadInt("DelDownloadedFile", 1);
    DownloadDir = store.ReadText("DownloadDir", localAppDataDir);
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
