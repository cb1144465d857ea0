#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace brelox {

// A dialog made at its first use and kept from then on. A window that owns several dialogs then
// builds none of their controls while it starts, and each dialog's fields still keep their values
// from one showing to the next.
template <typename Dialog> class CDialogOnDemand {
public:
    using Maker = std::function<std::unique_ptr<Dialog>()>;

    explicit CDialogOnDemand(Maker make) : make_(std::move(make)) {}
    CDialogOnDemand(const CDialogOnDemand&) = delete;
    CDialogOnDemand& operator=(const CDialogOnDemand&) = delete;

    Dialog& Get() {
        if (!dialog_) {
            dialog_ = make_();
        }
        return *dialog_;
    }
    Dialog* operator->() { return &Get(); }
    // The dialog when it has been made, without making it.
    Dialog* IfMade() { return dialog_.get(); }

private:
    Maker make_;
    std::unique_ptr<Dialog> dialog_;
};

} // namespace brelox
