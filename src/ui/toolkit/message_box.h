#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace brelox {

inline constexpr const char* kMessageBoxCaption = "Brelox video converter";

// The program's messages to the user: an information box with an OK button only, and a question
// with Yes and No. Windows that report or ask take one, so that a test can read the message and
// answer without a box waiting for a click.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Returns when the user has closed the box.
    virtual void Show(QWidget* parent, const QString& text) = 0;
    // True for Yes; No, Escape and the close box are false.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
};

class CQtMessageBox final : public IMessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    // The box that Show runs, not yet shown.
    static std::unique_ptr<QMessageBox> Make(QWidget* parent, const QString& text);
    // The box that AskYesNo runs, not yet shown; No is its default button.
    static std::unique_ptr<QMessageBox> MakeQuestion(QWidget* parent, const QString& text);
};

} // namespace brelox
