#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <optional>

namespace brelox {

// A picture stretched over the whole control, with one colour left out so that what lies behind
// shows through, and the control's text drawn over it. The picture is drawn from all its pixels but
// the last column and row. Without a picture the control is filled with the button face colour.
class CBitmapPicture : public QLabel {
    Q_OBJECT

public:
    static constexpr QRgb kDefaultTransparentColour = qRgb(0, 0, 1);

    explicit CBitmapPicture(QWidget* parent = nullptr);

    // On failure the previous picture stays.
    void LoadBitmapResource(int number);
    // Nonzero when the picture could be loaded.
    int LoadBitmapResource(const QString& name);
    // A picture the program made itself; it is not reloaded when the system colours change.
    void SetBitmap(const QImage& bitmap);
    bool HasBitmap() const { return !bitmap_.isNull(); }
    QImage Bitmap() const { return bitmap_; }

    QRgb TransparentColour() const { return transparentColour_; }
    void SetTransparentColour(QRgb colour);

    // The text is always centred across; with the centre-image style it is centred down too,
    // otherwise it stands at the top. The label's own alignment is not used.
    void SetCentreImage(bool centre);
    bool IsCentreImage() const { return centreImage_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<QImage> LoadWithSystemColours(const QString& name) const;
    void Reload();
    QImage VisiblePart() const;
    int TextFlags() const;

    QRgb transparentColour_ = kDefaultTransparentColour;
    bool centreImage_ = false;
    QImage bitmap_;
    int resourceNumber_ = -1;
    QString resourceName_;
};

} // namespace brelox
