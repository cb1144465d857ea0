// Started by the startup benchmark: "program" runs the converter's own start-up, "empty" shows an
// empty dialog. Either prints "painted" when its window is first painted and ends there.
#include "ui/application.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDialog>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Ends the process at the first paint of the watched kind of window.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(bool (*watched)(QObject*)) : watched_(watched) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched_(object)) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            _exit(0); // what follows the first paint is not measured
        }
        return false;
    }

private:
    bool (*watched_)(QObject*);
};

bool IsMainWindow(QObject* object) {
    return qobject_cast<brelox::CDuruzUduviDlg*>(object) != nullptr;
}

bool IsDialog(QObject* object) {
    return qobject_cast<QDialog*>(object) != nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
    FirstPaintWatcher watcher(empty ? IsDialog : IsMainWindow);
    if (empty) {
        QApplication application(argc, argv);
        application.installEventFilter(&watcher);
        QDialog dialog;
        return dialog.exec();
    }
    return brelox::BreloxMain(
        argc, argv, [&](QApplication& application) { application.installEventFilter(&watcher); });
}
