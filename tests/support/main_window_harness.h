#pragma once

// A main window with every outside service a test answers itself, and what the window tests
// look at around it: the engine processes and the rows' statuses.
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "support/recording_url_opener.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/main_window.h"

#include <QSettings>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brelox::testing {

// Answers what the test last said; read on the test and the monitor threads.
class ScriptedProbe : public IConnectivityProbe {
public:
    bool IsConnected() override { return connected; }
    std::atomic<bool> connected{true};
};

// A program runs the engine beside it only in the build tree, which CMake marks with its cache.
inline void MarkAsBuildTree(const std::string& programDir) {
    std::ofstream(std::filesystem::path(programDir) / "CMakeCache.txt");
}

// The real FFmpeg made to read its input at the clip's own pace, so that a run lasts as long as
// the clip: an engine beside a program in the returned folder.
inline std::string MakeSlowEngineDir(const TempDir& temp) {
    const std::filesystem::path dir = temp.Path() / "slow";
    std::filesystem::create_directories(dir);
    const std::string engine = (dir / "engine").string();
    std::ofstream(engine) << "#!/bin/sh\nexec '" << kEnginePath << "' -re \"$@\"\n";
    chmod(engine.c_str(), 0755);
    MarkAsBuildTree(dir.string());
    return dir.string();
}

// The process state letter of /proc/<pid>/stat ('T' while stopped) and the parent's id.
struct ProcessInfo {
    char state = 0;
    int parent = 0;
};

inline std::optional<ProcessInfo> ReadProcess(const std::string& pid, std::string* name = nullptr) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return std::nullopt;
    }
    if (name != nullptr) {
        *name = line.substr(open + 1, close - open - 1);
    }
    ProcessInfo info;
    std::istringstream(line.substr(close + 2)) >> info.state >> info.parent;
    return info;
}

// Process ids of this process's children whose command is the engine.
inline std::vector<pid_t> EngineChildren() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string name;
        const auto info = ReadProcess(pid, &name);
        if (info && name == "engine" && info->parent == getpid()) {
            found.push_back(std::stoi(pid));
        }
    }
    return found;
}

inline bool ProcessGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

inline QString Status(CDuruzUduviDlg& window, int row) {
    return window.Model().index(row, CTaskListModel::Status).data().toString();
}

// What the window tests share for the whole test program: a temporary folder that also holds the
// settings, the real engine's folder, one whose engine runs at the clip's pace, and three clips.
struct WindowTestFiles {
    WindowTestFiles() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(temp / "config"));
        MakeClip(shortClip, 2);
        MakeClip(mediumClip, 6);
        MakeClip(longClip, 30);
    }

    TempDir temp;
    std::string engineDir = std::filesystem::path(kEnginePath).parent_path().string();
    std::string slowEngineDir = MakeSlowEngineDir(temp);
    std::string shortClip = temp / "short.mp4";
    std::string mediumClip = temp / "medium.mp4";
    std::string longClip = temp / "long.mp4";
};

struct Harness {
    explicit Harness(std::string programDir = {})
        : services{messageBox,
                   fileDialogs,
                   probe,
                   &opener,
                   std::move(programDir),
                   QUrl(),
                   std::chrono::milliseconds(50)},
          window(settings, store, services) {}

    Settings settings;
    CQtSettingsStore store{QStringLiteral("brelox")};
    CRecordingMessageBox messageBox;
    CScriptedFileDialogs fileDialogs;
    ScriptedProbe probe;
    RecordingUrlOpener opener;
    MainWindowServices services;
    CDuruzUduviDlg window;
};

} // namespace brelox::testing
