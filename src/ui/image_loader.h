#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace brelox {

// A picture of any format Qt decodes, from the program's resources. Empty when there is no such
// resource; a resource that does not decode gives a null image, which draws nothing. Of an
// animation only the first frame is read.
std::optional<QImage> LoadImageFromResource(int number, const QString& type);
std::optional<QImage> LoadImageFromResource(const QString& name, const QString& type);

} // namespace brelox
