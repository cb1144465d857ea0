#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace brelox {

inline constexpr const char* kFieldInvalidTitle = "This field is invalid";

// A small window that points out a field whose content was refused. It appears at the field's
// top-left corner, inside the screen, and goes away after a while, with the next mouse click or
// with the next key. Neither is lost: the click reaches the control under the pointer, even when
// it fell on the tip itself, and the key the focused control, which is the field from the moment
// its tip shows.
class CXTTipWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHideAfterMs = 5000;
    // Width of the drop shadow along the right and bottom edges.
    static constexpr int kShadowWidth = 4;
    static inline const QColor kBackground{255, 255, 255};
    static inline const QColor kTextColour{248, 88, 89};

    // The tip is always a top-level window; the parent only owns it.
    explicit CXTTipWindow(QWidget* parent = nullptr);
    ~CXTTipWindow() override;

    // While a tip is visible a new one only replaces its texts: it keeps its place, size and
    // hide time.
    void ShowTip(QWidget* field, const QString& message);
    void ShowTip(const QRect& fieldOnScreen, const QString& message);

    QString Title() const { return title_; }
    QString Body() const { return body_; }
    const QTimer& HideTimer() const { return hideTimer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QFont TitleFont() const;
    QSize FittingSize() const;
    QRect CardRect() const;
    void PaintShadow(QPainter& painter) const;
    void PaintTexts(QPainter& painter) const;
    // Hands a click that fell on the tip to the control the tip covered.
    void ForwardClick(QMouseEvent* event);
    void ForwardKey(QKeyEvent* event);

    QString title_;
    QString body_;
    QTimer hideTimer_;
    QPointer<QWidget> field_;
    // Where the press of a click on the tip went, so that its release follows it.
    QPointer<QWidget> pressTarget_;
};

} // namespace brelox
