#include "desktop/windowboxes.h"

#include <cstdint>

#include "ui/core/input.h"
#include "ui/dialogs/messagebox.h"
#include "viewer/engineui/engineui.h"

namespace vexil::desktop {

namespace {

class WindowMessageBoxes final : public engineui::IvxMessageBoxes {
public:
    bool CanAnswer() const override { return ui::CanShowMessageBox(); }

    int Show(const std::u16string& caption, const std::u16string& text, int type,
             marvane::UiOwner owner) override {
        ui::HWnd window{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner))};
        if (!window) window = ui::GetActiveWindow();
        return ui::MessageBox(window, text, caption, static_cast<uint32_t>(type));
    }
};

}  // namespace

engineui::IvxMessageBoxes& WindowSystemMessageBoxes() {
    static WindowMessageBoxes boxes;
    return boxes;
}

}  // namespace vexil::desktop
