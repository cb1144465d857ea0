#pragma once

#include <QColor>
#include <QList>
#include <QProxyStyle>

class QPainter;
class QPalette;
class QWidget;

namespace brelox {

// The looks the toolkit's controls can take. The main window selects the flat one.
enum XTTheme : int { xtThemeDefault = 0, xtThemeOfficeXP = 1, xtThemeFlat = 2 };

// The colours a theme draws its faces and frames in, derived from a palette so that a dark or a
// high-contrast desktop still reads.
struct XTThemeColours {
    QColor face;        // buttons and header sections at rest
    QColor hotFace;     // under the mouse
    QColor pressedFace; // held down, or a drop-down list that is open
    QColor border;      // frames at rest
    QColor hotBorder;   // under the mouse, with the keyboard focus, or the default button
    QColor field;       // inside edit fields and drop-down lists
};

XTThemeColours ThemeColours(XTTheme theme, const QPalette& palette);

// Draws every control of a themed look flat: one-pixel frames, faces of one colour, no bevels and
// no gradients. What it does not draw itself it leaves to Qt's Fusion style, so that the pieces it
// does not know (scroll bars, check boxes) stay consistent on every desktop.
class CXTThemeStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit CXTThemeStyle(XTTheme theme);

    XTTheme Theme() const { return theme_; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;

private:
    XTThemeColours Colours(const QStyleOption& option) const;
    void DrawButtonPanel(const QStyleOption& option, QPainter& painter) const;
    void DrawFieldPanel(const QStyleOption& option, QPainter& painter, bool framed) const;
    void DrawHeaderSection(const QStyleOption& option, QPainter& painter) const;
    void DrawComboBox(const QStyleOptionComplex& option, QPainter& painter,
                      const QWidget* widget) const;

    XTTheme theme_;
};

// Gives `widget`, and the parts of it that Qt paints as widgets of their own (a header, scroll
// bars), the look of `theme`; xtThemeDefault hands them back to the application's style. The
// widget owns the style it receives, and a later call replaces it.
void ApplyTheme(QWidget& widget, XTTheme theme, const QList<QWidget*>& parts = {});

// The theme a widget was given with ApplyTheme.
XTTheme ThemeOf(const QWidget& widget);

} // namespace brelox
