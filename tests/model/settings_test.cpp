/*
 * Tests settings persistence through CQtSettingsStore against a real QSettings file kept in a
 * temporary home, and the order of writes through a recording store. Each fixture test points the
 * native user-scope QSettings path at home/config and sets XDG_DATA_HOME to home/data before any
 * store opens. StoredValues and FilePath open the same organization and application name as the
 * store, so they see exactly what it wrote. The checks cover the file's 0600 mode, how hand-edited
 * flags and folders load without the file being rewritten, defaults and the client identifier on
 * first start, round trips, the clamped count of conversions, and when proxy credentials count.
 */
#include "model/qt_settings_store.h"
#include "support/test_support.h"

#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace brelox {
namespace {

// The real store, in a home of its own.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the temporary home and XDG_DATA_HOME already
    // exist when the path is set. Every QSettings opened later in the test, the store's included,
    // then resolves into home/config.
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(home / "config"));
    }

    // Reads every key back through a separate QSettings on the same file. Keys come back with
    // their group, such as "Config/ID", and every value comes back as text.
    std::map<std::string, std::string> StoredValues() {
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope,
                      QString::fromUtf8(kSettingsOrganization), QStringLiteral("brelox"));
        std::map<std::string, std::string> values;
        for (const auto& key : raw.allKeys()) {
            values[key.toStdString()] = raw.value(key).toString().toStdString();
        }
        return values;
    }

    std::string FilePath() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                         QString::fromUtf8(kSettingsOrganization), QStringLiteral("brelox"))
            .fileName()
            .toStdString();
    }

    // Keeps the permission bits together with the set-id and sticky bits, so a stray extra bit
    // also fails the 0600 checks. A path that stat cannot reach gives 0, which fails them as well.
    static unsigned ModeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    testing::TempDir home;
    // Declared after home, so it is built from an existing directory and, because members are
    // destroyed in reverse order, restored before that directory goes.
    testing::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", home / "data"};
};

// Turns on both proxy flags so that the user and password count as in use, as CredentialsInUse
// requires.
Settings WithProxyPassword() {
    Settings settings;
    settings.proxy.useProxy = true;
    settings.proxy.needPassword = true;
    settings.proxy.proxyUser = "user";
    settings.proxy.proxyPassword = "s3cret";
    return settings;
}

// The file holds the proxy password in clear.
TEST_F(SettingsStoreTest, FileIsOwnerOnlyFromItsFirstWrite) {
    const std::string path = FilePath();
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        Settings settings;
        // The mode is checked after this first write, so the file must be created owner-only
        // rather than tightened later.
        settings.Load(store, "/unused"); // writes the client identifier
        EXPECT_EQ(ModeOf(path), 0600u) << "before the values reach it";
        WithProxyPassword().Save(store);
        // Sync flushes before the store is destroyed, and the check after the block sees the mode
        // as it stands after the last write.
        store.Sync();
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_NE(testing::ReadFile(path).find("ProxyPassWD=s3cret"), std::string::npos);
}

