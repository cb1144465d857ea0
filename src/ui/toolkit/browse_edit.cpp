/*
 * Pairs a flat edit with a browse button that sits beside it under the same parent, not inside it.
 * Initialize makes the button once and can be called again to change mode; the field's move,
 * resize, enable, show and hide events keep the button placed and in step. Only choose-directory
 * mode opens a dialog, through the given file dialogs.
 */
#include "ui/toolkit/browse_edit.h"

#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/xt_button.h"

#include <QDir>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>

namespace brelox {
namespace {

constexpr int kGapPixels = 2;
// "..." says nothing to a screen reader.
constexpr const char* kBrowseName = "Browse";
constexpr const char* kChooseDirectoryDescription = "Choose a folder";

} // namespace

CXTBrowseEdit::CXTBrowseEdit(IFileDialogs& fileDialogs, QWidget* parent)
    : CXTFlatEdit(parent), fileDialogs_(fileDialogs) {}

CXTBrowseEdit::~CXTBrowseEdit() {
    // The button's parent is the edit's parent, so deleting the edit alone would not delete it.
    delete button_;
}

void CXTBrowseEdit::Initialize(BrowseMode mode) {
    mode_ = mode;
    if (button_ == nullptr) {
        auto* button = new CXTButton(parentWidget());
        button->SetTheme(Theme());
        button->setText(QString::fromLatin1(kBrowseButtonCaption));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(QString::fromLatin1(kBrowseName));
        button_ = button;
        connect(button, &QPushButton::clicked, this, &CXTBrowseEdit::OnBrowse);
    }
    if (parentWidget() != nullptr) {
        // Only with a parent, since the button then shares the field's window.
        QWidget::setTabOrder(this, button_);
    }
    button_->setAccessibleDescription(mode == BrowseMode::ChooseDirectory
                                          ? QString::fromLatin1(kChooseDirectoryDescription)
                                          : QString());
    button_->setEnabled(isEnabled());
    // Relative to the parent, so a field in a window not yet shown still gets a button that shows
    // with it.
    button_->setVisible(isVisibleTo(parentWidget()));
    PlaceButton();
}

void CXTBrowseEdit::OnBrowse() {
    if (mode_ != BrowseMode::ChooseDirectory) {
        return;
    }
    // An empty field starts at the working directory; otherwise at the field's text as typed.
    const QString startDir = text().isEmpty() ? QDir::currentPath() : text();
    const auto folder = fileDialogs_.BrowseForFolder(
        parentWidget(), QString::fromLatin1(kChooseDirectoryTitle), startDir);
    if (folder) {
        setText(QDir::toNativeSeparators(*folder));
    }
}

// A square as high as the field, just right of it.
void CXTBrowseEdit::PlaceButton() {
    if (button_ == nullptr) {
        return;
    }
    const QRect field = geometry();
    // right() is inclusive, so a field at x 10, 100 wide and 20 high gives a 20-pixel square at x
    // 112.
    button_->setGeometry(field.right() + 1 + kGapPixels, field.top(), field.height(),
                         field.height());
}

void CXTBrowseEdit::changeEvent(QEvent* event) {
    CXTFlatEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && button_ != nullptr) {
        button_->setEnabled(isEnabled());
    }
}

void CXTBrowseEdit::moveEvent(QMoveEvent* event) {
    CXTFlatEdit::moveEvent(event);
    PlaceButton();
}

void CXTBrowseEdit::resizeEvent(QResizeEvent* event) {
    CXTFlatEdit::resizeEvent(event);
    PlaceButton();
}

void CXTBrowseEdit::showEvent(QShowEvent* event) {
    CXTFlatEdit::showEvent(event);
    // Spontaneous events come from the window system; only shows and hides the program asks for
    // are followed.
    if (button_ != nullptr && !event->spontaneous()) {
        button_->show();
    }
}

void CXTBrowseEdit::hideEvent(QHideEvent* event) {
    CXTFlatEdit::hideEvent(event);
    // Hidden only when the field itself is hidden, not when an ancestor hides both.
    if (button_ != nullptr && !event->spontaneous() && !isVisibleTo(parentWidget())) {
        button_->hide();
    }
}

} // namespace brelox
