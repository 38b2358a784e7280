// Controls: the base of every free-floating report item (CVXControl), the owning collection of the
// controls of one container (CVXControls) and the base of every object collection of the model
// (CVXObjects). The concrete control classes are in controltypes.h, the template writers and the
// conversions of older templates in template/controlcoding.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/graphics.h"
#include "engine/model/report/object.h"
#include "engine/model/values/values.h"

namespace vexil {

class CVXControl;
class CVXControls;
class CVXBarcode;
class CVXCharGridBox;
class CVXChart;
class CVXFieldBox;
class CVXFreeGrid;
class CVXLine;
class CVXMemoBox;
class CVXPictureBox;
class CVXShapeBox;
class CVXStaticBox;
class CVXSubReport;
class CVXSummaryBox;
class CVXSystemVarBox;
class CVXTextBox;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;

// Control container kinds: where a control collection lives.
enum VXControlContainerKind : int32_t {
    kContainerSection = 0,        // page or report header or footer
    kContainerColumnContent = 1,  // detail-grid column content cell
    kContainerColumnTitle = 2,    // detail-grid column title cell
    kContainerGroupSection = 3,   // group header or footer
    kContainerFreeGridCell = 4,   // free-grid cell
    kContainerFloating = 5,       // the report's floating controls
};

// An object that holds a control collection and gives its new controls their back colour
// (sections and cells).
class IvxControlHost {
public:
    virtual uint32_t GetHostBackColor() const = 0;

protected:
    ~IvxControlHost() = default;
};

// The owning collection of the controls of one container. The collection order is the drawing
// order: the last control is drawn on top.
class CVXControls : public CVXObjects {
public:
    // `owner` owns the controls; `parentFont` is the font they inherit (the owner's).
    CVXControls(CVXObject* owner, int32_t containerKind, CVXFont* parentFont);
    ~CVXControls() override;

    const std::u16string* ItemNameOf(const CVXObject& item) const override;

    // A new control of the public control type (an unknown type gives a system variable box),
    // appended. Null only when memory runs out; the collection is then unchanged.
    CVXControl* Add(int32_t controlType);
    // The factory: a new control of the type with this collection as container, not appended.
    std::unique_ptr<CVXControl> CreateControl(int32_t controlType);
    // 0-based; null out of range.
    CVXControl* GetAt(int32_t index) const;
    // 1-based; null out of range.
    CVXControl* Item(int32_t index) const;
    CVXControl* FindControlByName(const char16_t* name) const;
    // Appends a copy of every control of `other`: a new control of the same type, assigned.
    void AppendCopies(const CVXControls& other);
    // Deletes a control of this collection.
    void RemoveControl(CVXControl* control);
    // Converts position and size of every control between report units.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    // Reads the elements of a "Control" array whose opening the decoder has just met; an
    // element's "Type" item may stand anywhere among its items. An element without a known
    // type is skipped. The first failure ends the reading with false; what was read stays in
    // the collection.
    bool DecodeProperties();
    // Writes the "Control" array (nothing for an empty collection).
    void EncodeProperties();
    // Moves the decoder past the rest of the current object; false at the end of the text or at
    // a named array inside it.
    static bool SkipObject(CvxPropertyDecoderDocBase& decoder);
    // Conversions of older templates, run after a control was read.
    void ConvertMoneyTextBox(CVXTextBox* box);
    void ConvertLineShape(CVXShapeBox* box);

    int32_t GetContainerKind() const { return containerKind_; }
    CVXFont* GetParentFont() const { return parentFont_; }
    // The back colour a new control gets: the host's colour for the section and cell kinds,
    // white otherwise.
    uint32_t GetDefaultBackColor() const;

private:
    int32_t containerKind_;
    CVXFont* parentFont_;
};

class CVXControl : public CVXObject {
public:
    // Controls are made by the factory (CVXControls::CreateControl).
    CVXControl(CVXControls* container, int32_t controlType);
    ~CVXControl() override;

