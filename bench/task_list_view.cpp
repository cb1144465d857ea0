// Adds 1,000 and then 10,000 tasks to the main window through its add path (without the dialog)
// and sets every row's status once through the window's scheduler host, the events processed as
// the window would. Prints the time per task at both sizes, the resident memory that the 10,000
// tasks added, and the ratio of the per-task times (10,000 / 1,000).
#include "bench_support.h"
#include "model/qt_settings_store.h"
#include "net/connectivity.h"
#include "ui/main_window.h"
#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/message_box.h"
#include "ui/widget_resources.h"

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace brelox;
using namespace brelox::bench;

class AlwaysConnected : public IConnectivityProbe {
public:
    bool IsConnected() override { return true; }
};

long ResidentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

Task MakeTask(int i) {
    Task task;
    task.sourcePath = "/videos/clip " + std::to_string(i) + ".flv";
    task.outputPath = "/converted/clip " + std::to_string(i) + ".mp4";
    task.targetFormat = "MP4-PSP";
    return task;
}

struct Figures {
    double secondsPerTask = 0;
    long residentAdded = 0;
};

Figures Measure(int count) {
    Settings settings;
    CQtMessageBox messageBox;
    CQtFileDialogs fileDialogs;
    AlwaysConnected probe;
    const MainWindowServices services{messageBox, fileDialogs, probe, nullptr, "/opt/brelox", {}};
    // Never written: the benchmark opens no settings dialog.
    CQtSettingsStore store(QStringLiteral("brelox-bench"));
    CDuruzUduviDlg window(settings, store, services);
    window.show();
    QCoreApplication::processEvents();
    const long before = ResidentBytes();

    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        window.AddTask(MakeTask(i));
    }
    QCoreApplication::processEvents();
    ISchedulerHost& host = window.Host();
    for (std::size_t row = 0; row < static_cast<std::size_t>(count); ++row) {
        window.Tasks().SetStatus(row, status::kDone);
        host.SetRowStatus(row, status::kDone, {});
    }
    QCoreApplication::processEvents();
    const double seconds = Seconds(Clock::now() - start);
    return {seconds / count, ResidentBytes() - before};
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    InitWidgetResources();
    Measure(100); // the first window pays for fonts and styles once

    const Figures small = Measure(1000);
    const Figures large = Measure(10000);
    std::printf("1000 tasks: %.2f us per task\n", small.secondsPerTask * 1e6);
    std::printf("10000 tasks: %.2f us per task\n", large.secondsPerTask * 1e6);
    std::printf("resident memory added by 10000 tasks: %.1f MiB\n",
                static_cast<double>(large.residentAdded) / (1024.0 * 1024.0));
    std::printf("ratio: %.3f\n", large.secondsPerTask / small.secondsPerTask);
    return 0;
}
