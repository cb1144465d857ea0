#pragma once

#include "ui/toolkit/flat_edit.h"

#include <QPointer>
#include <QPushButton>

namespace brelox {

class IFileDialogs;

inline constexpr const char* kBrowseButtonCaption = "...";
inline constexpr const char* kChooseDirectoryTitle = "Directory name:";

// An edit field with a small "..." button beside it that lets the user pick the field's value in
// a system dialog. The button is a sibling of the field: it sits to the field's right, comes
// directly after it in the tab order, and is enabled and shown exactly when the field is.
class CXTBrowseEdit : public CXTFlatEdit {
    Q_OBJECT

public:
    enum class BrowseMode { None, ChooseDirectory };

    explicit CXTBrowseEdit(IFileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~CXTBrowseEdit() override;

    // Makes the button (once) and says what it browses for. The field needs its parent and its
    // place first, the button takes both from it.
    void Initialize(BrowseMode mode);
    BrowseMode Mode() const { return mode_; }
    QPushButton* BrowseButton() const { return button_; }

public slots:
    // Chooses a folder, starting at the field's folder or, when the field is empty, at the
    // process's current directory. A confirmed folder replaces the text; Cancel leaves it.
    void OnBrowse();

protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PlaceButton();

    IFileDialogs& fileDialogs_;
    BrowseMode mode_ = BrowseMode::None;
    // Owned by the parent like the field; it may go first when the parent is torn down.
    QPointer<QPushButton> button_;
};

} // namespace brelox
