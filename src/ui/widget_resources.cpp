/*
 * Registers the library's bundled resources, which must happen outside any namespace, and builds
 * resource paths from a kind and a name or number: "icon" and 125 give ":/icon/125".
 */
#include "ui/widget_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE cannot stand inside a namespace.
static void InitResourcesFile() {
    Q_INIT_RESOURCE(resources);
}

namespace brelox {

void InitWidgetResources() {
    InitResourcesFile();
}

QString ResourcePath(const QString& type, const QString& name) {
    return QStringLiteral(":/%1/%2").arg(type, name);
}

QString ResourcePath(const QString& type, int number) {
    return ResourcePath(type, QString::number(number));
}

} // namespace brelox
