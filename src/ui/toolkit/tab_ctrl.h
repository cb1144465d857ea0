#pragma once

#include <QTabWidget>

namespace brelox {

// A tab control whose tabs host views (dialog pages). Only the active view is shown and enabled,
// and it receives the keyboard focus; the others keep their state while hidden.
class CXTTabCtrl : public QTabWidget {
    Q_OBJECT

public:
    explicit CXTTabCtrl(QWidget* parent = nullptr);

    // Makes the tab control the view's parent, appends a tab titled `title` for it and makes that
    // tab the active one. Returns the tab's index.
    int AddView(const QString& title, QWidget* view);
    // Removes every tab; the views stay alive and hidden.
    void RemoveAllViews();

    void SetActiveView(int index);
    QWidget* ActiveView() const { return currentWidget(); }

private:
    void ActivateView(int index);
};

} // namespace brelox