    // Copies the common settings of any control; derived classes add their own fields when the
    // source has the same type.
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    // With the decoder at the opening of an array element: steps over the opening and the
    // "Type" item, then reads the control.
    bool DecodeProperties() override;
    // The class's reader: reads the items of the control's object up to its end.
    virtual bool ReadProperties(CvxPropertyDecoderDocBase& decoder) = 0;
    // Writes the control as an element of a "Control" array (its class's writer, not
    // embedded).
    void EncodeProperties() override = 0;
    // Writes "Type" unless told to skip it, then the keys of the control base (free-grid cells
    // and charts write their embedded controls this way).
    void EncodeTypeAndProperties(bool skipType);
    // The keys of the control base. A control aligned to a column is undocked first.
    void EncodeBaseProperties();

    virtual double GetWidth() const { return Width; }
    virtual void SetWidth(double value) { Width = value; }
    virtual double GetHeight() const { return Height; }
    virtual void SetHeight(double value) { Height = value; }
    virtual void GetCanGrowShrink(bool& canGrow, bool& canShrink) const;
    // Preparation for the current report data; nothing in the base.
    virtual void Prepare() {}

    int32_t GetControlType() const { return static_cast<int32_t>(GetTypeCode()) - 9; }
    CVXControls* GetContainer() const { return container_; }
    int32_t GetContainerKind() const { return container_->GetContainerKind(); }

    CVXBarcode* AsBarcode();
    CVXCharGridBox* AsCharGridBox();
    CVXChart* AsChart();
    CVXFieldBox* AsFieldBox();
    CVXFreeGrid* AsFreeGrid();
    CVXLine* AsLine();
    CVXMemoBox* AsMemoBox();
    CVXPictureBox* AsPictureBox();
    CVXShapeBox* AsShapeBox();
    CVXStaticBox* AsStaticBox();
    CVXSubReport* AsSubReport();
    CVXSummaryBox* AsSummaryBox();
    CVXSystemVarBox* AsSystemVarBox();
    CVXTextBox* AsTextBox();
    // Whether a public control type belongs to the text-box family.
    static bool IsTextBoxType(int32_t controlType);

