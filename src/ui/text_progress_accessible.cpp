/*
 * Exposes CTextProgressCtrl to assistive technology through a factory that Qt consults when it
 * needs an interface for an object. The interface stores nothing and reads the bar on each query:
 * the caption as the description, the rounded percentage as the value text and as the value
 * interface's current value, over a fixed range of 0 to kMostPercent.
 */
#include "ui/text_progress_accessible.h"

#include "ui/text_progress_ctrl.h"

namespace brelox {
namespace {

constexpr const char* kDefaultName = "Progress";

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    // Any other class name gets nullptr, so this factory makes interfaces only for the bar.
    if (className == QLatin1String(CTextProgressCtrl::staticMetaObject.className())) {
        return new CTextProgressAccessible(static_cast<CTextProgressCtrl*>(object));
    }
    return nullptr;
}

} // namespace

CTextProgressAccessible::CTextProgressAccessible(CTextProgressCtrl* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

void CTextProgressAccessible::Install() {
    // A function-local static is initialised once, so the factory is installed once however many
    // bars are built.
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    (void)installed;
}

CTextProgressCtrl* CTextProgressAccessible::Bar() const {
    return static_cast<CTextProgressCtrl*>(widget());
}

QString CTextProgressAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name: {
        const QString name = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; otherwise the bar gets a fixed generic name.
        return name.isEmpty() ? QString::fromLatin1(kDefaultName) : name;
    }
    case QAccessible::Description:
        return Bar()->Caption();
    case QAccessible::Value:
        return QStringLiteral("%1%").arg(Bar()->Percent());
    default:
        return QAccessibleWidget::text(t);
    }
}

void* CTextProgressAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QVariant CTextProgressAccessible::currentValue() const {
    return Bar()->Percent();
}

QVariant CTextProgressAccessible::maximumValue() const {
    return CTextProgressCtrl::kMostPercent;
}

QVariant CTextProgressAccessible::minimumValue() const {
    return 0;
}

QVariant CTextProgressAccessible::minimumStepSize() const {
    return 1;
}

} // namespace brelox
