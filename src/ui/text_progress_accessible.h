#pragma once

#include <QAccessibleWidget>

namespace brelox {

class CTextProgressCtrl;

// The text progress bar as assistive technology sees it: a progress bar whose value runs from 0
// to 100 and whose description is the text it shows ("clip.mp4:Encoding:42%"). The bar paints
// itself, so without this it would be an unnamed, valueless pane.
class CTextProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CTextProgressAccessible(CTextProgressCtrl* bar);

    // Makes every text progress bar of the program use this interface; idempotent.
    static void Install();

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    // The bar is shown, not edited.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    CTextProgressCtrl* Bar() const;
};

} // namespace brelox
