// The cell base: the common part of the title and content cells of detail-grid columns and of
// free-grid cells. A plain cell holds exactly one text box that fills it (its text settings are
// the cell's: getters and setters reach the box); a free cell holds any number of freely placed
// controls, and the inner-box getters give fixed values while the setters do nothing.
//
// Failures: switching between plain and free is reported under "Cell::FreeCell Write" and
// leaves the cell as far as it got; nothing else throws except template reading and writing
// through the decoder and encoder in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/controls/control.h"
#include "engine/model/values/font.h"
#include "engine/model/report/object.h"
#include "engine/model/values/values.h"

namespace vexil {

class CVXSection;
class CVXTextBox;
class CvxPropertyDecoderDocBase;

class CVXCellBase : public CVXObject, public IvxControlHost {
public:
    // `cellKind` is added to the cell type code and is the container kind of the cell's
    // controls; `innerControlType` is the control type of a plain cell's text box. The cell is
    // plain from the start.
    CVXCellBase(CVXSection* section, CVXFont* parentFont, int32_t cellKind,
                int32_t innerControlType);
    ~CVXCellBase() override;

    // Copies the cell's settings and, for a plain cell, the inner box's text settings; a free
    // cell's controls are copied by the derived class.
    void Assign(const CVXObject& other) override;
    // Writes the cell's keys (the derived cell opens and closes its object).
    void EncodeProperties() override;
    // Reads the cell's items up to the end of its object, then AfterDecode.
    bool DecodeProperties() override;
    // After a cell was read: a custom border is created; a cell of an older template whose box
    // showed a money line becomes a free cell holding the converted character grid.
    void AfterDecode();

    uint32_t GetHostBackColor() const override { return BackColor; }
    // The back colour of the owning section.
    uint32_t GetDefaultBackColor() const;
    CVXSection* GetSection() const { return section_; }
    int32_t GetInnerControlType() const { return innerControlType_; }

    bool GetFreeCell() const { return freeCell_; }
    void SetFreeCell(bool freeCell);
    // The first control (the inner box of a plain cell); null when there is none.
    CVXControl* GetInnerControl() const;
    // The inner text box of a plain cell; null for a free cell.
    CVXTextBox* GetInnerTextBox() const;
    // The text a free cell shows: its first control's text when that is a static,
    // system-variable, field, summary or memo box, else "".
    std::u16string GetFreeCellText() const;
    CVXBorder* GetBorder() const { return border_.get(); }
    CVXBorder& EnsureBorder();
    // Deletes the cell's own border (BorderCustom turned off).
    void DropBorder() { border_.reset(); }

    bool GetCanGrow() const;
    bool GetCanShrink() const;
    void SetCanGrow(bool value);
    void SetCanShrink(bool value);

    // Inner-box getters (the fixed value for a free cell).
    int32_t GetCursor() const;
    std::u16string GetDisplayText() const;
    uint32_t GetForeColor() const;
    std::u16string GetGetDisplayTextScript() const;
    int32_t GetPaddingLeft() const;
    int32_t GetPaddingRight() const;
    int32_t GetPaddingTop() const;
    int32_t GetPaddingBottom() const;
    int32_t GetPrintType() const;
    bool GetShrinkFontToFit() const;
    int32_t GetSpanpageOptimize() const;
    CVXTextFormat* GetTextFormat() const;
    // Inner-box setters (nothing for a free cell).
    void SetCursor(int32_t value);
    void SetDisplayText(const char16_t* text);
    void SetForeColor(uint32_t value);
    void SetGetDisplayTextScript(const char16_t* text);
    void SetPaddingLeft(int32_t value);
    void SetPaddingRight(int32_t value);
    void SetPaddingTop(int32_t value);
    void SetPaddingBottom(int32_t value);
    void SetPrintType(int32_t value);
    void SetShrinkFontToFit(bool value);
    void SetSpanpageOptimize(int32_t value);

    // Setters of the property table.
    void SetFreeCellProp(bool value) { SetFreeCell(value); }
    void SetCanGrowProp(bool value) { SetCanGrow(value); }
    void SetCanShrinkProp(bool value) { SetCanShrink(value); }
    void SetShrinkFontToFitProp(bool value) { SetShrinkFontToFit(value); }
    void SetForeColorProp(uint32_t value) { SetForeColor(value); }
    void SetPrintTypeProp(int32_t value) { SetPrintType(value); }
    void SetCursorProp(int32_t value) { SetCursor(value); }
    void SetWordWrapProp(bool value);
    void SetEndEllipsisProp(bool value);
    void SetHtmlTagsProp(bool value);
    void SetTextAlignProp(int32_t value);
    void SetTextOrientationProp(int32_t value);
    void SetTextAngleProp(double value);
    void SetCharSpacingProp(double value);
    void SetLnSpacingProp(double value);
    void SetFirstCharIndentProp(double value);
    void SetParagraphSpacingProp(double value);
    void SetFontWidthRatioProp(double value);
    void SetPaddingLeftProp(int32_t value) { SetPaddingLeft(value); }
    void SetPaddingRightProp(int32_t value) { SetPaddingRight(value); }
    void SetPaddingTopProp(int32_t value) { SetPaddingTop(value); }
    void SetPaddingBottomProp(int32_t value) { SetPaddingBottom(value); }
    void SetShowMoneyLabelProp(bool value);
    void SetShowMoneyLineProp(bool value);
    void SetGetDisplayTextScriptProp(const std::u16string& text);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    uint32_t BackColor = 0xFFFFFF;
    bool BorderCustom = false;
    CVXFont Font;
    CVXControls Controls;

protected:
    // The reading loop of a cell's object: name-value items through the cell table, "Font",
    // "Border" and the "Control" array.
    bool ReadCellItems(CvxPropertyDecoderDocBase& decoder);
    // The same loop for a derived cell that has pushed itself with its own table.
    bool ReadCellItemLoop(CvxPropertyDecoderDocBase& decoder);
    // Reads a named array other than "Control" whose opening the decoder has just met; false
    // (the cell knows no other) by default.
    virtual bool ReadCellArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);

private:
    // The only control when it fills the cell; null otherwise.
    CVXControl* SingleFillingControl() const;
    void ApplySetFreeCell(bool freeCell);

    CVXSection* section_;
    int32_t innerControlType_;
    bool freeCell_ = true;
    bool ownCanGrow_ = false;
    bool ownCanShrink_ = false;
    std::unique_ptr<CVXBorder> border_;
};

}  // namespace vexil