    // Moves the control to the end of its collection (drawn on top).
    void BringToFront();
    // Draws the control's default appearance on the target of its running custom drawing;
    // outside its custom drawing nothing is drawn. Drawing failures pass through.
    void DrawDefault();
    // Whether any of the side bits is set in Anchor.
    bool GetAnchorSide(int32_t sides) const { return (Anchor & sides) != 0; }
    // Runs Prepare once per preparation number of the report.
    void EnsurePrepared();
    // Whether the control repeats with the detail records (column content cells and group
    // sections; a free-grid cell asks its free grid).
    bool IsInDetailGrid() const;
    // Whether the control lies anywhere in the detail grid (title cells included).
    bool IsInsideDetailGrid() const;
    // The 1-based number of the running detail grid's current record for a control that
    // repeats with the detail records (IsInDetailGrid); 0 otherwise or without a record.
    int32_t GetCurrentRecordNo() const;
    // Moves the group data to the running record before a value is read in a group header or
    // footer; nothing for controls elsewhere.
    void PositionGroupData();
    // The paddings a new control of this class has: 1 on three sides and 2 on the left for the
    // text-box family, 0 for the others.
    int32_t GetDefaultPadding() const;
    int32_t GetDefaultPaddingLeft() const;
    // The horizontal and vertical space that paddings, border and shadow take, in drawing
    // coordinates (1/256 of a drawing unit).
    int32_t GetFrameWidth() const;
    int32_t GetFrameHeight() const;
    int32_t AddFrameHeight(int32_t height) const { return height + GetFrameHeight(); }
    int32_t AddFrameWidth(int32_t width) const { return width + GetFrameWidth(); }
    int32_t SubtractFrameWidth(int32_t width) const { return width - GetFrameWidth(); }
    // Rectangles in drawing coordinates. Each side moves by its frame inset (border, inner
    // border, padding, and on the right and bottom the shadow), rounded per side; the outer
    // rectangle is the inverse of the content rectangle.
    // (Inline for a control without border, most cells of a grid: the padding alone, as
    // GetInsets finds it.)
    [[gnu::always_inline]] VXRect CalcContentRect(const VXRect& outer) const {
        if (Border.Styles == 0 && Border.InnerStyles == 0 && !Border.Shadow)
            return {outer.left + ToDrawing(PaddingLeft), outer.top + ToDrawing(PaddingTop),
                    outer.right - ToDrawing(PaddingRight),
                    outer.bottom - ToDrawing(PaddingBottom)};
        return CalcFramedContentRect(outer);
    }
    VXRect CalcOuterRect(const VXRect& content) const;
    // The rectangle inside the border: as the content rectangle without the paddings.
    VXRect GetInnerRect(const VXRect& outer) const;
    // BackColor when BackStyle is normal, else the back colour of the section or cell that
    // holds the control (white for any other container).
    uint32_t GetEffectiveBackColor() const;
    // Moves the control to the start of its collection (drawn first).
    void SendToBack();
    // Sets or clears the side bits of Anchor.
    void SetAnchorSide(int32_t sides, bool set);
    // Left and Top become the smaller coordinates, Width and Height the differences.
    void SetBounds(double x1, double y1, double x2, double y2);
    // Draws what the control shows into its content rectangle; nothing in the base.
    virtual void DrawContent(IvxGraphics& graphics, const VXRect& content);
    // Setters of the retired keys.
    void SetLockedProp(bool locked);
    void SetBorderStylesProp(int32_t styles) { Border.Styles = styles; }
    void SetBorderColorProp(uint32_t colour) { Border.Pen.Color = colour; }
    void SetBorderWidthProp(double width) { Border.Pen.Width = width; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    std::u16string Name;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    int32_t PaddingLeft = 0;
    int32_t PaddingRight = 0;
    int32_t PaddingTop = 0;
    int32_t PaddingBottom = 0;
    double RotateDegree = 0;
    int32_t Anchor = 3;  // left and top
    int32_t Dock = 0;
    int32_t Center = 0;
    std::u16string AlignColumn;
    std::u16string AlignColumnEx;
    int32_t AlignColumnSide = 3;
    int32_t ShiftMode = 2;
    CVXFont Font;
    int32_t BackStyle = 2;  // transparent
    uint32_t BackColor = 0xFFFFFF;
    uint32_t ForeColor = 0;
    int32_t Cursor = 0;
    int32_t PrintType = 2;
    bool Visible = true;
    bool CustomDraw = false;
    std::u16string CustomDrawScript;
    // The report's preparation number at the last Prepare.
    int32_t PreparedNumber = -1;
    CVXBorder Border{CVXBorder::kControlBorder};

protected:
    // The common reader loop, run by each class's reader after it pushed itself with its
    // property table: atoms through the table, sub-objects through ReadSubObject, up to the end
    // of the control's object.
    bool ReadItemLoop(CvxPropertyDecoderDocBase& decoder);
    // Reads a name-value item through the table on the decoder's stack; the "Type" item chose
    // the control's class before the reading and is passed over.
    static void ReadAtomItem(CvxPropertyDecoderDocBase& decoder);
    // Reads a named sub-object whose opening the decoder has just met: "Font" and "Border"
    // here, class-specific names in derived classes. False for a name the class does not know.
    virtual bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    // The four paddings that differ from the class's defaults.
    void EncodePaddings();

private:
    // The inset of one side (a side flag of the border) in drawing units: the border's part
    // and, with `withPadding`, the padding of that side.
    double GetSideInset(int32_t side, bool withPadding = true) const;
    // The four insets in drawing coordinates (left, top, right, bottom).
    VXRect GetInsets(bool withPadding) const;
    // CalcContentRect of a control with a border.
    VXRect CalcFramedContentRect(const VXRect& outer) const;

    CVXControls* container_;
};

// The process-wide money label text (11 units, "分角元十百千万十百千亿" at start) from which the
// conversion of older money text boxes takes its unit labels. A null text is ignored; a text of
// 11 or more characters replaces all labels with its first 11, a shorter one leaves a shorter
// label text.
std::u16string GetMoneyLabelText();
void SetMoneyLabelText(const char16_t* text);

}  // namespace vexil
