// Script classes of controls and cells: Control (the base of every control class), CharGridBox,
// Barcode and CellBase (the base of column cells and free-grid cells). The Controls collection
// sits with the other collections.
//
// Failure rules:
// - Setters store what they are given; values outside an enumeration are kept and handled by
//   whatever reads them later.
// - The casts (`AsTextBox` ...) give null for a control of another type.
// - The text properties of a cell belong to its inner text box: on a free cell they read as
//   neutral values and writing them changes nothing (the engine's cell accessors do that).
#include "engine/model/cell.h"
#include "engine/model/controlshells.h"
#include "engine/model/controltypes.h"
#include "engine/model/freegrid.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Control ----------------------------------------------------------------------------------

CVXControl* CtlThis(MemberCall& c) {
    return c.This<CVXControl>(kClsControl);
}

#define VX_CONTROL_FIELD(NAME) VX_SCRIPT_FIELD(kClsControl, CVXControl, NAME)
// A cast: the control itself in the class, or null for a control of another type.
#define VX_CONTROL_CAST(NAME, CLS)                                              \
    VX_SCRIPT_GETTER(#NAME, [](MemberCall& c) {                                 \
        return WrapEngineObject(c.ctx, CtlThis(c)->NAME(), CLS);                \
    })

const ScriptMember kControlMembers[] = {
    VX_CONTROL_FIELD(AlignColumn),
    VX_CONTROL_FIELD(AlignColumnEx),
    VX_CONTROL_FIELD(AlignColumnSide),
    VX_CONTROL_FIELD(Anchor),
    VX_CONTROL_CAST(AsBarcode, kClsBarcode),
    VX_CONTROL_CAST(AsCharGridBox, kClsCharGridBox),
    VX_CONTROL_CAST(AsChart, kClsChart),
    VX_CONTROL_CAST(AsFieldBox, kClsFieldBox),
    VX_CONTROL_CAST(AsFreeGrid, kClsFreeGrid),
    VX_CONTROL_CAST(AsLine, kClsLine),
    VX_CONTROL_CAST(AsMemoBox, kClsMemoBox),
    VX_CONTROL_CAST(AsPictureBox, kClsPictureBox),
    VX_CONTROL_CAST(AsShapeBox, kClsShapeBox),
    VX_CONTROL_CAST(AsStaticBox, kClsStaticBox),
    VX_CONTROL_CAST(AsSubReport, kClsSubReport),
    VX_CONTROL_CAST(AsSummaryBox, kClsSummaryBox),
    VX_CONTROL_CAST(AsSystemVarBox, kClsSystemVarBox),
    VX_CONTROL_CAST(AsTextBox, kClsTextBox),
    VX_CONTROL_FIELD(BackColor),
    VX_CONTROL_FIELD(BackStyle),
    VX_SCRIPT_GETTER("Border",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CtlThis(c)->Border, kClsBorder); }),
    VX_CONTROL_FIELD(Center),
    VX_SCRIPT_GETTER("ControlType",
                     [](MemberCall& c) { return c.Result(CtlThis(c)->GetControlType()); }),
    VX_CONTROL_FIELD(Cursor),
    VX_CONTROL_FIELD(CustomDraw),
    VX_CONTROL_FIELD(CustomDrawScript),
    VX_CONTROL_FIELD(Dock),
    VX_SCRIPT_GETTER("Font",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CtlThis(c)->Font, kClsFont); }),
    VX_CONTROL_FIELD(ForeColor),
    // Width and Height go through the control class's own rule.
    VX_SCRIPT_PROPERTY(
        "Height", [](MemberCall& c) { return c.Result(CtlThis(c)->GetHeight()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            CtlThis(c)->SetHeight(v);
            return c.Undefined();
        }),
    VX_CONTROL_FIELD(Left),
    VX_CONTROL_FIELD(Name),
    VX_CONTROL_FIELD(PaddingBottom),
    VX_CONTROL_FIELD(PaddingLeft),
    VX_CONTROL_FIELD(PaddingRight),
    VX_CONTROL_FIELD(PaddingTop),
    VX_CONTROL_FIELD(PrintType),
    VX_CONTROL_FIELD(RotateDegree),
    VX_CONTROL_FIELD(ShiftMode),
    VX_CONTROL_FIELD(Top),
    VX_CONTROL_FIELD(Visible),
    VX_SCRIPT_PROPERTY(
        "Width", [](MemberCall& c) { return c.Result(CtlThis(c)->GetWidth()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            CtlThis(c)->SetWidth(v);
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("BringToFront",
                     [](MemberCall& c) {
                         CtlThis(c)->BringToFront();
                         return c.Undefined();
                     }),
    // The control's default appearance on the target of its running custom drawing; outside
    // its custom drawing there is nothing to draw on and nothing is drawn.
    VX_SCRIPT_METHOD("DrawDefault",
                     [](MemberCall& c) {
                         CVXControl* control = CtlThis(c);
                         if (CVXReport* report = control->GetOwnerReport())
                             report->GetGraphicsObject()->DrawDefault(control);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("GetAnchorSide",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         return c.Result(CtlThis(c)->GetAnchorSide(side));
                     }),
    VX_SCRIPT_METHOD("SendToBack",
                     [](MemberCall& c) {
                         CtlThis(c)->SendToBack();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("SetAnchorSide",
                     [](MemberCall& c) {
                         const int32_t side = c.Int(0);
                         const bool set = c.Bool(1);
                         CtlThis(c)->SetAnchorSide(side, set);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("SetBounds",
                     [](MemberCall& c) {
                         const double x1 = c.Num(0), y1 = c.Num(1), x2 = c.Num(2), y2 = c.Num(3);
                         CtlThis(c)->SetBounds(x1, y1, x2, y2);
                         return c.Undefined();
                     }),
};

// ---- CharGridBox ------------------------------------------------------------------------------

CVXCharGridBox* CgThis(MemberCall& c) {
    return c.This<CVXCharGridBox>(kClsCharGridBox);
}

const ScriptMember kCharGridBoxMembers[] = {
    VX_SCRIPT_GETTER("ClassLinePen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CgThis(c)->ClassLine, kClsPen); }),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, ClassPos),
    VX_SCRIPT_GETTER("DisplayLabelText",
                     [](MemberCall& c) { return c.Result(CgThis(c)->GetDisplayLabelText()); }),
    VX_SCRIPT_GETTER("DisplayText",
                     [](MemberCall& c) { return c.Result(CgThis(c)->GetDisplayText()); }),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, GridCount),
    VX_SCRIPT_GETTER("GridLinePen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CgThis(c)->GridLine, kClsPen); }),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, GridSpacing),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, GridWidth),
    VX_SCRIPT_GETTER("LabelFont",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CgThis(c)->LabelFont, kClsFont); }),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, LabelText),
    VX_SCRIPT_FIELD(kClsCharGridBox, CVXCharGridBox, Text),
};

// ---- Barcode ----------------------------------------------------------------------------------

#define VX_BARCODE_FIELD(NAME) VX_SCRIPT_FIELD(kClsBarcode, CVXBarcode, NAME)

const ScriptMember kBarcodeMembers[] = {
    VX_BARCODE_FIELD(Alignment),
    VX_BARCODE_FIELD(BarcodeType),
    VX_BARCODE_FIELD(BarDPI),
    VX_BARCODE_FIELD(BarRatio),
    VX_BARCODE_FIELD(BarWidth),
    VX_BARCODE_FIELD(CaptionAlignment),
    VX_BARCODE_FIELD(CaptionPosition),
    VX_BARCODE_FIELD(CheckSum),
    VX_BARCODE_FIELD(Direction),
    VX_SCRIPT_GETTER("DisplayText",
                     [](MemberCall& c) {
                         return c.Result(c.This<CVXBarcode>(kClsBarcode)->GetDisplayText());
                     }),
    VX_BARCODE_FIELD(DtmxEncoding),
    VX_BARCODE_FIELD(DtmxMatrixSize),
    VX_BARCODE_FIELD(PDF417Columns),
    VX_BARCODE_FIELD(PDF417ErrorLevel),
    VX_BARCODE_FIELD(PDF417Rows),
    VX_BARCODE_FIELD(PDF417Simple),
    VX_BARCODE_FIELD(QRCodeErrorLevel),
    VX_BARCODE_FIELD(QRCodeMask),
    VX_BARCODE_FIELD(QRCodeVersion),
    VX_BARCODE_FIELD(Text),
};

// ---- CellBase ---------------------------------------------------------------------------------

CVXCellBase* CellThis(MemberCall& c) {
    return c.This<CVXCellBase>(kClsCellBase);
}

// A property read and written through the cell's accessor pair.
template <class V, auto Get, auto Set>
JSValueRef GetCellValue(MemberCall& c) {
    return c.Result((CellThis(c)->*Get)());
}
template <class V, auto Get, auto Set>
JSValueRef SetCellValue(MemberCall& c) {
    const V v = c.ArgAs<V>(0);
    (CellThis(c)->*Set)(v);
    return c.Undefined();
}
#define VX_CELL_ACCESSOR(NAME, V)                                                                  \
    VX_SCRIPT_PROPERTY(#NAME, (GetCellValue<V, &CVXCellBase::Get##NAME, &CVXCellBase::Set##NAME>), \
                       (SetCellValue<V, &CVXCellBase::Get##NAME, &CVXCellBase::Set##NAME>))

JSValueRef GetCellText(MemberCall& c, std::u16string (CVXCellBase::*get)() const) {
    return c.Result((CellThis(c)->*get)());
}

const ScriptMember kCellBaseMembers[] = {
    VX_SCRIPT_FIELD(kClsCellBase, CVXCellBase, BackColor),
    VX_SCRIPT_GETTER("Border",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &CellThis(c)->EnsureBorder(), kClsBorder);
                     }),
    VX_SCRIPT_PROPERTY(
        "BorderCustom", [](MemberCall& c) { return c.Result(CellThis(c)->BorderCustom); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            CVXCellBase* cell = CellThis(c);
            if (v == cell->BorderCustom) return c.Undefined();
            cell->BorderCustom = v;
            if (v) {
                cell->EnsureBorder();
            } else if (CVXBorder* border = cell->GetBorder()) {
                InvalidateWrappers(border);
                cell->DropBorder();
            }
            return c.Undefined();
        }),
    VX_CELL_ACCESSOR(CanGrow, bool),
    VX_CELL_ACCESSOR(CanShrink, bool),
    VX_SCRIPT_GETTER("Controls",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &CellThis(c)->Controls, kClsControls);
                     }),
    VX_CELL_ACCESSOR(Cursor, int32_t),
    VX_SCRIPT_PROPERTY(
        "DisplayText",
        [](MemberCall& c) { return GetCellText(c, &CVXCellBase::GetDisplayText); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CellThis(c)->SetDisplayText(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_GETTER("Font",
                     [](MemberCall& c) { return WrapValue(c.ctx, &CellThis(c)->Font, kClsFont); }),
    VX_CELL_ACCESSOR(ForeColor, uint32_t),
    VX_SCRIPT_PROPERTY(
        "FreeCell", [](MemberCall& c) { return c.Result(CellThis(c)->GetFreeCell()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            CVXCellBase* cell = CellThis(c);
            // The switch deletes the inner text box or the free controls.
            if (v != cell->GetFreeCell()) {
                CutOffControls(cell->Controls);
                cell->SetFreeCell(v);
            }
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "GetDisplayTextScript",
        [](MemberCall& c) { return GetCellText(c, &CVXCellBase::GetGetDisplayTextScript); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CellThis(c)->SetGetDisplayTextScript(v.c_str());
            return c.Undefined();
        }),
    VX_CELL_ACCESSOR(PaddingBottom, int32_t),
    VX_CELL_ACCESSOR(PaddingLeft, int32_t),
    VX_CELL_ACCESSOR(PaddingRight, int32_t),
    VX_CELL_ACCESSOR(PaddingTop, int32_t),
    VX_CELL_ACCESSOR(PrintType, int32_t),
    VX_CELL_ACCESSOR(ShrinkFontToFit, bool),
    VX_CELL_ACCESSOR(SpanpageOptimize, int32_t),
    VX_SCRIPT_GETTER("TextFormat",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, CellThis(c)->GetTextFormat(), kClsTextFormat);
                     }),
};

// The storage size of a control by its type code: its script objects cover its own members
// (font, border, pens, text format) wherever the control class keeps them.
size_t ControlObjectSize(const CVXControl& control) {
    static const struct {
        uint32_t typeCode;
        size_t size;
    } kSizes[] = {
        {10, sizeof(CVXStaticBox)},  {11, sizeof(CVXShapeBox)},   {12, sizeof(CVXSystemVarBox)},
        {13, sizeof(CVXFieldBox)},   {14, sizeof(CVXSummaryBox)}, {16, sizeof(CVXPictureBox)},
        {17, sizeof(CVXMemoBox)},    {18, sizeof(CVXSubReport)},  {19, sizeof(CVXLine)},
        {20, sizeof(CVXChart)},      {21, sizeof(CVXBarcode)},    {22, sizeof(CVXFreeGrid)},
        {23, sizeof(CVXCharGridBox)},
    };
    for (const auto& entry : kSizes)
        if (entry.typeCode == control.GetTypeCode()) return entry.size;
    return sizeof(CVXControl);
}

}  // namespace

void CutOffControl(CVXControl* control) {
    if (!control) return;
    if (auto* grid = dynamic_cast<CVXFreeGrid*>(control)) return CutOffFreeGrid(grid);
    InvalidateWrappersWithin(control, ControlObjectSize(*control));
}

void CutOffControls(CVXControls& controls) {
    for (int32_t i = 1; i <= controls.GetCount(); ++i) CutOffControl(controls.Item(i));
}

ScriptMemberList ControlClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsControl:
            return ListOf(kControlMembers);
        case kClsCharGridBox:
            return ListOf(kCharGridBoxMembers);
        case kClsBarcode:
            return ListOf(kBarcodeMembers);
        case kClsCellBase:
            return ListOf(kCellBaseMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
