// The registration of the common controls' classes.
#include "ui/controls/commoncontrols.h"

namespace vexil::ui {

namespace controls {
// Each common control file's class.
bool RegisterToolbarClass();
bool RegisterTreeViewClass();
bool RegisterRebarClass();
}  // namespace controls

bool RegisterCommonControlClasses() {
    static const bool registered = [] {
        bool ok = controls::RegisterToolbarClass();
        ok = controls::RegisterTreeViewClass() && ok;
        ok = controls::RegisterRebarClass() && ok;
        return ok;
    }();
    return registered;
}

}  // namespace vexil::ui
