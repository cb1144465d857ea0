// The program as a user starts it: a real process on a real X server (Xvfb), found and closed
// through the X server as a desktop would.
#include "support/test_support.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brelox {
namespace {

using namespace std::chrono_literals;
using testing::RunProgram;
using testing::TempDir;

constexpr const char* kTitle = "Brelox video converter";

// A child process started with its own environment additions; killed if still running at the end.
class Process {
public:
    // The child's error output goes to `errorFile` when one is named.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& errorFile = {}) {
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& entry : environment) {
                putenv(const_cast<char*>(entry.c_str()));
            }
            if (!errorFile.empty()) {
                const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 2);
            }
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Process() {
        if (!status_ && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

    // The exit status once the process has ended within `timeout`.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A real X server on a display number of its own choosing, for the length of one test.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen",
                  "0", "1280x800x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number may come in more than one write; the pipe stays open for the server's
        // lifetime, so that no later write of it fails.
        displayFd_ = fds[0];
        std::string number;
        char c = 0;
        while (read(displayFd_, &c, 1) == 1 && c != '\n') {
            number += c;
        }
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb() {
        close(displayFd_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int displayFd_ = -1;
    std::string display_;
};

// Runs a program in a network namespace of its own, so that what it finds of the network is what
// the test made, not what this machine has: connected, a network interface that is up with an
// address and a default route (a dummy interface, or a pair of virtual ones where the kernel has
// no dummy driver); not connected, nothing but the loopback interface, down. Root makes the
// namespace directly, anybody else inside a user namespace of their own.
std::vector<std::string> InNetworkNamespace(bool connected) {
    std::vector<std::string> argv = {"/usr/bin/unshare", getuid() == 0 ? "-n" : "-rn", "--"};
    if (connected) {
        argv.insert(argv.end(), {"/bin/sh", "-ec",
                                 "ip link add brelox0 type dummy 2>/dev/null ||"
                                 " { ip link add brelox0 type veth peer name brelox1;"
                                 " ip link set brelox1 up; }\n"
                                 "ip link set brelox0 up\n"
                                 "ip address add 192.0.2.2/24 dev brelox0\n"
                                 "ip route add default via 192.0.2.1 dev brelox0\n"
                                 "exec \"$@\"",
                                 "in-namespace"});
    }
    return argv;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever the program leaves behind is given to this process, so that it can be seen.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_FALSE(xvfb_.Display().empty()) << "Xvfb did not start";
        // For the tools that look at the windows; as it was again after the test.
        display_.emplace("DISPLAY", xvfb_.Display());
    }

    // The program with `arguments`, in a network namespace made as `connected` says; skips the
    // test when this machine lets it make none.
    std::vector<std::string> ProgramCommand(bool connected,
                                            const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> trial = InNetworkNamespace(connected);
        trial.push_back("/bin/true");
        if (RunProgram(trial) != 0) {
            return {};
        }
        std::vector<std::string> argv = InNetworkNamespace(connected);
        argv.push_back(BRELOX_PROGRAM_PATH);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    std::vector<std::string> Environment() const {
        // A runtime folder of its own: the program's socket there makes a later start hand over.
        ::mkdir((home_ / "runtime").c_str(), 0700);
        return {"DISPLAY=" + xvfb_.Display(),
                "HOME=" + home_.Path().string(),
                "XDG_CONFIG_HOME=" + (home_ / ".config"),
                "XDG_DATA_HOME=" + (home_ / "data"),
                "XDG_RUNTIME_DIR=" + (home_ / "runtime"),
                "DBUS_SESSION_BUS_ADDRESS=disabled:",
                "QT_QPA_PLATFORM=xcb"};
    }

    // Visible windows of `pid` titled `title`. xdotool's own name filter does not narrow a search
    // by process, so each window's name is read and compared here.
    static std::vector<std::string> TitledWindows(pid_t pid, const std::string& title = kTitle) {
        std::string output;
        RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)},
                   &output);
        std::vector<std::string> windows;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) {
                continue;
            }
            std::string name;
            RunProgram({"/usr/bin/xdotool", "getwindowname", line}, &name);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
                name.pop_back();
            }
            if (name == title) {
                windows.push_back(line);
            }
        }
        return windows;
    }

    static std::vector<std::string> WaitForTitledWindow(pid_t pid,
                                                        const std::string& title = kTitle) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        std::vector<std::string> windows;
        while ((windows = TitledWindows(pid, title)).empty() &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
        }
        return windows;
    }

    // Children left to this process, Xvfb aside; reaps those that have already ended.
    static std::vector<pid_t> LeftOverChildren(pid_t xvfb) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::vector<pid_t> left;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::string stat = testing::ReadFile((entry.path() / "stat").string());
            const auto close = stat.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            char state = 0;
            int parent = 0;
            std::istringstream(stat.substr(close + 2)) >> state >> parent;
            const pid_t pid = std::stoi(name);
            if (parent == getpid() && pid != xvfb) {
                left.push_back(pid);
            }
        }
        return left;
    }

    std::string TaskListPath() const { return home_ / "data/brelox/tasks.json"; }

    void WriteTaskList(const QJsonArray& tasks) const {
        std::filesystem::create_directories(home_ / "data/brelox");
        const QJsonObject root{{QStringLiteral("format"), QStringLiteral("brelox-task-list")},
                               {QStringLiteral("version"), 1},
                               {QStringLiteral("tasks"), tasks}};
        testing::WriteFile(TaskListPath(), QJsonDocument(root).toJson().toStdString());
    }

    // The tasks of the kept list; none when there is no list.
    QJsonArray KeptTasks() const {
        const std::string data = testing::ReadFile(TaskListPath());
        return QJsonDocument::fromJson(QByteArray::fromStdString(data))
            .object()
            .value(QStringLiteral("tasks"))
            .toArray();
    }

    static QJsonObject Options(const char* preset, int mask) {
        QJsonObject options{{QStringLiteral("optionMask"), mask}};
        for (const char* key : {"videoCodec", "resolution", "frameRate", "videoBitrate",
                                "audioCodec", "channels", "audioBitrate", "sampleRate"}) {
            options.insert(QLatin1String(key), QString());
        }
        options.insert(QStringLiteral("preset"), QLatin1String(preset));
        options.insert(QStringLiteral("resolution"), QStringLiteral("352x240"));
        return options;
    }

    static void PressReturnIn(const std::string& window) {
        RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", window});
        RunProgram({"/usr/bin/xdotool", "key", "Return"});
    }

    static bool WaitUntilGone(pid_t pid, const std::string& title) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!TitledWindows(pid, title).empty() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
        }
        return TitledWindows(pid, title).empty();
    }

    // Closes the main window with its close box; the program must end with 0.
    static void CloseAndExpectSuccess(Process& program) {
        const auto windows = TitledWindows(program.Pid());
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(RunProgram({BRELOX_X11_CLOSE_PATH, windows.front()}), 0);
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "the program still runs after its window was closed";
        EXPECT_EQ(*status, 0);
    }

    Xvfb xvfb_;
    TempDir home_;
    std::optional<testing::ScopedEnvironmentVariable> display_;
};

