#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>

class QLabel;
class QPushButton;

namespace brelox {

class CBitmapPicture;

// The messages the owners show while their job runs.
inline constexpr const char* kTestingConnectionMessage = "Testing internet connection";
inline constexpr const char* kStoppingTaskMessage = "Stoping task........";
inline constexpr const char* kDetectingAddressMessage = "Detecting video address";
inline constexpr const char* kWaitingCancelCaption = "Cancel";

// A small modal window without a title bar that stands in front of a background job: a message
// and a bar of "|" that grows while the job runs. Only the job can end it, never the keyboard;
// unless it is cancellable: then a "Cancel" button, Escape and the close box end it as well.
class CDlgPureWaitng : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNormalMode = 0;
    // The number of the stop answer: in this mode OnTaskStopped() ends the dialog with OK.
    static constexpr int kStopMode = 1124;
    static constexpr int kTickMs = 200;
    // The result of a showing that the user, or the owner through Cancel(), ended.
    static constexpr int kCancelled = 2;

    explicit CDlgPureWaitng(QWidget* parent = nullptr);
    ~CDlgPureWaitng() override;

    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }
    // Shown from the next opening on.
    void SetMessage(const QString& message) { message_ = message; }
    // From the next opening on: whether the user may end the wait. The owner, on learning of
    // kCancelled, cancels its job.
    void SetCancellable(bool cancellable) { cancellable_ = cancellable; }
    QString Message() const { return message_; }
    QString BarText() const;
    const QTimer& BarTimer() const { return barTimer_; }

    // Any thread may call this, at any time, as the job's last action: the showing that is open,
    // or else the next one, ends with `result` (Accepted or Rejected). The dialog must outlive
    // the job.
    void PostResult(int result);

    void done(int result) override;

    // The stop request whose answer the stop mode waits for, given before the showing. An answer
    // kept for an earlier request is dropped.
    void AwaitStopAnswer(quint64 request);

public slots:
    // Ends the showing that is open with kCancelled, also when its job's result has just ended
    // it: the job's answer is then no longer wanted. Window thread only.
    void Cancel();
    // One step of the bar; the bar timer calls it every kTickMs.
    void OnTimer();
    // The answer to the stop request `request`; ignored unless the mode is kStopMode and the
    // request is the awaited one. Any thread may call it, at any time: an answer that comes
    // before the dialog shows ends the next showing, like PostResult, since a run that is already
    // ending answers a stop at once. A late answer to a request whose showing the window manager
    // closed ends nothing.
    void OnTaskStopped(quint64 request);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeControls();
    void QueueDone(int showing, int result);

    // Read by whichever thread answers a stop.
    std::atomic<int> mode_{kNormalMode};
    QString message_;
    QString bar_;
    int tickCount_ = 0;
    CBitmapPicture* picture_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* barLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool cancellable_ = false;
    QTimer barTimer_;

    std::mutex mutex_;
    // Counts the openings, so that a result meant for one showing cannot end the next.
    int showing_ = 0;
    bool shown_ = false;
    std::optional<int> pendingResult_;
    quint64 awaitedStop_ = 0;
    // The awaited request's answer, come while no showing was open; 0 for none.
    quint64 keptStopAnswer_ = 0;
};

} // namespace brelox
