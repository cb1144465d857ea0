#pragma once

#include "model/engine_log.h"

#include <QDialog>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brelox {

inline constexpr const char* kEngineLogTitle = "Engine log";

// Shows what the engine printed for one task: read-only, searchable with the find field, and
// copied whole with "Copy All" or in part with the usual keys. While it is shown it reads the log
// again several times a second, so it follows a task that is running; the view stays at the end
// unless the user has scrolled away from it.
class CDlgEngineLog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kFollowIntervalMs = 250;

    explicit CDlgEngineLog(QWidget* parent = nullptr);
    ~CDlgEngineLog() override;

    // The log to show, and the name of its task for the title.
    void SetLog(std::shared_ptr<const CEngineLog> log, const QString& taskName);
    const CEngineLog* Log() const { return log_.get(); }

    QString Text() const;
    // Selects the next (or previous) match of the find field's text, wrapping around the ends.
    // False when the text occurs nowhere.
    bool FindNext(bool backwards = false);
    void CopyAll();

    QLineEdit* FindField() const { return find_; }
    QPlainTextEdit* View() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void MakeControls();
    // Reads what the log gained since the last time.
    void Follow();

    std::shared_ptr<const CEngineLog> log_;
    CEngineLog::Position read_;
    // Keeps a character whose bytes arrive in two reads whole.
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QTimer followTimer_;

    QPlainTextEdit* view_ = nullptr;
    QLineEdit* find_ = nullptr;
    QLabel* findResult_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* findPrevious_ = nullptr;
    QPushButton* copyAll_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace brelox
