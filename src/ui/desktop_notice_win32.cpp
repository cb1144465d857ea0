#include "ui/desktop_notice.h"

namespace brelox {

// Windows has no freedesktop notice service; the window itself shows how the batch ended.
void CDesktopNotifier::Notify(const QString&, const QString&) {}

} // namespace brelox
