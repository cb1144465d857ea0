/*
 * Checks CRegistrySettingsStore through Settings::Load and Save against the real registry, under a
 * program name built from the test process's id. Raw Win32 calls read and write the Config key
 * directly, so value types, stored bytes and values written by other tools are checked apart from
 * the store's own reading. Each test deletes the program key before and after it runs, and the
 * last test checks key naming and folder lookup without touching the registry.
 */
#include "model/registry_settings_store_win32.h"
#include "model/wide_text_win32.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace brelox {
namespace {

// One value as read back raw: its registry type code and its bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The store under a program name of the test's own, read and cleared through the registry's own
// calls, so that the real program's key is never touched.
class RegistrySettingsStoreTest : public ::testing::Test {
protected:
    // Deleting before each test as well as after means every test begins with no stored values.
    void SetUp() override { DeleteTestKey(); }
    void TearDown() override { DeleteTestKey(); }

    void DeleteTestKey() {
        // The company key stays: wine creates a path one key at a time, so deleting the company
        // key while it is empty could pull it from under another test process that has just
        // created it on the way to its own key, and that process's write would be lost. The
        // tests run in a wine prefix of their own, which goes with everything in it.
        RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
    }

    static std::wstring ProgramKey() {
        return WideFromUtf8(std::string(kRegistryCompanyKey) + '\\' + kProgram);
    }

    static std::wstring ConfigKey() { return ProgramKey() + L"\\Config"; }

    // Values are enumerated by index until RegEnumValueW fails, which ends the loop at the last
    // value; a missing Config key gives an empty map.
    std::map<std::string, RawValue> StoredValues() const {
        std::map<std::string, RawValue> values;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, ConfigKey().c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return values;
        }
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            // Both lengths are reset on every pass because the call overwrites them; nameLength
            // comes back without the terminating zero, so the wide string holds only the name.
            DWORD nameLength = 256;
            BYTE data[4096];
            DWORD size = sizeof data;
            DWORD type = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) !=
                ERROR_SUCCESS) {
                break;
            }
            values[Utf8FromWide(std::wstring(name, nameLength))] = {
                type, std::vector<BYTE>(data, data + size)};
        }
        RegCloseKey(key);
        return values;
    }

    // Creates the Config key if needed and writes bypassing the store; the ASSERT returns from
    // this function on failure, not from the test.
    static void RawWrite(const std::string& name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ConfigKey().c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, WideFromUtf8(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                       size);
        RegCloseKey(key);
    }

    // Gives 0 unless the data is exactly one DWORD of four bytes.
    static DWORD Number(const RawValue& value) {
        DWORD number = 0;
        if (value.data.size() == sizeof number) {
            std::copy(value.data.begin(), value.data.end(), reinterpret_cast<BYTE*>(&number));
        }
        return number;
    }

    // Reads the bytes as UTF-16 units, ignoring an odd last byte, expects at least one terminating
    // zero, and strips every trailing zero before converting.
    static std::string Text(const RawValue& value) {
        std::wstring text(value.data.size() / 2, L'\0');
        std::copy(value.data.begin(), value.data.begin() + static_cast<long>(text.size() * 2),
                  reinterpret_cast<BYTE*>(text.data()));
        EXPECT_TRUE(!text.empty() && text.back() == L'\0') << "a text is stored with its zero";
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        return Utf8FromWide(text);
    }

    // The tests run side by side in one wine prefix, each in a process of its own: each keeps
    // its own key, so no test sees another's values.
    static inline const std::string kProgram =
        "brelox-registry-store-test-" + std::to_string(GetCurrentProcessId());
};

// A first Load with nothing stored fills in defaults, DownloadDir taken from the folder passed in,
// and writes only a client identifier of decimal digits no greater than 32767.
TEST_F(RegistrySettingsStoreTest, FirstStartTakesDefaultsAndWritesOnlyTheClientId) {
    Settings settings;
    CRegistrySettingsStore store(kProgram);
    settings.Load(store, "C:\\Users\\me\\AppData\\Local");

    EXPECT_EQ(settings.proxy, ProxySettings{});
    EXPECT_EQ(settings.DelDownloadedFile, 1);
    EXPECT_EQ(settings.DownloadDir, "C:\\Users\\me\\AppData\\Local");
    const auto stored = StoredValues();
    ASSERT_EQ(stored.size(), 1u) << "only the client identifier is written";
    ASSERT_TRUE(stored.contains("ID"));
    EXPECT_EQ(stored.at("ID").type, static_cast<DWORD>(REG_SZ));
    const std::string id = Text(stored.at("ID"));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_LE(std::stoi(id), 32767);
}

