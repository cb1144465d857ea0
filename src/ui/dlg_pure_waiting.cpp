#include "ui/dlg_pure_waiting.h"

#include "ui/bitmap_picture.h"
#include "ui/dialog_units.h"
#include "ui/widget_resources.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>

namespace brelox {
namespace {

constexpr int kWidthUnits = 150;
constexpr int kHeightUnits = 116;
// The bar grows while fewer ticks than this have passed since it last started again from one "|".
constexpr int kLastGrowingCount = 40;
constexpr const char* kBarStep = "|";
// The picture and the growing bar only show that something goes on; a screen reader says so
// instead of reading a row of "|".
constexpr const char* kPictureName = "Waiting picture";
constexpr const char* kBarName = "Waiting animation";

bool IsDialogKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

CDlgPureWaitng::CDlgPureWaitng(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    MakeControls();
    barTimer_.setInterval(kTickMs);
    connect(&barTimer_, &QTimer::timeout, this, &CDlgPureWaitng::OnTimer);
}

CDlgPureWaitng::~CDlgPureWaitng() = default;

void CDlgPureWaitng::MakeControls() {
    const CDialogUnits units(font());
    resize(units.Size(kWidthUnits, kHeightUnits));
    picture_ = new CBitmapPicture(this);
    picture_->setGeometry(units.Rect(40, 7, 8, 8));
    picture_->hide();
    picture_->setAccessibleName(QString::fromLatin1(kPictureName));
    messageLabel_ = new QLabel(QStringLiteral("Static"), this);
    messageLabel_->setGeometry(units.Rect(6, 48, 137, 13));
    messageLabel_->setAlignment(Qt::AlignCenter);
    barLabel_ = new QLabel(QString::fromLatin1(kBarStep), this);
    barLabel_->setGeometry(units.Rect(6, 95, 137, 13));
    barLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    barLabel_->setAccessibleName(QString::fromLatin1(kBarName));
    cancelButton_ = new QPushButton(QString::fromLatin1(kWaitingCancelCaption), this);
    cancelButton_->setObjectName(QStringLiteral("2"));
    cancelButton_->setGeometry(units.Rect(50, 72, 50, 14));
    // An Enter meant for the dialog behind, pressed once more, must not cancel the wait.
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    cancelButton_->setAutoDefault(false);
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, &CDlgPureWaitng::Cancel);
}

QString CDlgPureWaitng::BarText() const {
    return barLabel_->text();
}

void CDlgPureWaitng::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the system is no new opening.
    if (event->spontaneous()) {
        return;
    }
    messageLabel_->setText(message_);
    // The window has no title bar: its message is what a screen reader announces for it.
    setAccessibleName(message_);
    cancelButton_->setVisible(cancellable_);
    // Every opening starts from the first bar step; the next tick continues the earlier bar.
    barLabel_->setText(QString::fromLatin1(kBarStep));
    picture_->LoadBitmapResource(kWaitingBitmap);
    picture_->SetTransparentColour(CBitmapPicture::kDefaultTransparentColour);
    barTimer_.start();
    std::optional<int> early;
    int showing = 0;
    {
        std::lock_guard lock(mutex_);
        showing = ++showing_;
        shown_ = true;
        early.swap(pendingResult_);
        if (mode_ == kStopMode && keptStopAnswer_ != 0 && keptStopAnswer_ == awaitedStop_) {
            early = Accepted;
        }
        keptStopAnswer_ = 0;
    }
    if (early) {
        QueueDone(showing, *early);
    }
}

void CDlgPureWaitng::OnTimer() {
    if (tickCount_ <= kLastGrowingCount) {
        ++tickCount_;
        bar_ += QString::fromLatin1(kBarStep);
    } else {
        bar_ = QString::fromLatin1(kBarStep);
        tickCount_ = 0;
    }
    barLabel_->setText(bar_);
}

void CDlgPureWaitng::PostResult(int result) {
    int showing = 0;
    {
        std::lock_guard lock(mutex_);
        if (!shown_) {
            pendingResult_ = result;
            return;
        }
        showing = showing_;
    }
    QueueDone(showing, result);
}

void CDlgPureWaitng::QueueDone(int showing, int result) {
    QMetaObject::invokeMethod(
        this,
        [this, showing, result] {
            bool current = false;
            {
                std::lock_guard lock(mutex_);
                current = shown_ && showing == showing_;
            }
            if (current) {
                done(result);
            }
        },
        Qt::QueuedConnection);
}

void CDlgPureWaitng::AwaitStopAnswer(quint64 request) {
    std::lock_guard lock(mutex_);
    awaitedStop_ = request;
    if (keptStopAnswer_ != request) {
        keptStopAnswer_ = 0;
    }
}

void CDlgPureWaitng::OnTaskStopped(quint64 request) {
    if (mode_ != kStopMode) {
        return;
    }
    int showing = 0;
    {
        std::lock_guard lock(mutex_);
        if (request == 0 || request != awaitedStop_) {
            return;
        }
        if (!shown_) {
            keptStopAnswer_ = request;
            return;
        }
        showing = showing_;
    }
    if (QThread::currentThread() == thread()) {
        done(Accepted);
    } else {
        QueueDone(showing, Accepted);
    }
}

void CDlgPureWaitng::Cancel() {
    done(kCancelled);
}

void CDlgPureWaitng::done(int result) {
    barTimer_.stop();
    {
        std::lock_guard lock(mutex_);
        shown_ = false;
    }
    QDialog::done(result);
}

// Enter and Escape reach the focused control as ordinary keys; they must not end the dialog,
// except Escape when the user may cancel.
void CDlgPureWaitng::keyPressEvent(QKeyEvent* event) {
    if (cancellable_ && event->key() == Qt::Key_Escape) {
        event->accept();
        Cancel();
        return;
    }
    if (IsDialogKey(event->key())) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgPureWaitng::closeEvent(QCloseEvent* event) {
    if (cancellable_ && isVisible()) {
        event->accept();
        Cancel();
        return;
    }
    QDialog::closeEvent(event);
}

void CDlgPureWaitng::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace brelox
