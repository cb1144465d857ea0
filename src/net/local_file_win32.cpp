/*
 * Implements CLocalFile with Windows handles, passing each UTF-8 path through WideFromUtf8. A
 * file's identity is its volume serial number with its 64-bit file index, read only from handles
 * that are neither reparse points nor directories. Every failing call keeps GetLastError's code in
 * Native for AlreadyExists and LastErrorText. Removal marks the file for deletion through a handle
 * whose identity was checked first.
 */
#include "model/wide_text_win32.h"
#include "net/local_file.h"

#include <windows.h>

namespace brelox {

namespace {

// Windows writes at most this much in one call.
constexpr std::size_t kLargestWrite = 1u << 30;

// The system allocates the buffer and LocalFree releases it. Trailing line breaks, spaces and
// periods are cut. A code with no message, or a message made only of such characters, becomes
// "system error" followed by the code's number.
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

// The error a file that is no longer the task's own reports.
constexpr DWORD kNotOurFile = ERROR_FILE_EXISTS;

// The file behind `file` when it is a plain file, not a link or other reparse point.
bool PlainFileIdentity(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    identity.device = info.dwVolumeSerialNumber;
    // Example: a high part of 0x1 and a low part of 0x2 give the index 0x100000002.
    identity.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// Opens what stands at `path` itself, a link not followed.
HANDLE OpenItself(const std::string& path, DWORD access, DWORD share) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction as itself, and PlainFileIdentity then
    // refuses it.
    return CreateFileW(WideFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

bool CLocalFile::Create(const std::string& path) {
    path_ = path;
    // CREATE_NEW fails on anything at the name, a link included.
    native_->file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    native_->error = native_->file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (native_->file != INVALID_HANDLE_VALUE) {
        // The result is not checked, so when the information cannot be read identity_ keeps
        // whatever it held.
        PlainFileIdentity(native_->file, identity_);
    }
    return native_->file != INVALID_HANDLE_VALUE;
}

bool CLocalFile::Reopen(const std::string& path, const FileIdentity& own) {
    path_ = path;
    native_->file = OpenItself(path, GENERIC_WRITE, FILE_SHARE_READ);
    native_->error = native_->file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    FileIdentity found;
    if (native_->file == INVALID_HANDLE_VALUE || !PlainFileIdentity(native_->file, found) ||
        !(found == own)) {
        Close();
        // ERROR_FILE_EXISTS replaces the open error here, so on this system AlreadyExists()
        // reports true after any failed Reopen.
        native_->error = kNotOurFile;
        return false;
    }
    identity_ = own;
    LARGE_INTEGER none{};
    LARGE_INTEGER end{};
    // Moving zero bytes from the end places the next write after the old contents and also returns
    // the file's size in end.
    if (!SetFilePointerEx(native_->file, none, &end, FILE_END)) {
        native_->error = GetLastError();
        Close();
        return false;
    }
    sizeAtOpening_ = static_cast<std::uint64_t>(end.QuadPart);
    return true;
}

bool CLocalFile::Truncate() {
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the current pointer, so the pointer has to be moved to the start first.
    if (!SetFilePointerEx(native_->file, start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(native_->file)) {
        native_->error = GetLastError();
        return false;
    }
    return true;
}

bool CLocalFile::AlreadyExists() const {
    return native_->error == ERROR_FILE_EXISTS || native_->error == ERROR_ALREADY_EXISTS;
}

bool CLocalFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a DWORD length, so larger buffers go in pieces: 3 GiB is written as
        // three 1 GiB calls.
        const auto piece = static_cast<DWORD>(size < kLargestWrite ? size : kLargestWrite);
        DWORD written = 0;
        if (!WriteFile(native_->file, data, piece, &written, nullptr)) {
            native_->error = GetLastError();
            return false;
        }
        // A call that writes no bytes without reporting an error is taken as a full disk, which
        // also keeps the loop from spinning.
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
    const bool open = native_->file != INVALID_HANDLE_VALUE;
    Close();
    // Removal only follows a file this object held open. The handle is closed first because it
    // shares reading only, and a DELETE open would be refused while it stayed open.
    if (open) {
        RemoveOwnFile(path_, identity_);
    }
}

std::string CLocalFile::LastErrorText() const {
    return SystemMessage(native_->error);
}

// The file is marked for deletion through the handle that was checked, so no other file that
// takes the name in between can be removed instead.
bool RemoveOwnFile(const std::string& path, const FileIdentity& own) {
    const HANDLE file =
        OpenItself(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FileIdentity found;
    // The file disappears once its last handle closes, which is here at CloseHandle unless other
    // handles still hold it.
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool removed =
        PlainFileIdentity(file, found) && found == own &&
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(file);
    return removed;
}

} // namespace brelox
