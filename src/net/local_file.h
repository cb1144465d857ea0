#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace brelox {

// The file a download writes: created or truncated, written only, closed once.
class CLocalFile {
public:
    CLocalFile();
    ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    // `path` is UTF-8.
    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size);
    // Some file systems report a failed write only here.
    bool Close();
    // Closes the file and removes it: a file that could not be written whole is of no use to
    // anyone. A device (/dev/full, NUL) is not ours to remove.
    void Discard();

    const std::string& Path() const { return path_; }
    // The system's words for the last failure.
    std::string LastErrorText() const;

private:
    struct Native; // the system's handle and error number
    std::string path_;
    std::unique_ptr<Native> native_;
};

} // namespace brelox
