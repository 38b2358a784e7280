// The component's own drop-down combo box, base of the zoom box, the font boxes and the
// designer's drop-down editors. Three windows: the edit part (the box itself, an EDIT with the
// drop button painted at its right), a popup shown below or above it while the list is open,
// and the list (a LISTBOX) inside the popup. Derived classes react through six virtual
// notifications instead of WM_COMMAND.
//
// The open list shows at most `max rows` rows (20) and opens on the side of the box with more
// room inside the work area of the box's monitor, with as many rows as fit there; a list widened
// for a long item grows leftwards when it would pass the work area's right edge and never
// passes its left edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/window.h"

namespace vexil::ui {
struct DrawItemStruct;
}

namespace vexil::viewer {

// Style flags of CvxComboBox::Create.
inline constexpr int kComboReadOnly = 0x1;
inline constexpr int kComboSorted = 0x2;
inline constexpr int kComboOwnerDraw = 0x4;
inline constexpr int kComboSunken = 0x8;
inline constexpr int kComboNotifyFirstAgain = 0x10;  // choosing item 0 notifies even when current

class CvxComboBox : public ui::Window {
public:
    CvxComboBox();
    ~CvxComboBox() override;

    // Creates the hidden edit part as a child of `parent` (the owner places and shows it), then
    // the popup and the list. Null on failure.
    ui::HWnd Create(ui::HWnd parent, int styleFlags);
    ui::HWnd ListWindow() const;
    ui::HWnd PopupWindow() const;

    int AddString(std::u16string_view text);
    int InsertStringAtTop(std::u16string_view text);
    int FindString(std::u16string_view text) const;
    std::u16string GetItemText(int index) const;
    int GetCount() const;
    void ResetContent();
    void SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void SelectText(std::u16string_view text);
    void SelectNextItem();
    void ToggleDropDown();
    // Closes the open list; with `commit` the list's item becomes current (and notifies).
    void CloseDropDown(bool commit = true);
    bool IsDroppedDown() const;
    // The last item whose start equals the edit text ignoring case, before the first item that
    // equals it exactly (which ends the search); -1 for an empty text or none.
    int FindPrefixMatch() const;
    void SetMaxRows(int rows) { maxRows_ = rows < 1 ? 1 : rows; }
    void SetAutoWidth(bool on) { autoWidth_ = on; }
    int WidestText() const { return widest_; }

    virtual void OnKillFocus() {}
    virtual void OnDrawItem(uint32_t /*message*/, ui::WParam /*wParam*/,
                            const ui::DrawItemStruct* /*item*/) {}
    virtual void OnSelChange() {}
    virtual void OnEnter() {}
    virtual void OnDropDown() {}
    virtual void OnCloseUp() {}

protected:
    ui::LResult OnMessage(const ui::MessageArgs& args, bool& handled) override;
    ui::LResult HandleDestroy(const ui::MessageArgs& args);
    ui::LResult HandlePaint(const ui::MessageArgs& args);

private:
    class CListBoxContainWnd;
    class CVXListBox;
    friend class CListBoxContainWnd;
    friend class CVXListBox;

    bool CreateDropDownParts();
    ui::Rect ButtonRect() const;
    void DrawButton(bool pushed);
    bool OnButton(ui::Point client) const;

    int maxRows_ = 20;
    int current_ = -1;
    int widest_ = 0;
    int style_ = 0;
    bool keyDown_ = false;
    bool autoWidth_ = true;
    bool closing_ = false;
    bool buttonDown_ = false;
    CListBoxContainWnd* popup_;
    CVXListBox* list_;
};

// What the owner of a font box does with the user's choice.
class CvxFontUIHelper {
public:
    virtual ~CvxFontUIHelper() = default;
    virtual void ApplyFontName(const char16_t* fontName) = 0;
    virtual void ApplyFontSize(double points) = 0;
    // An item without a font entry was chosen (the owner's own command items).
    virtual void RunListCommand(int index) = 0;
};

struct CvxFontEntry {
    std::u16string shown;
    std::u16string fontName;
};

class CvxFontNameComboBox : public CvxComboBox {
public:
    ui::HWnd Create(CvxFontUIHelper* helper, ui::HWnd parent);
    std::vector<CvxFontEntry>& Entries() { return entries_; }
    // The list made again from the entries, each entry the item data of its row.
    void FillList();
    void OnSelChange() override;
    void OnEnter() override;

private:
    CvxFontUIHelper* helper_ = nullptr;
    std::vector<CvxFontEntry> entries_;
};

class CvxFontSizeComboBox : public CvxComboBox {
public:
    ui::HWnd Create(CvxFontUIHelper* helper, ui::HWnd parent);
    // Makes the row of the size current (no notification), or shows the number.
    void SetSize(double points);
    void OnSelChange() override;
    void OnEnter() override;
    void ApplySize();

private:
    CvxFontUIHelper* helper_ = nullptr;
};

}  // namespace vexil::viewer
