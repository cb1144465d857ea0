/*
 * Removes temporary folders, reads and writes whole files as raw bytes through UTF-8 paths, and
 * makes or checks clips by running the engine through RunProgram.
 */
#include "support/test_support.h"

#include "model/utf8_path.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brelox::testing {

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void MakeClip(const std::string& path, int seconds) {
    const std::string length = std::to_string(seconds);
    // Both lavfi sources last `seconds`, -shortest ends the output with the shorter stream, and -y
    // overwrites an existing file.
    const int status = RunProgram({kEnginePath, "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25:duration=" + length, "-f", "lavfi",
                                   "-i", "sine=frequency=440:duration=" + length, "-c:v", "mpeg4",
                                   "-c:a", "aac", "-shortest", path});
    if (status != 0) {
        throw std::runtime_error("FFmpeg could not make the clip " + path);
    }
}

bool FfmpegCanRead(const std::string& path) {
    // Decoding every stream to nothing fails on a damaged or empty file.
    return RunProgram({kEnginePath, "-v", "error", "-i", path, "-f", "null", "-"}) == 0;
}

} // namespace brelox::testing
