#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace brelox {

inline constexpr const char* kFieldInvalidTitle = "This field is invalid";

// A small window that points out a field whose content was refused. It appears at the field's
// top-left corner, inside the screen, and goes away after a while or with the next mouse click,
// which still reaches the window under the pointer.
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
    void ShowTip(const QWidget* field, const QString& message);
    void ShowTip(const QRect& fieldOnScreen, const QString& message);

    QString Title() const { return title_; }
    QString Body() const { return body_; }
    const QTimer& HideTimer() const { return hideTimer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont TitleFont() const;
    QSize FittingSize() const;
    QRect CardRect() const;
    void PaintShadow(QPainter& painter) const;
    void PaintTexts(QPainter& painter) const;

    QString title_;
    QString body_;
    QTimer hideTimer_;
};

} // namespace brelox
