/*
 * Implements the helpers on POSIX: mkdtemp for temporary folders, setenv and unsetenv for scoped
 * variables, fork and execv for running programs, and /proc for finding children. RunProgram
 * drains the child's output before waiting, so a child that fills the pipe is not left blocked.
 */
#include "support/test_support.h"

#include <csignal>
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
    // mkdtemp rewrites the trailing XXXXXX in place, so `pattern` then holds the created path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // When the variable was unset, saved_ stays empty, so the destructor removes the variable
    // instead of restoring it.
    if (const char* old = std::getenv(name_.c_str())) {
        saved_ = old;
    }
    if (value.empty()) {
        unsetenv(name_.c_str());
    } else {
        setenv(name_.c_str(), value.c_str(), 1);
    }
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of the executed program, except the one that dup2
    // installs, so the read loop sees end of file once the child exits.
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
    // A failed fork still passes through the cleanup above; its read loop ends at once because the
    // write end is already closed.
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProcessHasEnded(std::int64_t pid) {
    // Signal 0 only tests whether the process exists; a zombie still exists, so it counts as ended
    // only once it has been reaped.
    return kill(static_cast<pid_t>(pid), 0) != 0;
}

namespace {

// The state letter and the parent's id from /proc/<pid>/stat; the name before them may hold
// spaces and parentheses of its own.
bool ReadStat(const std::filesystem::path& folder, char& state, long long& parent) {
    std::ifstream file(folder / "stat");
    std::string line;
    if (!std::getline(file, line)) {
        return false;
    }
    // Searching from the right skips any ')' in the name: "42 (a) b) S 7" gives state 'S' and
    // parent 7.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(line.substr(close + 1));
    return static_cast<bool>(rest >> state >> parent);
}

} // namespace

std::vector<std::int64_t> RunningChildren(const std::string& program) {
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    std::vector<std::int64_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        char state = 0;
        long long parent = 0;
        if (!ReadStat(entry.path(), state, parent) || parent != getpid() || state == 'Z' ||
            state == 'X') {
            continue;
        }
        std::error_code ignored;
        // Comparing the resolved exe link with the canonical path matches a program that was
        // started through a link.
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) == wanted) {
            children.push_back(std::stoll(name));
        }
    }
    return children;
}

} // namespace brelox::testing
