/*
 * Paints the toolkit's themed looks as a layer over Qt's Fusion style. ThemeColours turns a theme
 * and a palette into six colours. CXTThemeStyle derives those colours anew from each paint's
 * option, picks a face and a frame from the control's state, and draws button panels, edit fields,
 * header sections and non-editable combo boxes itself; every other element, metric and hint goes
 * to Fusion. ApplyTheme installs the style as a direct child of the widget, and ThemeOf reads the
 * theme back by finding that child.
 */
#include "ui/toolkit/xt_theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>

namespace brelox {
namespace {

// The part of `to` mixed into `from`, 0 to 1.
QColor Blend(const QColor& from, const QColor& to, double part) {
    // Each channel moves `part` of the way and is rounded to the nearest whole: 240 toward 255 at
    // 0.5 is 247.5, and adding 0.5 then truncating gives 248. Alpha is not carried, so the result
    // is opaque.
    const auto mix = [part](int a, int b) { return static_cast<int>(a + (b - a) * part + 0.5); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// A one-pixel frame drawn inside `rect`, around a face of one colour.
void FillFramed(QPainter& painter, const QRect& rect, const QColor& fill, const QColor& border) {
    // The frame is drawn over the fill's outermost pixels. A rectangle outlined with a one-pixel
    // pen covers one pixel more than its size, hence the -1 adjustment. Antialiasing is off so the
    // line stays on whole pixels, and save/restore gives the caller back its pen and brush.
    painter.fillRect(rect, fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

bool IsEnabled(const QStyleOption& option) {
    return option.state & QStyle::State_Enabled;
}

// Hot, pressed and focused each require the control to be enabled, so a disabled control is always
// drawn at rest.
bool IsHot(const QStyleOption& option) {
    return IsEnabled(option) && (option.state & QStyle::State_MouseOver);
}

// State_On counts as pressed, so a checked toggle button keeps its pressed face.
bool IsPressed(const QStyleOption& option) {
    return IsEnabled(option) && (option.state & (QStyle::State_Sunken | QStyle::State_On));
}

bool HasFocus(const QStyleOption& option) {
    return IsEnabled(option) && (option.state & QStyle::State_HasFocus);
}

// The proxy constructor that receives this new style takes ownership of it.
QStyle* FusionStyle() {
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

} // namespace

// Every colour is a blend of palette roles, so a dark or high-contrast palette keeps its contrast.
// With button 240 and base 255 in each channel, Office XP's face comes to 248.
XTThemeColours ThemeColours(XTTheme theme, const QPalette& palette) {
    const QColor button = palette.color(QPalette::Button);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor highlight = palette.color(QPalette::Highlight);
    XTThemeColours colours;
    colours.field = base;
    // The flat theme and any other value, the default included, use the set below.
    if (theme == xtThemeOfficeXP) {
        // Office XP: light faces, and a tinted face with a dark frame under the mouse.
        colours.face = Blend(button, base, 0.5);
        colours.hotFace = Blend(base, highlight, 0.25);
        colours.pressedFace = Blend(base, highlight, 0.45);
        colours.border = Blend(button, text, 0.3);
        colours.hotBorder = highlight.darker(130);
        return colours;
    }
    colours.face = button;
    colours.hotFace = Blend(button, highlight, 0.12);
    colours.pressedFace = Blend(button, highlight, 0.25);
    colours.border = Blend(button, text, 0.35);
    colours.hotBorder = highlight;
    return colours;
}

CXTThemeStyle::CXTThemeStyle(XTTheme theme) : QProxyStyle(FusionStyle()), theme_(theme) {}

// Nothing is cached: each paint derives the colours from its own option's palette. A disabled
// control's frame is pulled halfway toward the face, so it fades without vanishing.
XTThemeColours CXTThemeStyle::Colours(const QStyleOption& option) const {
    XTThemeColours colours = ThemeColours(theme_, option.palette);
    if (!IsEnabled(option)) {
        colours.border = Blend(colours.border, colours.face, 0.5);
    }
    return colours;
}

// Faces rank pressed over hot over rest. The frame is highlighted when the button is hot, focused,
// or the enabled default button. An option that is not a button option casts to null and is never
// treated as the default.
void CXTThemeStyle::DrawButtonPanel(const QStyleOption& option, QPainter& painter) const {
    const XTThemeColours colours = Colours(option);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option);
    const bool isDefault =
        button != nullptr && (button->features & QStyleOptionButton::DefaultButton);
    const QColor face = IsPressed(option) ? colours.pressedFace
                        : IsHot(option)   ? colours.hotFace
                                          : colours.face;
    const bool marked = IsHot(option) || HasFocus(option) || (isDefault && IsEnabled(option));
    FillFramed(painter, option.rect, face, marked ? colours.hotBorder : colours.border);
}

// An unframed field, such as a line edit with no line width, is only filled. A disabled field
// takes the face colour.
void CXTThemeStyle::DrawFieldPanel(const QStyleOption& option, QPainter& painter,
                                   bool framed) const {
    const XTThemeColours colours = Colours(option);
    const QColor field = IsEnabled(option) ? colours.field : colours.face;
    if (!framed) {
        painter.fillRect(option.rect, field);
        return;
    }
    const bool marked = IsHot(option) || HasFocus(option);
    FillFramed(painter, option.rect, field, marked ? colours.hotBorder : colours.border);
}

// Sections are separated by one line on their right; a line along the bottom divides the header
// from the rows.
void CXTThemeStyle::DrawHeaderSection(const QStyleOption& option, QPainter& painter) const {
    const XTThemeColours colours = Colours(option);
    const QColor face = IsPressed(option) ? colours.pressedFace
                        : IsHot(option)   ? colours.hotFace
                                          : colours.face;
    // bottom() and right() are the last pixel row and column, so both lines stay inside the
    // section. The separator is shortened by 3 pixels at each end: in a section 24 pixels high it
    // covers rows top + 3 to top + 20.
    const QRect& rect = option.rect;
    painter.fillRect(rect, face);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colours.border);
    painter.fillRect(QRect(rect.right(), rect.top() + 3, 1, rect.height() - 6), colours.border);
}

// A field like an edit field with a flat arrow button at its end; the text is drawn by the
// combo box's label element.
void CXTThemeStyle::DrawComboBox(const QStyleOptionComplex& option, QPainter& painter,
                                 const QWidget* widget) const {
    const XTThemeColours colours = Colours(option);
    const bool open = option.state & QStyle::State_On;
    const bool marked = IsHot(option) || HasFocus(option) || open;
    FillFramed(painter, option.rect, IsEnabled(option) ? colours.field : colours.face,
               marked ? colours.hotBorder : colours.border);
    // The arrow area is kept one pixel inside the frame so that its face leaves the frame intact.
    // The dividing line sits one pixel outside the arrow: on its left in a left-to-right layout,
    // on its right otherwise.
    const QRect arrow = subControlRect(CC_ComboBox, &option, SC_ComboBoxArrow, widget)
                            .intersected(option.rect.adjusted(1, 1, -1, -1));
    const QColor face = open ? colours.pressedFace : IsHot(option) ? colours.hotFace : colours.face;
    painter.fillRect(arrow, face);
    const bool leftToRight = option.direction == Qt::LeftToRight;
    painter.fillRect(
        QRect(leftToRight ? arrow.left() - 1 : arrow.right() + 1, arrow.top(), 1, arrow.height()),
        marked ? colours.hotBorder : colours.border);
    // Going through proxy() lets a style wrapped around this one draw the arrow; here it falls
    // through to Fusion's.
    QStyleOption indicator = option;
    indicator.rect = arrow;
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &indicator, &painter, widget);
}

void CXTThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_PanelButtonCommand:
        DrawButtonPanel(*option, *painter);
        return;
    // The panel is framed only for a frame option with a positive line width; anything else is a
    // flat fill.
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        DrawFieldPanel(*option, *painter, frame != nullptr && frame->lineWidth > 0);
        return;
    }
    case PE_FrameLineEdit: {
        const XTThemeColours colours = Colours(*option);
        const bool marked = IsHot(*option) || HasFocus(*option);
        painter->save();
        painter->setPen(marked ? colours.hotBorder : colours.border);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        // A focused button shows it in its frame already.
        if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CXTThemeStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case CE_HeaderSection:
        DrawHeaderSection(*option, *painter);
        return;
    // The space past the last section gets the same face and bottom line, so the divider spans the
    // whole header.
    case CE_HeaderEmptyArea: {
        const XTThemeColours colours = Colours(*option);
        painter->fillRect(option->rect, colours.face);
        painter->fillRect(
            QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
            colours.border);
        return;
    }
    // Every scroll area gets a plain one-pixel frame, whatever shape it asks for; other shaped
    // frames are left to Fusion.
    case CE_ShapedFrame:
        if (qobject_cast<const QAbstractScrollArea*>(widget) != nullptr) {
            painter->save();
            painter->setPen(Colours(*option).border);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CXTThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    // An editable combo box, or an option that is not a combo box option, is drawn by Fusion.
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo != nullptr && !combo->editable) {
            DrawComboBox(*option, *painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int CXTThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
    // One pixel matches the frames drawn here, so content is inset by exactly that frame.
    if (metric == PM_DefaultFrameWidth) {
        return 1;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int CXTThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    // A drop-down list opens below its field, not over it.
    if (hint == SH_ComboBox_Popup) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Hot tracking needs hover events, which Qt sends only to widgets that ask for them.
void CXTThemeStyle::polish(QWidget* widget) {
    // The base polish runs first so that Fusion's own set-up is kept.
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
        qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QHeaderView*>(widget) != nullptr) {
        widget->setAttribute(Qt::WA_Hover);
    }
}

// Asking for the theme already in place, or for the default when none is set, does nothing. The
// widget owns the new style as its child, while the parts share it without owning it. The new
// style is installed before the old one is deleted, so no widget is left pointing at a destroyed
// style. setStyle(nullptr) returns the widget and its parts to the application's style.
void ApplyTheme(QWidget& widget, XTTheme theme, const QList<QWidget*>& parts) {
    auto* old = widget.findChild<CXTThemeStyle*>(QString(), Qt::FindDirectChildrenOnly);
    if (old != nullptr ? old->Theme() == theme : theme == xtThemeDefault) {
        return;
    }
    CXTThemeStyle* style = nullptr;
    if (theme != xtThemeDefault) {
        style = new CXTThemeStyle(theme);
        style->setParent(&widget);
    }
    widget.setStyle(style);
    for (QWidget* part : parts) {
        part->setStyle(style);
    }
    delete old;
}

// Only direct children are searched, so a parent's theme is not reported for its children.
XTTheme ThemeOf(const QWidget& widget) {
    const auto* style = widget.findChild<CXTThemeStyle*>(QString(), Qt::FindDirectChildrenOnly);
    return style != nullptr ? style->Theme() : xtThemeDefault;
}

} // namespace brelox
