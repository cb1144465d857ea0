#include "model/qt_settings_store.h"
#include "support/test_support.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <map>

namespace brelox {
namespace {

// The real store, in a home of its own.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(home / "config"));
    }

    std::map<std::string, std::string> StoredValues() {
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope,
                      QString::fromUtf8(kSettingsOrganization), QStringLiteral("brelox"));
        std::map<std::string, std::string> values;
        for (const auto& key : raw.allKeys()) {
            values[key.toStdString()] = raw.value(key).toString().toStdString();
        }
        return values;
    }

    testing::TempDir home;
    testing::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", home / "data"};
};

TEST_F(SettingsStoreTest, FirstStartTakesDefaultsAndWritesOnlyTheClientId) {
    Settings settings;
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        settings.Load(store, LocalAppDataDirectory());
    }
    EXPECT_EQ(settings.proxy, ProxySettings{});
    EXPECT_EQ(settings.DelDownloadedFile, 1);
    EXPECT_EQ(settings.DownloadDir, home / "data");

    const auto stored = StoredValues();
    ASSERT_EQ(stored.size(), 1u) << "only the client identifier is written";
    const std::string id = stored.at("Config/ID");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_LE(std::stoi(id), 32767);
}

TEST_F(SettingsStoreTest, SavedValuesComeBackAndTheClientIdStays) {
    Settings saved;
    saved.proxy = {true, "127.0.0.1:3128", true, "user", "p\xC3\xA4ss word"};
    saved.DelDownloadedFile = 0;
    saved.DownloadDir = "/data/Videos \xE6\x97\xA5";
    std::string id;
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        WriteClientId(store, "12345");
        saved.Save(store);
    }
    Settings loaded;
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        loaded.Load(store, "/unused");
        id = ReadClientId(store);
    }
    EXPECT_EQ(loaded.proxy, saved.proxy);
    EXPECT_EQ(loaded.DelDownloadedFile, 0);
    EXPECT_EQ(loaded.DownloadDir, saved.DownloadDir);
    EXPECT_EQ(id, "12345");
}

TEST_F(SettingsStoreTest, ClientIdZeroIsReplaced) {
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        WriteClientId(store, "0");
        Settings settings;
        settings.Load(store, "/unused");
    }
    EXPECT_NE(StoredValues().at("Config/ID"), "0");
}

// The order in which values reach the store.
class RecordingStore : public ISettingsStore {
public:
    bool Contains(const std::string&) const override { return false; }
    int ReadInt(const std::string&, int fallback) const override { return fallback; }
    std::string ReadText(const std::string&, const std::string& fallback) const override {
        return fallback;
    }
    void WriteInt(const std::string& key, int) override { keys.push_back(key); }
    void WriteText(const std::string& key, const std::string&) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

TEST(Settings, SaveWritesIntegersFirstThenTexts) {
    RecordingStore store;
    Settings().Save(store);
    EXPECT_EQ(store.keys,
              (std::vector<std::string>{"UseProxy", "NeedPassWD", "DelDownloadedFile", "ProxyAddr",
                                        "ProxyUser", "ProxyPassWD", "DownloadDir"}));
}

TEST(Settings, CredentialsOnlyWithProxy) {
    const std::vector<std::tuple<int, int, bool>> cases = {
        {0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, true}, {7, -1, true}};
    for (const auto& [useProxy, needPassword, expected] : cases) {
        Settings settings;
        settings.proxy.useProxy = useProxy;
        settings.proxy.needPassword = needPassword;
        EXPECT_EQ(settings.proxy.CredentialsInUse(), expected) << useProxy << "/" << needPassword;
    }
}

} // namespace
} // namespace brelox