TEST_F(SettingsStoreTest, LaxFileIsTightenedOnTheNextSave) {
    const std::string path = FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A file readable by group and others, holding an old password. A single Save must bring it to
    // 0600 and replace that password.
    testing::WriteFile(path, "[Config]\nID=77\nProxyPassWD=old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        WithProxyPassword().Save(store);
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_NE(testing::ReadFile(path).find("ProxyPassWD=s3cret"), std::string::npos);
}

struct HandEditedCase {
    const char* written; // the value in the file
    int flag;            // what a flag with the default 0 reads as; the default 1 likewise
    int flagDefaultOne;
};

// A file edited by hand: flags are "1"/"true" or "0"/"false", anything else is the default; a
// download folder must be absolute. Loading never writes back what it could not read.
TEST_F(SettingsStoreTest, HandEditedValuesLoadAsFlagsOrDefaultsAndStayInTheFile) {
    // Each row gives the text written, what a flag whose default is 0 reads as, and what
    // DelDownloadedFile, whose default is 1, reads as. For example, "yes" is neither accepted
    // spelling, so UseProxy and NeedPassWD fall back to 0 and DelDownloadedFile falls back to 1.
    // "TRUE " fails in the same way because of its case and its trailing space.
    const HandEditedCase flags[] = {{"true", 1, 1}, {"1", 1, 1},   {"false", 0, 0},
                                    {"0", 0, 0},    {"yes", 0, 1}, {"2", 0, 1},
                                    {"", 0, 1},     {"-1", 0, 1},  {"TRUE ", 0, 1}};
    // None of these is an absolute path, so each must give way to the default folder passed to
    // Load.
    const char* const badFolders[] = {"", "~/Videos", "Videos", "./x", "garbage \xFF"};
    const std::string path = FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    for (const auto& flag : flags) {
        for (const char* folder : badFolders) {
            // ID=77 is a nonzero client identifier, so Load has no identifier to write. Without it
            // the file would change, and the byte comparison below would fail for that reason
            // instead.
            const std::string text = std::string("[Config]\nID=77\nUseProxy=") + flag.written +
                                     "\nNeedPassWD=" + flag.written +
                                     "\nDelDownloadedFile=" + flag.written +
                                     "\nDownloadDir=" + folder + "\n";
            testing::WriteFile(path, text);
            Settings settings;
            {
                CQtSettingsStore store(QStringLiteral("brelox"));
                settings.Load(store, "/default/videos");
            }
            EXPECT_EQ(settings.proxy.useProxy, flag.flag != 0) << flag.written;
            EXPECT_EQ(settings.proxy.needPassword, flag.flag != 0) << flag.written;
            EXPECT_EQ(settings.DelDownloadedFile, flag.flagDefaultOne) << flag.written;
            EXPECT_EQ(settings.DownloadDir, "/default/videos") << folder;
            // The file must be byte for byte as written, so nothing that was read back as a
            // default was stored in its place.
            EXPECT_EQ(testing::ReadFile(path), text) << "loading wrote to the file";
        }
    }
    // An absolute folder is kept as written, space included.
    testing::WriteFile(path, "[Config]\nID=77\nDownloadDir=/data/My Videos\n");
    Settings settings;
    CQtSettingsStore store(QStringLiteral("brelox"));
    settings.Load(store, "/default/videos");
    EXPECT_EQ(settings.DownloadDir, "/data/My Videos");
}

TEST_F(SettingsStoreTest, FirstStartTakesDefaultsAndWritesOnlyTheClientId) {
    Settings settings;
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        // With XDG_DATA_HOME set to home/data, this default folder is home/data, which the check
        // below expects.
        settings.Load(store, LocalAppDataDirectory());
    }
    EXPECT_EQ(settings.proxy, ProxySettings{});
    EXPECT_EQ(settings.DelDownloadedFile, 1);
    EXPECT_EQ(settings.DownloadDir, home / "data");

    const auto stored = StoredValues();
    // The defaults stay in memory only; nothing but the identifier reaches the file until a Save.
    ASSERT_EQ(stored.size(), 1u) << "only the client identifier is written";
    const std::string id = stored.at("Config/ID");
    ASSERT_FALSE(id.empty());
    // The identifier must be a plain decimal number no larger than 32767. For example, "12345"
    // passes, while "-4" fails on its sign.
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
        // Written before Save, so this checks that Save leaves the identifier alone and that a
        // later Load keeps it instead of making a new one.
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
        // An identifier of "0" counts as none, so the Load below must write a new one in its
        // place.
        WriteClientId(store, "0");
        Settings settings;
        settings.Load(store, "/unused");
    }
    EXPECT_NE(StoredValues().at("Config/ID"), "0");
}

// The order in which values reach the store.
class RecordingStore : public ISettingsStore {
public:
    // Reports no key present and returns every fallback, so Save sees a store that behaves as
    // empty. Each write records only its key, in call order.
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

// The count is kept within this machine's cores; what is no count at all runs one at a time.
TEST_F(SettingsStoreTest, ConversionsAtOnceComesBackWithinTheCores) {
    const int most = MaxConversionsAtOnce();
    // Each pair is a stored text and the count Load must give. "2" is kept unless the machine has
    // fewer cores; anything below 1, or not wholly a number, gives 1; and most + 8 is cut down to
    // most.
    const std::vector<std::pair<std::string, int>> stored = {{"2", std::min(2, most)},
                                                             {"1", 1},
                                                             {"0", 1},
                                                             {"-3", 1},
                                                             {"2x", 1},
                                                             {"abc", 1},
                                                             {"", 1},
                                                             {std::to_string(most + 8), most}};
    for (const auto& [text, expected] : stored) {
        {
            // Written through a raw QSettings in its own scope, so it is closed before the store
            // opens the file. It is stored as text, so the store has to parse it.
            QSettings raw(QSettings::NativeFormat, QSettings::UserScope,
                          QString::fromUtf8(kSettingsOrganization), QStringLiteral("brelox"));
            raw.setValue(QStringLiteral("Config/ConversionsAtOnce"), QString::fromStdString(text));
        }
        CQtSettingsStore store(QStringLiteral("brelox"));
        Settings settings;
        settings.Load(store, "/unused");
        EXPECT_EQ(settings.ConversionsAtOnce, expected) << "stored \"" << text << '"';
    }
    Settings saved;
    saved.ConversionsAtOnce = most;
    {
        CQtSettingsStore store(QStringLiteral("brelox"));
        saved.Save(store);
    }
    CQtSettingsStore store(QStringLiteral("brelox"));
    Settings loaded;
    loaded.Load(store, "/unused");
    EXPECT_EQ(loaded.ConversionsAtOnce, most);
    // Back at one, the store says so, rather than keeping the old count.
    loaded.ConversionsAtOnce = 1;
    loaded.Save(store);
    EXPECT_EQ(StoredValues().at("Config/ConversionsAtOnce"), "1");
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
