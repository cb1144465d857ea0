/*
 * Keeps integer and text settings in two separate maps, so a key written as an int is seen by
 * Contains but not by ReadText, and the reverse. Each read returns the caller's fallback when the
 * key is absent, and each write overwrites any earlier value.
 */
#pragma once

#include "model/settings.h"

#include <map>
#include <string>

namespace brelox::testing {

// A settings store in memory, for tests that need a store but not the platform's.
class MemorySettingsStore : public ISettingsStore {
public:
    bool Contains(const std::string& key) const override {
        return ints.contains(key) || texts.contains(key);
    }
    int ReadInt(const std::string& key, int fallback) const override {
        const auto found = ints.find(key);
        return found == ints.end() ? fallback : found->second;
    }
    std::string ReadText(const std::string& key, const std::string& fallback) const override {
        const auto found = texts.find(key);
        return found == texts.end() ? fallback : found->second;
    }
    void WriteInt(const std::string& key, int value) override { ints[key] = value; }
    void WriteText(const std::string& key, const std::string& value) override {
        texts[key] = value;
    }

    // Public, so the stored values can be set or read directly without going through the
    // interface.
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
};

} // namespace brelox::testing
