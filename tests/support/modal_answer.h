#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace brelox::testing {

// Answers the next modal window of type Window once its modal loop runs: made before the call
// that opens the window, it watches QApplication::activeModalWidget(). Whatever is still modal
// after the limit is rejected, so a broken dialog cannot hang the test.
template <typename Window> class ModalAnswer : public QObject {
public:
    static constexpr int kLimitMs = 60000;

    explicit ModalAnswer(std::function<void(Window&)> answer) : answer_(std::move(answer)) {
        clock_.start();
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(10);
    }

    bool Answered() const { return answered_; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<Window*>(modal); window != nullptr && !answered_) {
            answered_ = true;
            answer_(*window);
        } else if (clock_.elapsed() > kLimitMs) {
            poll_.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    }

    std::function<void(Window&)> answer_;
    QTimer poll_;
    QElapsedTimer clock_;
    bool answered_ = false;
};

} // namespace brelox::testing
