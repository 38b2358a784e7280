/*
 * Connects the engine UI to the window system: one shared object shows its message boxes, and
 * three dialog slots forward to the viewer's file and folder dialogs.
 */
#include "desktop/windowboxes.h"

#include <cstdint>

#include "ui/core/input.h"
#include "ui/dialogs/messagebox.h"
#include "viewer/common/uihelpers.h"
#include "viewer/engineui/engineui.h"

namespace vexil::desktop {

namespace {

ui::HWnd OwnerWindow(marvane::UiOwner owner) {
    // The pointer is never followed; its bits are the handle's value, so a null owner becomes
    // handle value 0.
    return ui::HWnd{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner))};
}

class WindowMessageBoxes final : public engineui::IvxMessageBoxes {
public:
    bool CanAnswer() const override { return ui::CanShowMessageBox(); }

    int Show(const std::u16string& caption, const std::u16string& text, int type,
             marvane::UiOwner owner) override {
        ui::HWnd window = OwnerWindow(owner);
        if (!window) window = ui::GetActiveWindow();
        // Caption and text change places here: the interface takes the caption first,
        // ui::MessageBox the text.
        return ui::MessageBox(window, text, caption, static_cast<uint32_t>(type));
    }
};

}  // namespace

engineui::IvxMessageBoxes& WindowSystemMessageBoxes() {
    // Built on the first call and the same object from then on, so the module can compare
    // addresses and take out these boxes only.
    static WindowMessageBoxes boxes;
    return boxes;
}

void FillWindowSystemDialogSlots(engineui::EngineDialogSlots& slots) {
    slots.openFile = [](const std::u16string& fileType, const std::u16string& extension,
                        const std::u16string& defaultFile) {
        return viewer::ShowOpenFileDialog(fileType, extension, defaultFile);
    };
    slots.saveFile = [](const std::u16string& fileType, const std::u16string& extension,
                        const std::u16string& defaultFile) {
        return viewer::ShowSaveFileDialog(fileType, extension, defaultFile);
    };
    slots.folder = [](const std::u16string& title, marvane::UiOwner owner) {
        return viewer::ShowBrowseFolderDialog(title, u"", OwnerWindow(owner));
    };
}

}  // namespace vexil::desktop
