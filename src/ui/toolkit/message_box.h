#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace brelox {

inline constexpr const char* kMessageBoxCaption = "Brelox video converter";

// The program's messages to the user: an information box with an OK button only. Windows that
// report take one, so that a test can read the message without a box waiting for a click.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Returns when the user has closed the box.
    virtual void Show(QWidget* parent, const QString& text) = 0;
};

class CQtMessageBox final : public IMessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
    // The box that Show runs, not yet shown.
    static std::unique_ptr<QMessageBox> Make(QWidget* parent, const QString& text);
};

} // namespace brelox
