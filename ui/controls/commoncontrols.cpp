// The registration of the common controls' classes.
#include "ui/controls/commoncontrols.h"

namespace vexil::ui {

namespace controls {
// Each common control file's class.
bool RegisterToolbarClass();
}  // namespace controls

bool RegisterCommonControlClasses() {
    static const bool registered = [] {
        bool ok = controls::RegisterToolbarClass();
        return ok;
    }();
    return registered;
}

}  // namespace vexil::ui
