// The engine UI's message boxes on the window system: each box is the window system's message
// box. A UiOwner the engine passes carries a window handle's value (HWnd::value); null is the
// calling thread's active window.
#pragma once

namespace vexil::engineui {
class IvxMessageBoxes;
}

namespace vexil::desktop {

// The one object (static storage, never deleted).
engineui::IvxMessageBoxes& WindowSystemMessageBoxes();

}  // namespace vexil::desktop
