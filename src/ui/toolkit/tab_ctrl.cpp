#include "ui/toolkit/tab_ctrl.h"

namespace brelox {
namespace {

// The first control in the view's tab order that can take the focus, or the view itself.
QWidget* FirstFocusable(QWidget* view) {
    for (QWidget* w = view->nextInFocusChain(); w != nullptr && w != view;
         w = w->nextInFocusChain()) {
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() &&
            w->isVisibleTo(view)) {
            return w;
        }
    }
    return view;
}

} // namespace

CXTTabCtrl::CXTTabCtrl(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, &CXTTabCtrl::ActivateView);
}

int CXTTabCtrl::AddView(const QString& title, QWidget* view) {
    const int index = addTab(view, title);
    SetActiveView(index);
    return index;
}

void CXTTabCtrl::RemoveAllViews() {
    for (int index = count() - 1; index >= 0; --index) {
        QWidget* view = widget(index);
        removeTab(index);
        view->hide();
    }
}

void CXTTabCtrl::SetActiveView(int index) {
    if (index == currentIndex()) {
        ActivateView(index); // the first tab is current without a change signal
    } else {
        setCurrentIndex(index);
    }
}

// A hidden view is disabled too, so that no mnemonic or default button on it can act.
void CXTTabCtrl::ActivateView(int index) {
    for (int i = 0; i < count(); ++i) {
        widget(i)->setEnabled(false);
    }
    QWidget* view = widget(index);
    if (view == nullptr) {
        return;
    }
    view->setEnabled(true);
    view->show();
    FirstFocusable(view)->setFocus(Qt::OtherFocusReason);
}

} // namespace brelox
