/*
 * Keeps the program's settings as named values under one HKEY_CURRENT_USER key, opening that key
 * for each access and closing it again. Reads fetch the raw bytes with their registry type, then
 * turn them into a number or UTF-8 text. A number stored as text reads as that number, and a DWORD
 * read as text gives its decimal digits. Writes create the key when it is missing. Free functions
 * also derive the program's own key name from the executable and find the local application-data
 * folder.
 */
#include "model/registry_settings_store_win32.h"

#include "model/wide_text_win32.h"

#include <charconv>
#include <shlobj.h>
#include <vector>
#include <windows.h>

namespace brelox {

namespace {

// The raw value of `name` under `keyPath`, with its registry type; false when absent.
bool QueryValue(const std::wstring& keyPath, const std::string& name, DWORD& type,
                std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    const std::wstring valueName = WideFromUtf8(name);
    // The first query asks only for the size. The second fills a buffer of that size and sets
    // `size` to the bytes it wrote, which the final resize keeps; if the second query fails, the
    // function returns false.
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data.resize(size);
        status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size);
        data.resize(size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::wstring WideValue(const std::vector<BYTE>& data) {
    // An odd byte count drops its last byte: 7 bytes give 3 characters, and only 6 bytes are
    // copied.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(text.size() * 2),
              reinterpret_cast<BYTE*>(text.data()));
    // A stored string may or may not end with its terminating zero.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

void SetValue(const std::wstring& keyPath, const std::string& name, DWORD type, const void* data,
              DWORD size) {
    HKEY key = nullptr;
    // This opens the key, creating it and any missing parent keys. If that fails, nothing is
    // written and no error is reported.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, WideFromUtf8(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

} // namespace

CRegistrySettingsStore::CRegistrySettingsStore(const std::string& programName)
    : keyPath_(WideFromUtf8(std::string(kRegistryCompanyKey) + '\\' + programName + '\\' +
                            kRegistrySection)) {}

bool CRegistrySettingsStore::Contains(const std::string& key) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    return QueryValue(keyPath_, key, type, data);
}

int CRegistrySettingsStore::ReadInt(const std::string& key, int fallback) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(keyPath_, key, type, data)) {
        return fallback;
    }
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&value));
        // A DWORD above INT_MAX wraps around: 4294967295 reads as -1. Because WriteInt casts back
        // the same way, negative numbers round-trip.
        return static_cast<int>(value);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // A number someone stored as text still counts as that number.
        const std::string text = Utf8FromWide(WideValue(data));
        int value = 0;
        // The whole text must parse. "12 " and "+5" both give the fallback, while "-3" gives -3.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() ? value : fallback;
    }
    return fallback;
}

bool CRegistrySettingsStore::HoldsNumber(const std::string& key) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    return QueryValue(keyPath_, key, type, data) && type == REG_DWORD;
}

std::string CRegistrySettingsStore::ReadText(const std::string& key,
                                             const std::string& fallback) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(keyPath_, key, type, data)) {
        return fallback;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        return Utf8FromWide(WideValue(data));
    }
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&value));
        // The DWORD is printed unsigned, so a stored -1 reads as "4294967295".
        return std::to_string(value);
    }
    return fallback;
}

void CRegistrySettingsStore::WriteInt(const std::string& key, int value) {
    const auto number = static_cast<DWORD>(value);
    SetValue(keyPath_, key, REG_DWORD, &number, sizeof number);
}

void CRegistrySettingsStore::WriteText(const std::string& key, const std::string& value) {
    const std::wstring text = WideFromUtf8(value);
    // The size counts the terminating zero.
    SetValue(keyPath_, key, REG_SZ, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::string ProgramName() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        // A result as long as the buffer means the path was cut short, so the buffer doubles and
        // the call repeats: 260, 520, 1040, and so on.
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind(L'.');
    // A dot at position zero is kept, so ".tool" stays whole while "brelox.exe" becomes "brelox".
    if (dot != std::wstring::npos && dot > 0) {
        name.resize(dot);
    }
    return Utf8FromWide(name);
}

std::string LocalAppDataDirectory() {
    wchar_t* path = nullptr;
    std::string directory;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path) == S_OK) {
        directory = Utf8FromWide(path);
    }
    // CoTaskMemFree accepts null, so the buffer is freed whether the lookup succeeded or not.
    CoTaskMemFree(path);
    return directory;
}

} // namespace brelox