constexpr const char* kNoNamespace = "this machine does not let the test make a network namespace";

TEST_F(ProgramTest, ShowsItsWindowAndTheCloseBoxEndsIt) {
    const auto command = ProgramCommand(true);
    if (command.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    Process program(command, Environment());
    const auto windows = WaitForTitledWindow(program.Pid());
    ASSERT_EQ(windows.size(), 1u) << "no window titled \"" << kTitle << "\"";

    EXPECT_EQ(RunProgram({BRELOX_X11_CLOSE_PATH, windows.front()}), 0);

    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program still runs after its window was closed";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(TitledWindows(program.Pid()).empty());
    EXPECT_TRUE(LeftOverChildren(xvfb_.Pid()).empty()) << "the program left a process running";
}

// A desktop's "Open With" hands the files over on the command line.
TEST_F(ProgramTest, AFileOnTheCommandLineOpensTheAddFileDialogWithIt) {
    const std::string clip = (home_ / "clip.mp4");
    testing::WriteFile(clip, "not really a video");
    const auto command = ProgramCommand(true, {clip});
    if (command.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    Process program(command, Environment());
    const auto dialogs = WaitForTitledWindow(program.Pid(), "Add File");
    ASSERT_EQ(dialogs.size(), 1u) << "no add-file dialog";
    EXPECT_EQ(TitledWindows(program.Pid()).size(), 1u) << "the main window is not shown";

    // Escape cancels the dialog; the main window stays until its close box.
    RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", dialogs.front()});
    RunProgram({"/usr/bin/xdotool", "key", "Escape"});
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!TitledWindows(program.Pid(), "Add File").empty() &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(TitledWindows(program.Pid(), "Add File").empty());
    const auto windows = TitledWindows(program.Pid());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(RunProgram({BRELOX_X11_CLOSE_PATH, windows.front()}), 0);
    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program still runs after its window was closed";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(testing::ReadFile(clip) == "not really a video");
}

// One program per user: the first start takes over the socket a crashed program left; a later
// start hands its files to it and ends with 0 without a window of its own.
TEST_F(ProgramTest, ASecondStartHandsItsFilesToTheFirst) {
    const std::vector<std::string> clips{home_ / "one.mp4", home_ / "two.mp4"};
    for (const auto& clip : clips) {
        testing::WriteFile(clip, "not really a video");
    }
    const auto firstCommand = ProgramCommand(true);
    if (firstCommand.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    const auto environment = Environment();
    {
        // What a crashed program leaves: a socket file nothing listens on.
        const std::string socketPath = home_ / "runtime/brelox.socket";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    Process first(firstCommand, environment);
    ASSERT_EQ(WaitForTitledWindow(first.Pid()).size(), 1u);

    Process second(ProgramCommand(true, clips), environment);
    const auto status = second.WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the second start still runs";
    EXPECT_EQ(*status, 0);
    const auto dialogs = WaitForTitledWindow(first.Pid(), "Add File");
    ASSERT_EQ(dialogs.size(), 1u) << "the first program shows no add-file dialog";
    EXPECT_TRUE(TitledWindows(second.Pid()).empty());

    // One dialog for both files: Enter alone adds a task for each, which the list keeps.
    PressReturnIn(dialogs.front());
    EXPECT_TRUE(WaitUntilGone(first.Pid(), "Add File"));
    CloseAndExpectSuccess(first);
    const QJsonArray tasks = KeptTasks();
    ASSERT_EQ(tasks.size(), 2) << testing::ReadFile(TaskListPath());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tasks[i].toObject().value(QStringLiteral("sourcePath")).toString(),
                  QString::fromStdString(clips[i]));
    }
}

// Two starts at the same moment: one of them shows the window, the other hands its file over and
// ends; never two windows. Each round kills the survivor, so the next one also finds the socket
// and the lock a crashed program leaves.
TEST_F(ProgramTest, TwoStartsAtOnceGiveOneWindow) {
    const std::string one = home_ / "one.mp4";
    const std::string two = home_ / "two.mp4";
    testing::WriteFile(one, "not really a video");
    testing::WriteFile(two, "not really a video");
    const auto first = ProgramCommand(true, {one});
    if (first.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    const auto second = ProgramCommand(true, {two});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Process a(first, Environment());
        Process b(second, Environment());
        std::optional<int> ended;
        pid_t survivor = 0;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!ended && std::chrono::steady_clock::now() < end) {
            if ((ended = a.WaitForExit(50ms))) {
                survivor = b.Pid();
            } else if ((ended = b.WaitForExit(50ms))) {
                survivor = a.Pid();
            }
        }
        ASSERT_TRUE(ended.has_value()) << "neither start handed over";
        EXPECT_EQ(*ended, 0);
        EXPECT_EQ(WaitForTitledWindow(survivor).size(), 1u);
        EXPECT_FALSE(WaitForTitledWindow(survivor, "Add File").empty());
    }
}

// As an earlier run left it: a Network task with its download's identity, and a task stopped
// while it was encoding, with its options. A later run keeps every field of both, and adds to
// them.
TEST_F(ProgramTest, TheListSurvivesARestartWithEveryField) {
    const std::string clip = (home_ / "clip.mp4");
    testing::WriteFile(clip, "not really a video");
    const QJsonObject network{
        {QStringLiteral("sourcePath"), QStringLiteral("/downloads/page.flv")},
        {QStringLiteral("sourceUrl"), QStringLiteral("http://videos.example/page?v=1")},
        {QStringLiteral("outputPath"), QStringLiteral("/videos/page.mp4")},
        {QStringLiteral("type"), QStringLiteral("network")},
        {QStringLiteral("status"), QStringLiteral("downloading-stopped")},
        {QStringLiteral("reason"), QString()},
        {QStringLiteral("commandLine"), QString()},
        {QStringLiteral("targetFormat"), QStringLiteral("MP4-iPod")},
        {QStringLiteral("advanced"), Options("0", 0)},
        {QStringLiteral("downloadedFile"),
         QJsonObject{{QStringLiteral("device"), QStringLiteral("2049")},
                     {QStringLiteral("inode"), QStringLiteral("18446744073709551615")}}}};
    const QJsonObject stopped{
        {QStringLiteral("sourcePath"), QString::fromStdString(home_ / "source.avi")},
        {QStringLiteral("sourceUrl"), QString()},
        {QStringLiteral("outputPath"), QString::fromStdString(home_ / "source.mpg")},
        {QStringLiteral("type"), QStringLiteral("local")},
        {QStringLiteral("status"), QStringLiteral("encoding-stopped")},
        {QStringLiteral("reason"), QString()},
        {QStringLiteral("commandLine"), QStringLiteral("-i source.avi source.mpg")},
        {QStringLiteral("targetFormat"), QStringLiteral("MPEG-VCD")},
        {QStringLiteral("advanced"), Options("2", 0x1F)}};
    WriteTaskList(QJsonArray{network, stopped});

    const auto command = ProgramCommand(true, {clip});
    if (command.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    Process program(command, Environment());
    const auto dialogs = WaitForTitledWindow(program.Pid(), "Add File");
    ASSERT_EQ(dialogs.size(), 1u) << "no add-file dialog";
    PressReturnIn(dialogs.front());
    EXPECT_TRUE(WaitUntilGone(program.Pid(), "Add File"));
    CloseAndExpectSuccess(program);

    const QJsonArray tasks = KeptTasks();
    ASSERT_EQ(tasks.size(), 3) << testing::ReadFile(TaskListPath());
    for (const auto& [index, written] : {std::pair{0, network}, std::pair{1, stopped}}) {
        const QJsonObject kept = tasks[index].toObject();
        for (auto field = written.begin(); field != written.end(); ++field) {
            EXPECT_EQ(kept.value(field.key()), field.value())
                << "task " << index << ", field " << field.key().toStdString();
        }
    }
    EXPECT_EQ(tasks[2].toObject().value(QStringLiteral("sourcePath")).toString(),
              QString::fromStdString(clip));
}

// A list file that is cut short or was never one: moved aside, with a message that says where,
// and the program starts with an empty list; the folder's other files stay as they were.
TEST_F(ProgramTest, AnUnreadableListIsMovedAsideWithAMessage) {
    const auto command = ProgramCommand(true);
    if (command.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    for (const std::string& contents :
         {std::string(R"({"format":"brelox-task-list","version":1,"tasks":[{"sourcePath":"/a)"),
          random}) {
        std::filesystem::remove_all(home_ / "data");
        std::filesystem::create_directories(home_ / "data/brelox");
        testing::WriteFile(TaskListPath(), contents);
        testing::WriteFile(home_ / "data/brelox/other.txt", "mine");

        Process program(command, Environment());
        // The message box has the window's title: both show.
        std::vector<std::string> windows;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while ((windows = TitledWindows(program.Pid())).size() < 2 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(windows.size(), 2u) << "no message about the list";
        for (const auto& window : windows) {
            PressReturnIn(window);
        }
        const auto closed = std::chrono::steady_clock::now() + 10s;
        while ((windows = TitledWindows(program.Pid())).size() > 1 &&
               std::chrono::steady_clock::now() < closed) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(windows.size(), 1u) << "Enter did not close the message";
        CloseAndExpectSuccess(program);

        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(home_ / "data/brelox")) {
            if (entry.path().filename().string().starts_with("tasks.json.unreadable-")) {
                aside.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(aside.size(), 1u) << "the old list was not moved aside";
        EXPECT_TRUE(testing::ReadFile(aside.front()) == contents)
            << "the old list was not kept whole";
        EXPECT_EQ(testing::ReadFile(home_ / "data/brelox/other.txt"), "mine");
        EXPECT_TRUE(KeptTasks().isEmpty());
    }
}

TEST_F(ProgramTest, WithoutNetworkItSaysSoAndEndsAfterEnter) {
    const auto command = ProgramCommand(false);
    if (command.empty()) {
        GTEST_SKIP() << kNoNamespace;
    }
    Process program(command, Environment());

    // Only the message box carries the title: the main window never opens.
    const auto windows = WaitForTitledWindow(program.Pid());
    ASSERT_EQ(windows.size(), 1u) << "no message box";
    RunProgram({"/usr/bin/xdotool", "windowfocus", "--sync", windows.front()});
    RunProgram({"/usr/bin/xdotool", "key", "Return"});

    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program still runs after Enter";
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(TitledWindows(program.Pid()).empty());
    EXPECT_TRUE(LeftOverChildren(xvfb_.Pid()).empty()) << "the program left a process running";
}

// The frame of a window as the window manager drew it, in the X server's pixels.
struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The number after `label` in `text`; nullopt when there is none.
std::optional<int> NumberAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::stoi(text.substr(at + label.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The window's frame, once the window manager has framed it.
std::optional<Frame> FrameOf(const std::string& window) {
    std::string info;
    std::string extents;
    RunProgram({"/usr/bin/xwininfo", "-id", window}, &info);
    RunProgram({"/usr/bin/xprop", "-id", window, "_NET_FRAME_EXTENTS"}, &extents);
    const auto x = NumberAfter(info, "Absolute upper-left X:");
    const auto y = NumberAfter(info, "Absolute upper-left Y:");
    const auto width = NumberAfter(info, "Width:");
    const auto height = NumberAfter(info, "Height:");
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const auto equals = extents.find('=');
    if (!x || !y || !width || !height || equals == std::string::npos) {
        return std::nullopt;
    }
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    if (std::sscanf(extents.c_str() + equals + 1, " %d , %d , %d , %d", &left, &right, &top,
                    &bottom) != 4) {
        return std::nullopt;
    }
    return Frame{*x - left, *y - top, *width + left + right, *height + top + bottom};
}

std::optional<Frame> WaitForFrame(const std::string& window) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    std::optional<Frame> frame;
    while (!(frame = FrameOf(window)) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
    }
    return frame;
}

std::string Describe(const Frame& frame) {
    return std::to_string(frame.left) + "," + std::to_string(frame.top) + " " +
           std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

// The program at twice the scale, under a real window manager (openbox), as a user with a
// high-density screen has it.
class PlacementTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (access("/usr/bin/openbox", X_OK) != 0) {
            GTEST_SKIP() << "openbox is not installed (tools/install-deps installs it)";
        }
        manager_.emplace(std::vector<std::string>{"/usr/bin/openbox"}, Environment());
        const auto end = std::chrono::steady_clock::now() + 20s;
        std::string root;
        while (std::chrono::steady_clock::now() < end) {
            RunProgram({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &root);
            if (root.find("window id") != std::string::npos) {
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "openbox did not start";
    }

    std::vector<std::string> ScaledEnvironment() const {
        auto environment = Environment();
        environment.push_back("QT_SCALE_FACTOR=2");
        return environment;
    }

    // Starts the program, returns its window's frame and closes it with the close box.
    std::optional<Frame> RunOnce(const std::function<void(const std::string&)>& act = {}) {
        Process program({BRELOX_PROGRAM_PATH}, ScaledEnvironment());
        const auto windows = WaitForTitledWindow(program.Pid());
        if (windows.size() != 1) {
            ADD_FAILURE() << "no window titled \"" << kTitle << "\"";
            return std::nullopt;
        }
        auto frame = WaitForFrame(windows.front());
        if (frame && act) {
            act(windows.front());
            frame = FrameOf(windows.front());
        }
        EXPECT_EQ(RunProgram({BRELOX_X11_CLOSE_PATH, windows.front()}), 0);
        const auto status = program.WaitForExit(10s);
        EXPECT_TRUE(status.has_value()) << "the program still runs after its window was closed";
        return frame;
    }

    std::string SettingsFile() const {
        return home_ / ".config/Brelox video converter/brelox.conf";
    }

    // The screen of the X server, 1280 x 800, has no panel: all of it is available.
    static void ExpectTitleBarOnScreen(const Frame& frame) {
        EXPECT_GE(frame.left, 0) << Describe(frame);
        EXPECT_GE(frame.top, 0) << Describe(frame);
        EXPECT_LE(frame.left + std::min(frame.width, 1280), 1280) << Describe(frame);
        EXPECT_LE(frame.top + std::min(frame.height, 800), 800) << Describe(frame);
    }

    std::optional<Process> manager_;
};

TEST_F(PlacementTest, FirstRunPutsTheWholeFrameOnTheScreen) {
    const auto frame = RunOnce();
    ASSERT_TRUE(frame.has_value()) << "the window manager gave the window no frame";
    ExpectTitleBarOnScreen(*frame);
    if (frame->width <= 1280) {
        const int leftGap = frame->left;
        const int rightGap = 1280 - frame->left - frame->width;
        EXPECT_LE(std::abs(leftGap - rightGap), 40) << "not centred: " << Describe(*frame);
    }
}

// Moved and resized by the user, the window opens there again; a place that is off the screen
// (another screen, now gone) is brought back onto it.
TEST_F(PlacementTest, PlaceAndSizeAreKeptBetweenRunsAndOnTheScreen) {
    const auto moved = RunOnce([](const std::string& window) {
        // At this scale the window is about as tall as the screen: it grows wider and moves
        // sideways.
        RunProgram({"/usr/bin/xdotool", "windowsize", "--sync", window, "1240", "700"});
        RunProgram({"/usr/bin/xdotool", "windowmove", "--sync", window, "20", "0"});
        std::this_thread::sleep_for(300ms); // the window manager's answer has no event to wait on
    });
    ASSERT_TRUE(moved.has_value());
    const auto again = RunOnce();
    ASSERT_TRUE(again.has_value());
    EXPECT_LE(std::abs(again->left - moved->left), 2)
        << Describe(*again) << " " << Describe(*moved);
    EXPECT_LE(std::abs(again->top - moved->top), 2) << Describe(*again) << " " << Describe(*moved);
    EXPECT_LE(std::abs(again->width - moved->width), 2)
        << Describe(*again) << " " << Describe(*moved);
    EXPECT_LE(std::abs(again->height - moved->height), 2)
        << Describe(*again) << " " << Describe(*moved);

    std::string settings = testing::ReadFile(SettingsFile());
    ASSERT_NE(settings.find("WindowLeft="), std::string::npos) << settings;
    const auto replace = [&settings](const std::string& key, const std::string& value) {
        const auto at = settings.find(key + "=");
        const auto end = settings.find('\n', at);
        settings.replace(at, end - at, key + "=" + value);
    };
    replace("WindowLeft", "5000");
    replace("WindowTop", "-400");
    testing::WriteFile(SettingsFile(), settings);
    const auto brought = RunOnce();
    ASSERT_TRUE(brought.has_value());
    ExpectTitleBarOnScreen(*brought);
}

TEST(ProgramWithoutDisplay, SaysSoInOneLineAndFails) {
    TempDir home;
    Process program({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                     "QT_QPA_PLATFORM", BRELOX_PROGRAM_PATH},
                    {"HOME=" + home.Path().string()}, home / "errors");
    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 2);
    const std::string errors = testing::ReadFile(home / "errors");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
}

} // namespace
} // namespace brelox
