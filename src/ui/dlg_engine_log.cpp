/*
 * Shows one task's engine log in a read-only, unwrapped view and keeps it current. SetLog() swaps
 * in a shared log and starts over from an empty view, a fresh read position and a fresh decoder.
 * Follow() reads what the log holds past read_ and appends it, or replaces the whole view when the
 * log reports a restart. The follow timer runs only while the dialog is shown, from showEvent() to
 * hideEvent(). FindNext() searches from the view's cursor and wraps around once at the document's
 * end, and CopyAll() puts the whole text on the clipboard.
 */
#include "ui/dlg_engine_log.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace brelox {
namespace {

constexpr const char* kFindPlaceholder = "Find in the log";
constexpr const char* kFindNextCaption = "Find &Next";
constexpr const char* kFindPreviousCaption = "Find &Previous";
constexpr const char* kNotFoundText = "Not found";
constexpr const char* kCopyAllCaption = "&Copy All";
constexpr const char* kCloseCaption = "Close";
constexpr QSize kInitialSize(720, 440);

QPushButton* MakeButton(const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    // Buttons that are not auto-default do not take Enter, so Enter in the find field only runs
    // the search.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CDlgEngineLog::CDlgEngineLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kEngineLogTitle));
    MakeControls();
    resize(kInitialSize);
    // Only sets the interval; the timer starts in showEvent().
    followTimer_.setInterval(kFollowIntervalMs);
    connect(&followTimer_, &QTimer::timeout, this, &CDlgEngineLog::Follow);
}

CDlgEngineLog::~CDlgEngineLog() = default;

void CDlgEngineLog::MakeControls() {
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    find_ = new QLineEdit(this);
    find_->setPlaceholderText(QString::fromUtf8(kFindPlaceholder));
    find_->setClearButtonEnabled(true);
    // Neither has a label: a screen reader would announce them without a name.
    view_->setAccessibleName(QString::fromUtf8(kEngineLogTitle));
    find_->setAccessibleName(QString::fromUtf8(kFindPlaceholder));
    findNext_ = MakeButton(kFindNextCaption, this);
    findPrevious_ = MakeButton(kFindPreviousCaption, this);
    findResult_ = new QLabel(this);
    copyAll_ = MakeButton(kCopyAllCaption, this);
    close_ = MakeButton(kCloseCaption, this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(find_, 1);
    bottom->addWidget(findNext_);
    bottom->addWidget(findPrevious_);
    bottom->addWidget(findResult_);
    bottom->addStretch();
    bottom->addWidget(copyAll_);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    // Any edit of the search text removes the "Not found" note left by the last search.
    connect(find_, &QLineEdit::textChanged, findResult_, &QLabel::clear);
    connect(findNext_, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(findPrevious_, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(copyAll_, &QPushButton::clicked, this, &CDlgEngineLog::CopyAll);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

void CDlgEngineLog::SetLog(std::shared_ptr<const CEngineLog> log, const QString& taskName) {
    log_ = std::move(log);
    // The new log is read from its start. Resetting the decoder keeps bytes left over from the
    // previous log out of the new text.
    read_ = {};
    decoder_.resetState();
    view_->clear();
    findResult_->clear();
    setWindowTitle(QStringLiteral("%1 - %2").arg(QString::fromUtf8(kEngineLogTitle), taskName));
    // Fills the view at once, also while the dialog is hidden and the timer is stopped.
    Follow();
}

QString CDlgEngineLog::Text() const {
    return view_->toPlainText();
}

void CDlgEngineLog::Follow() {
    if (!log_) {
        return;
    }
    const CEngineLog::Excerpt excerpt = log_->ReadFrom(read_);
    // The position moves on even when nothing new came.
    read_ = excerpt.next;
    // With no restart and no new bytes, the view and its scroll position stay as they are.
    if (!excerpt.restarted && excerpt.text.empty()) {
        return;
    }
    QScrollBar* bar = view_->verticalScrollBar();
    // This is read before the new text goes in, because the insertion raises the maximum. Only a
    // view that was at the end follows the new text.
    const bool atEnd = bar->value() == bar->maximum();
    if (excerpt.restarted) {
        decoder_.resetState();
        // After a restart the excerpt replaces the whole view, decoded with a fresh state.
        view_->setPlainText(decoder_.decode(QByteArrayView(excerpt.text)));
    } else {
        // Inserting through a cursor of its own leaves the user's selection as it is.
        QTextCursor end(view_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(decoder_.decode(QByteArrayView(excerpt.text)));
    }
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

bool CDlgEngineLog::FindNext(bool backwards) {
    const QString wanted = find_->text();
    if (wanted.isEmpty()) {
        findResult_->clear();
        return false;
    }
    // Empty flags search forward.
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Searches from the view's cursor and, on a hit, selects the match and moves the cursor there.
    bool found = view_->find(wanted, flags);
    if (!found) {
        // Once more from the other end.
        const QTextCursor from = view_->textCursor();
        view_->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
        found = view_->find(wanted, flags);
        if (!found) {
            // When the text is nowhere, the earlier cursor and selection come back instead of
            // staying at the jump to the start or end.
            view_->setTextCursor(from);
        }
    }
    findResult_->setText(found ? QString() : QString::fromUtf8(kNotFoundText));
    return found;
}

void CDlgEngineLog::CopyAll() {
    QApplication::clipboard()->setText(view_->toPlainText());
}

void CDlgEngineLog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Brings the view up to date at once instead of waiting a first interval of kFollowIntervalMs.
    Follow();
    followTimer_.start();
}

void CDlgEngineLog::hideEvent(QHideEvent* event) {
    // The log is not read while the dialog is hidden.
    followTimer_.stop();
    QDialog::hideEvent(event);
}

} // namespace brelox
