#include "encoding/program_path.h"
#include "model/utf8_path.h"

#include <string>
#include <windows.h>

namespace brelox {

const char kPathSeparator = '\\';
const char* const kEngineFileName = "engine.dll";

namespace {

constexpr DWORD kFirstBufferSize = MAX_PATH;
constexpr DWORD kLargestBufferSize = 32768; // the longest path Windows has

} // namespace

std::string ProgramDirectory() {
    // The module name is cut to the buffer without a word of failure, so the buffer grows until
    // the name fits.
    std::wstring name(kFirstBufferSize, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() >= kLargestBufferSize) {
            return {};
        }
        name.resize(name.size() * 2);
    }
    return Utf8Text(std::filesystem::path(name).parent_path());
}

} // namespace brelox
