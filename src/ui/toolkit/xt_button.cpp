#include "ui/toolkit/xt_button.h"

#include "ui/image_loader.h"
#include "ui/widget_resources.h"

#include <QPixmap>

namespace brelox {

CXTButton::CXTButton(QWidget* parent) : QPushButton(parent) {
    setIconSize(QSize(kIconSide, kIconSide));
}

void CXTButton::SetIconResource(int iconNumber) {
    const auto image = LoadImageFromResource(iconNumber, QString::fromLatin1(kIconType));
    if (!image || image->isNull()) {
        return;
    }
    // An icon drawn for another size is scaled once here, not blurred again at every paint.
    const QSize side(kIconSide, kIconSide);
    const QImage fitted = image->size() == side ? *image
                                                : image->scaled(side, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
    setIcon(QIcon(QPixmap::fromImage(fitted)));
}

void CXTButton::SetTheme(XTTheme theme) {
    ApplyTheme(*this, theme);
}

} // namespace brelox
