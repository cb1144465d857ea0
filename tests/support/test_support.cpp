#include "support/test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace brelox::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelox-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (output != nullptr && pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(devNull, 0);
        dup2(output != nullptr ? fds[1] : devNull, 1);
        dup2(devNull, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    close(devNull);
    if (output != nullptr) {
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeClip(const std::string& path, int seconds) {
    const std::string length = std::to_string(seconds);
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
