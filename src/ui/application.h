#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QApplication;

namespace brelox {

class CSingleInstance;

// The program from its start to its end: loads the settings, tests the connection, runs the main
// window until it closes and tears everything down.
class CDuruzUduviApp {
public:
    // `applicationName` names the settings store (the program's file name). `files` came on the
    // command line (a desktop's "Open With"): each opens the add-file dialog, as a drop does.
    // `instance`, when given, brings the files of later starts to the window.
    explicit CDuruzUduviApp(QString applicationName, QStringList files = {},
                            CSingleInstance* instance = nullptr);

    // Returns the process's exit status: 0 after the window closed, 1 without a connection.
    int Run();

private:
    QString applicationName_;
    QStringList files_;
    CSingleInstance* instance_ = nullptr;
};

// The whole program: checks for a display, makes the application object and runs the program.
// `started`, when given, sees the application object before any window exists (a benchmark
// watches the first paint through it).
int BreloxMain(int argc, char* argv[], const std::function<void(QApplication&)>& started = {});

} // namespace brelox
