#include "model/settings.h"

#include <random>

namespace brelox {
namespace {

constexpr const char* kClientIdKey = "ID";
constexpr const char* kNoClientId = "0";

} // namespace

void Settings::Load(ISettingsStore& store, const std::string& localAppDataDir) {
    UseProxy = store.ReadInt("UseProxy", 0);
    ProxyAddr = store.ReadText("ProxyAddr", "");
    NeedPassWD = store.ReadInt("NeedPassWD", 0);
    ProxyUser = store.ReadText("ProxyUser", "");
    ProxyPassWD = store.ReadText("ProxyPassWD", "");
    DelDownloadedFile = store.ReadInt("DelDownloadedFile", 1);
    DownloadDir = store.ReadText("DownloadDir", localAppDataDir);
    if (ReadClientId(store) == kNoClientId) {
        WriteClientId(store, DrawClientId());
    }
}

void Settings::Save(ISettingsStore& store) const {
    store.WriteInt("UseProxy", UseProxy);
    store.WriteInt("NeedPassWD", NeedPassWD);
    store.WriteInt("DelDownloadedFile", DelDownloadedFile);
    store.WriteText("ProxyAddr", ProxyAddr);
    store.WriteText("ProxyUser", ProxyUser);
    store.WriteText("ProxyPassWD", ProxyPassWD);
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