TEST_F(RegistrySettingsStoreTest, SavedValuesHaveTheirRegistryTypesAndComeBack) {
    Settings saved;
    // Non-ASCII UTF-8 texts check the conversion to UTF-16 and back, for the stored bytes and for
    // Load alike.
    saved.proxy = {true, "127.0.0.1:3128", true, "J\xC3\xBCrgen",
                   "p\xC3\xA4ss \xE6\x97\xA5\xE6\x9C\xAC"};
    saved.DelDownloadedFile = 0;
    saved.DownloadDir = "D:\\Vid\xC3\xA9os\\\xF0\x9F\x8E\xAC";
    {
        CRegistrySettingsStore store(kProgram);
        saved.Save(store);
    }

    const auto stored = StoredValues();
    // Both flags and DelDownloadedFile must be stored as REG_DWORD; each text must be REG_SZ
    // holding the same characters.
    const std::map<std::string, DWORD> numbers = {
        {"UseProxy", 1}, {"NeedPassWD", 1}, {"DelDownloadedFile", 0}};
    for (const auto& [name, number] : numbers) {
        ASSERT_TRUE(stored.contains(name)) << name;
        EXPECT_EQ(stored.at(name).type, static_cast<DWORD>(REG_DWORD)) << name;
        EXPECT_EQ(Number(stored.at(name)), number) << name;
    }
    const std::map<std::string, std::string> texts = {{"ProxyAddr", saved.proxy.proxyAddress},
                                                      {"ProxyUser", saved.proxy.proxyUser},
                                                      {"ProxyPassWD", saved.proxy.proxyPassword},
                                                      {"DownloadDir", saved.DownloadDir}};
    for (const auto& [name, text] : texts) {
        ASSERT_TRUE(stored.contains(name)) << name;
        EXPECT_EQ(stored.at(name).type, static_cast<DWORD>(REG_SZ)) << name;
        EXPECT_EQ(Text(stored.at(name)), text) << name;
    }

    Settings loaded;
    CRegistrySettingsStore store(kProgram);
    // DownloadDir is stored, so the default folder given here is never taken.
    loaded.Load(store, "unused");
    EXPECT_EQ(loaded.proxy, saved.proxy);
    EXPECT_EQ(loaded.DelDownloadedFile, 0);
    EXPECT_EQ(loaded.DownloadDir, saved.DownloadDir);
}

TEST_F(RegistrySettingsStoreTest, ValuesWrittenByOthersAreReadAndAbsentOnesTakeDefaults) {
    // All bits set: any nonzero number must read as true.
    const DWORD useProxy = 0xFFFFFFFF;
    RawWrite("UseProxy", REG_DWORD, &useProxy, sizeof useProxy);
    const std::wstring address = L"proxy.example:8080";
    // Sizes are in bytes: two per UTF-16 unit, plus two for the terminating zero.
    RawWrite("ProxyAddr", REG_SZ, address.c_str(), static_cast<DWORD>(address.size() * 2 + 2));
    // Without its terminating zero, as some tools store a string.
    const std::wstring user = L"alice";
    RawWrite("ProxyUser", REG_SZ, user.c_str(), static_cast<DWORD>(user.size() * 2));
    const std::wstring id = L"4711";
    // An identifier already present must be read as it is rather than replaced.
    RawWrite("ID", REG_SZ, id.c_str(), static_cast<DWORD>(id.size() * 2 + 2));

    Settings settings;
    CRegistrySettingsStore store(kProgram);
    settings.Load(store, "C:\\data");

    EXPECT_TRUE(settings.proxy.useProxy) << "every nonzero number counts as set";
    EXPECT_EQ(settings.proxy.proxyAddress, "proxy.example:8080");
    EXPECT_EQ(settings.proxy.proxyUser, "alice");
    EXPECT_FALSE(settings.proxy.needPassword);
    EXPECT_EQ(settings.DelDownloadedFile, 1) << "downloads are deleted unless told otherwise";
    EXPECT_EQ(settings.DownloadDir, "C:\\data");
    EXPECT_EQ(ReadClientId(store), "4711") << "a stored identifier stays";
    // Contains reports only values that are present; ProxyPassWD was never written.
    EXPECT_TRUE(store.Contains("ProxyUser"));
    EXPECT_FALSE(store.Contains("ProxyPassWD"));
}

// KeyPath places the program's Config key under the company key, ProgramName is the test binary's
// own name, and a local application data folder is always found.
TEST(RegistrySettingsStoreNames, KeyIsNamedForTheProgramAndFoldersAreFound) {
    EXPECT_EQ(CRegistrySettingsStore("brelox").KeyPath(),
              L"Software\\Brelox video converter\\brelox\\Config");
    EXPECT_EQ(ProgramName(), "brelox_core_tests");
    EXPECT_FALSE(LocalAppDataDirectory().empty());
}

} // namespace
} // namespace brelox
