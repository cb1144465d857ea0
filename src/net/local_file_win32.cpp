#include "model/wide_text_win32.h"
#include "net/local_file.h"

#include <windows.h>

namespace brelox {

namespace {

// Windows writes at most this much in one call.
constexpr std::size_t kLargestWrite = 1u << 30;

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : Utf8FromWide(message);
}

} // namespace

struct CLocalFile::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
};

CLocalFile::CLocalFile() : native_(std::make_unique<Native>()) {}

CLocalFile::~CLocalFile() {
    Close();
}

bool CLocalFile::Open(const std::string& path) {
    path_ = path;
    native_->file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    native_->error = native_->file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return native_->file != INVALID_HANDLE_VALUE;
}

bool CLocalFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const auto piece = static_cast<DWORD>(size < kLargestWrite ? size : kLargestWrite);
        DWORD written = 0;
        if (!WriteFile(native_->file, data, piece, &written, nullptr)) {
            native_->error = GetLastError();
            return false;
        }
        if (written == 0) {
            native_->error = ERROR_DISK_FULL;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool CLocalFile::Close() {
    if (native_->file == INVALID_HANDLE_VALUE) {
        return true;
    }
    const bool closed = CloseHandle(native_->file) != 0;
    if (!closed) {
        native_->error = GetLastError();
    }
    native_->file = INVALID_HANDLE_VALUE;
    return closed;
}

void CLocalFile::Discard() {
    const bool regular =
        native_->file != INVALID_HANDLE_VALUE && GetFileType(native_->file) == FILE_TYPE_DISK;
    Close();
    if (regular) {
        DeleteFileW(WideFromUtf8(path_).c_str());
    }
}

std::string CLocalFile::LastErrorText() const {
    return SystemMessage(native_->error);
}

} // namespace brelox
