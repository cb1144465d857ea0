#pragma once

#include "ui/resize_layout.h"

#include <QDialog>

namespace brelox {

// The base of the program's dialogs: a CXTResize that moves the anchored controls whenever the
// dialog's size changes.
//
// Every showing is an opening: OnInitDialog runs from the showEvent, after Qt has settled the
// dialog's size. A derived dialog overrides OnInitDialog, calls the base first (which forgets the
// anchors of the previous showing) and then anchors its controls with SetResize. An anchored
// control must not also sit in a QLayout, which would place it again.
class CXTResizeDialog : public QDialog {
    Q_OBJECT

public:
    // A window manager may let the user resize any Qt dialog, so "has a sizing border" cannot be
    // read from the window: it is said here, and only a dialog made with Border::Sizing gets a
    // size grip. The anchors follow every size change either way.
    enum class Border { Fixed, Sizing };

    explicit CXTResizeDialog(QWidget* parent = nullptr, unsigned flags = 0,
                             Border border = Border::Fixed);

    void SetResize(QWidget* control, const CXTResizeRect& sizing, int id = 0);
    const CXTResize& Layout() const { return resize_; }
    bool HasSizingBorder() const { return border_ == Border::Sizing; }

protected:
    virtual void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CXTResize resize_;
    Border border_;
};

} // namespace brelox
