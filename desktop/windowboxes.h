// The engine UI's message boxes and file and folder dialogs on the window system: each box is the
// window system's message box, the dialogs are the component's centred ones. A UiOwner the engine passes carries a window handle's value (HWnd::value); null is the
// calling thread's active window.
#pragma once

namespace vexil::engineui {
class IvxMessageBoxes;
struct EngineDialogSlots;
}

namespace vexil::desktop {

// The one object (static storage, never deleted).
engineui::IvxMessageBoxes& WindowSystemMessageBoxes();

// Fills the open file, save file and folder slots (the others are left as they are).
void FillWindowSystemDialogSlots(engineui::EngineDialogSlots& slots);

}  // namespace vexil::desktop
