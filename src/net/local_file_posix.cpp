/*
 * Implements CLocalFile with POSIX file descriptors. Create and Reopen record the path and the
 * file's device and inode pair. Discard and RemoveOwnFile later compare that pair with what lstat
 * finds at the path before unlinking. Every failing call stores its errno in Native, where
 * AlreadyExists and LastErrorText read it. Close may run any number of times, the destructor's
 * call included.
 */
#include "net/local_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brelox {
namespace {

// Reopen reports this in place of the open error whenever the path no longer leads to the own
// file, so AlreadyExists() stays false after such a failure.
constexpr int kStaleFile = ESTALE;

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What stands at `path` itself, a link not followed.
bool IsOwnFileAt(const std::string& path, const FileIdentity& own) {
    // lstat describes a link itself, so a link to the own file fails the S_ISREG test.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IdentityOf(info) == own;
}

} // namespace

struct CLocalFile::Native {
    int fd = -1;
    int error = 0;
};

CLocalFile::CLocalFile() : native_(std::make_unique<Native>()) {}

CLocalFile::~CLocalFile() {
    Close();
}

bool CLocalFile::Create(const std::string& path) {
    path_ = path;
    // Exclusive and without following a link: whatever appeared at the name since the task was
    // added (a user's file, a link to one) is not ours to overwrite.
    native_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    native_->error = native_->fd < 0 ? errno : 0;
    struct stat info {};
    if (native_->fd >= 0 && ::fstat(native_->fd, &info) == 0) {
        identity_ = IdentityOf(info);
    }
    return native_->fd >= 0;
}

bool CLocalFile::Reopen(const std::string& path, const FileIdentity& own) {
    path_ = path;
    native_->fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    native_->error = native_->fd < 0 ? errno : 0;
    struct stat info {};
    const bool ours = native_->fd >= 0 && ::fstat(native_->fd, &info) == 0 &&
                      S_ISREG(info.st_mode) && IdentityOf(info) == own;
    if (!ours) {
        Close();
        native_->error = kStaleFile;
        return false;
    }
    identity_ = own;
    const off_t end = ::lseek(native_->fd, 0, SEEK_END);
    if (end < 0) {
        native_->error = errno;
        Close();
        return false;
    }
    sizeAtOpening_ = static_cast<std::uint64_t>(end);
    return true;
}

bool CLocalFile::Truncate() {
    // ftruncate leaves the offset where it was. Without the seek, the next write would land past
    // the new end and leave a gap of zeros.
    if (::ftruncate(native_->fd, 0) != 0 || ::lseek(native_->fd, 0, SEEK_SET) != 0) {
        native_->error = errno;
        return false;
    }
    return true;
}

bool CLocalFile::AlreadyExists() const {
    return native_->error == EEXIST;
}

bool CLocalFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(native_->fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes with bytes still left is taken as a full disk, which also keeps the
        // loop from spinning forever.
        if (written <= 0) {
            native_->error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CLocalFile::Close() {
    if (native_->fd < 0) {
        return true;
    }
    const bool closed = ::close(native_->fd) == 0;
    if (!closed) {
        native_->error = errno;
    }
    // The descriptor is forgotten even when close fails, so a later Close, such as the
    // destructor's, returns true without closing the same number again.
    native_->fd = -1;
    return closed;
}

void CLocalFile::Discard() {
    // Only a file this object had open is removed. After a failed Create, the name belongs to
    // something else and must stay.
    const bool open = native_->fd >= 0;
    Close();
    if (open) {
        RemoveOwnFile(path_, identity_);
    }
}

std::string CLocalFile::LastErrorText() const {
    return std::strerror(native_->error);
}

bool RemoveOwnFile(const std::string& path, const FileIdentity& own) {
    return IsOwnFileAt(path, own) && ::unlink(path.c_str()) == 0;
}

} // namespace brelox
