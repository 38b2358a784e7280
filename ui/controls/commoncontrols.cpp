// The registration of the common controls' classes.
#include "ui/controls/commoncontrols.h"

namespace vexil::ui {

namespace controls {
// Each common control file's class.
bool RegisterToolbarClass();
bool RegisterTreeViewClass();
}  // namespace controls

bool RegisterCommonControlClasses() {
    static const bool registered = [] {
        bool ok = controls::RegisterToolbarClass();
        ok = controls::RegisterTreeViewClass() && ok;
        return ok;
    }();
    return registered;
}

}  // namespace vexil::ui
