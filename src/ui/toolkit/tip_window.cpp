/*
 * Draws and runs the invalid-field tip: a frameless tool-tip window with a rounded card, a shadow
 * along the right and bottom, a bold title and the message. ShowTip sizes and places it once and
 * starts the single-shot hide timer. While the tip is visible, an application-wide event filter
 * hides it on any mouse or key press. Clicks and keys that land on the tip itself are re-sent: the
 * click to the widget under the pointer, the key to the field's focused control.
 */
#include "ui/toolkit/tip_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace brelox {
namespace {

constexpr int kPadding = 8;
constexpr int kTitleGap = 4;
constexpr int kCornerRadius = 3;
const QColor kBorderColour(200, 200, 200);

// The corner moved as little as needed for the whole window to lie inside `area`; a window larger
// than the area keeps its top-left corner inside.
QPoint KeepInside(QPoint corner, QSize size, const QRect& area) {
    // Example: with the area's right edge at 1919, width 300 and x 1800, min(1800, 1620) gives
    // 1620; width 2000 gives -80, which is raised to the area's left edge, 0.
    const int x = std::max(area.left(), std::min(corner.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

QRect AvailableAt(QPoint point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    // A corner that is off every screen falls back to the primary screen; with no screen at all,
    // the empty rect is returned.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

CXTTipWindow::CXTTipWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    // Translucent so that the rounded corners and the shadow show what lies beneath; shown without
    // activating so that the field keeps the keyboard focus.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hideTimer_.setSingleShot(true);
    // A coarse timer may end a five-second tip a quarter of a second early or late.
    hideTimer_.setTimerType(Qt::PreciseTimer);
    hideTimer_.setInterval(kHideAfterMs);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

CXTTipWindow::~CXTTipWindow() {
    // The filter is installed only while the tip is shown; removing it here covers a tip destroyed
    // while still visible.
    qApp->removeEventFilter(this);
}

// The field takes the focus, so that what the user types next to correct it goes there.
void CXTTipWindow::ShowTip(QWidget* field, const QString& message) {
    field_ = field;
    field->setFocus(Qt::OtherFocusReason);
    ShowTip(QRect(field->mapToGlobal(QPoint(0, 0)), field->size()), message);
}

void CXTTipWindow::ShowTip(const QRect& fieldOnScreen, const QString& message) {
    title_ = QString::fromLatin1(kFieldInvalidTitle);
    body_ = message;
    // Dropping '\r' makes "\r\n" a single line break when the body is measured and drawn.
    body_.remove(QLatin1Char('\r'));
    update();
    // update() has already queued the repaint with the new texts, so a visible tip returns without
    // moving or restarting its timer.
    if (isVisible()) {
        return;
    }
    resize(FittingSize());
    move(KeepInside(fieldOnScreen.topLeft(), size(), AvailableAt(fieldOnScreen.topLeft())));
    show();
    hideTimer_.start();
}

void CXTTipWindow::showEvent(QShowEvent* event) {
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void CXTTipWindow::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    hideTimer_.stop();
    QWidget::hideEvent(event);
}

// Only watches: the event goes on to its receiver.
bool CXTTipWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
        hide();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CXTTipWindow::mousePressEvent(QMouseEvent* event) {
    // Hidden first so that widgetAt finds the control under the tip rather than the tip; if the
    // tip is still found, nothing is forwarded.
    hide();
    pressTarget_ = QApplication::widgetAt(event->globalPosition().toPoint());
    if (pressTarget_ == this) {
        pressTarget_ = nullptr;
    }
    if (pressTarget_ != nullptr && (pressTarget_->focusPolicy() & Qt::ClickFocus) != 0) {
        // The control under the pointer gets the focus directly when its policy takes focus on
        // click.
        pressTarget_->setFocus(Qt::MouseFocusReason);
    }
    ForwardClick(event);
}

void CXTTipWindow::mouseReleaseEvent(QMouseEvent* event) {
    ForwardClick(event);
    pressTarget_ = nullptr;
}

void CXTTipWindow::ForwardClick(QMouseEvent* event) {
    if (pressTarget_ == nullptr) {
        return;
    }
    const QPointF global = event->globalPosition();
    QMouseEvent forwarded(event->type(), pressTarget_->mapFromGlobal(global), global,
                          event->button(), event->buttons(), event->modifiers(),
                          event->pointingDevice());
    QApplication::sendEvent(pressTarget_, &forwarded);
}

// Keys reach the tip itself only where the window system gave it the keyboard.
void CXTTipWindow::keyPressEvent(QKeyEvent* event) {
    hide();
    ForwardKey(event);
}

void CXTTipWindow::keyReleaseEvent(QKeyEvent* event) {
    ForwardKey(event);
}

void CXTTipWindow::ForwardKey(QKeyEvent* event) {
    // Keys go to whatever has the focus in the field's window, else to the field itself; once the
    // field is gone and the QPointer is cleared, the key is dropped.
    QWidget* target = field_ != nullptr ? field_->window()->focusWidget() : nullptr;
    if (target == nullptr) {
        target = field_;
    }
    if (target == nullptr) {
        return;
    }
    QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(),
                        event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QApplication::sendEvent(target, &forwarded);
}

QFont CXTTipWindow::TitleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QSize CXTTipWindow::FittingSize() const {
    const QFontMetrics title(TitleFont());
    const QRect body = fontMetrics().boundingRect(QRect(), Qt::AlignLeft, body_);
    const int width = std::max(title.horizontalAdvance(title_), body.width()) + 2 * kPadding;
    const int height = title.height() + kTitleGap + body.height() + 2 * kPadding;
    return {width + kShadowWidth, height + kShadowWidth};
}

QRect CXTTipWindow::CardRect() const {
    return rect().adjusted(0, 0, -kShadowWidth, -kShadowWidth);
}

void CXTTipWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintShadow(painter);
    painter.setPen(kBorderColour);
    painter.setBrush(kBackground);
    // The half-pixel inset puts the one-pixel antialiased border on whole pixels; the card is
    // drawn after the shadow and covers the part they share.
    painter.drawRoundedRect(QRectF(CardRect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
    PaintTexts(painter);
}

// Layers of faint black, each a little smaller, so the shadow fades out towards its edge.
void CXTTipWindow::PaintShadow(QPainter& painter) const {
    painter.setPen(Qt::NoPen);
    const QRect shadow = CardRect().translated(kShadowWidth, kShadowWidth);
    // Each layer is inset one more pixel on every side, so the inner area is covered by all
    // kShadowWidth layers and the rim by only one.
    for (int inset = 0; inset < kShadowWidth; ++inset) {
        painter.setBrush(QColor(0, 0, 0, 24));
        painter.drawRoundedRect(shadow.adjusted(inset, inset, -inset, -inset), kCornerRadius,
                                kCornerRadius);
    }
}

void CXTTipWindow::PaintTexts(QPainter& painter) const {
    const QRect inner = CardRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setPen(kTextColour);
    painter.setFont(TitleFont());
    const int titleHeight = QFontMetrics(TitleFont()).height();
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
    painter.setFont(font());
    painter.drawText(inner.adjusted(0, titleHeight + kTitleGap, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     body_);
}

} // namespace brelox
