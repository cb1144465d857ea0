#include "model/settings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>
#include <thread>

namespace brelox {
namespace {

constexpr const char* kClientIdKey = "ID";
constexpr const char* kNoClientId = "0";
// Stands for "no text under this key": a store keeps numbers apart from texts.
constexpr const char* kNoText = "\x01";
constexpr const char* kConversionsAtOnceKey = "ConversionsAtOnce";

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

// A count written for a machine with more cores is kept within this one's; anything that is no
// count at all runs one task at a time.
int ReadConversionsAtOnce(const ISettingsStore& store) {
    int count = 1;
    const std::string text = store.ReadText(kConversionsAtOnceKey, kNoText);
    if (store.HoldsNumber(kConversionsAtOnceKey) || text == kNoText) {
        count = store.ReadInt(kConversionsAtOnceKey, 1);
    } else {
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, count);
        if (error != std::errc() || stop != end) {
            count = 1;
        }
    }
    return count < 1 ? 1 : std::min(count, MaxConversionsAtOnce());
}

} // namespace

int MaxConversionsAtOnce() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// What cannot be read takes its default here only; the store keeps it until the user saves.
void Settings::Load(ISettingsStore& store, const std::string& localAppDataDir) {
    proxy.useProxy = ReadFlag(store, "UseProxy", 0);
    proxy.proxyAddress = store.ReadText("ProxyAddr", "");
    proxy.needPassword = ReadFlag(store, "NeedPassWD", 0);
    proxy.proxyUser = store.ReadText("ProxyUser", "");
    proxy.proxyPassword = store.ReadText("ProxyPassWD", "");
    DelDownloadedFile = ReadFlag(store, "DelDownloadedFile", 1);
    DownloadDir = ReadFolder(store, "DownloadDir", localAppDataDir);
    ConversionsAtOnce = ReadConversionsAtOnce(store);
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
    // A store that never held the count keeps holding nothing while it stays at one at a time.
    if (ConversionsAtOnce != 1 || store.Contains(kConversionsAtOnceKey)) {
        store.WriteInt(kConversionsAtOnceKey, ConversionsAtOnce);
    }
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
