#include "net/local_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brelox {

struct CLocalFile::Native {
    int fd = -1;
    int error = 0;
};

CLocalFile::CLocalFile() : native_(std::make_unique<Native>()) {}

CLocalFile::~CLocalFile() {
    Close();
}

bool CLocalFile::Open(const std::string& path) {
    path_ = path;
    native_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    native_->error = native_->fd < 0 ? errno : 0;
    return native_->fd >= 0;
}

bool CLocalFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(native_->fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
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
    native_->fd = -1;
    return closed;
}

void CLocalFile::Discard() {
    struct stat info {};
    const bool regular =
        native_->fd >= 0 && fstat(native_->fd, &info) == 0 && S_ISREG(info.st_mode);
    Close();
    if (regular) {
        ::unlink(path_.c_str());
    }
}

std::string CLocalFile::LastErrorText() const {
    return std::strerror(native_->error);
}

} // namespace brelox
