#pragma once

#include "model/task.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brelox {

// The file a download writes: created by the download itself, or its own file from an earlier
// attempt, never anything else that stands at its name. Written only, closed once.
class CLocalFile {
public:
    CLocalFile();
    ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    // Creates a new file at `path` (UTF-8). Fails when anything stands there already, a link
    // included, which is then left as it is: AlreadyExists() tells that case apart.
    bool Create(const std::string& path);
    // Opens the file at `path` when it is still the file `own` (not a link to it), its contents
    // kept and the next write going after them; fails and leaves whatever stands there otherwise.
    bool Reopen(const std::string& path, const FileIdentity& own);
    // The bytes the file held when it was reopened (0 for a new one).
    std::uint64_t SizeAtOpening() const { return sizeAtOpening_; }
    // Empties the open file; the next write goes to its start.
    bool Truncate();
    bool AlreadyExists() const;
    // The open file's identity.
    const FileIdentity& Identity() const { return identity_; }

    bool Write(const char* data, std::size_t size);
    // Some file systems report a failed write only here.
    bool Close();
    // Closes the file and removes it, if its name still leads to it: a file that could not be
    // written whole is of no use to anyone.
    void Discard();

    const std::string& Path() const { return path_; }
    // The system's words for the last failure.
    std::string LastErrorText() const;

private:
    struct Native; // the system's handle and error number
    std::string path_;
    FileIdentity identity_;
    std::uint64_t sizeAtOpening_ = 0;
    std::unique_ptr<Native> native_;
};

// Removes the file at `path` only when it is the file `own` itself (not a link to it). True when
// it was removed.
bool RemoveOwnFile(const std::string& path, const FileIdentity& own);

} // namespace brelox
